#pragma once
// One running program per user: an exclusive flock on a lock file in the
// user's private temporary folder. The lock belongs to the open file, so it
// goes with the process however the process ends.
#include <string>

namespace ui {

class TSingleInstance {
public:
    // Takes the lock named name ("Wendrake" for the program).
    explicit TSingleInstance(const std::string& name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Another holder had the lock already: this one holds nothing.
    bool AlreadyRunning() const { return alreadyRunning_; }
    const std::string& LockPath() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool alreadyRunning_ = false;
};

} // namespace ui
