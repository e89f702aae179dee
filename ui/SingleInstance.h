#pragma once
// One running program per user: an exclusive flock on a lock file in the
// user's private temporary folder. And one per program folder: the same on a
// lock file inside the folder, which holds whatever the environment says
// the temporary folder is. The lock belongs to the open file, so it goes
// with the process however the process ends.
#include <string>

namespace ui {

class TSingleInstance {
public:
    // Takes the lock named name ("Wendrake" for the program).
    explicit TSingleInstance(const std::string& name);
    // Takes the lock of the program folder appDir (with its trailing "/").
    static TSingleInstance ForFolder(const std::string& appDir);
    TSingleInstance(TSingleInstance&& other) noexcept;
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Another holder had the lock already: this one holds nothing.
    bool AlreadyRunning() const { return alreadyRunning_; }
    const std::string& LockPath() const { return path_; }

private:
    struct AtPath {};
    TSingleInstance(AtPath, std::string path);
    void Take();

    std::string path_;
    int fd_ = -1;
    bool alreadyRunning_ = false;
};

} // namespace ui
