#pragma once
// What the program-folder tests share: a victim folder beside the program
// folder, which must come out of every case exactly as it went in, and a
// file-size limit that makes every write past it fail, as on a full disk.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>
#include <sys/resource.h>

namespace testkit {

// A folder beside programDir ("<programDir>-victim/") holding a few files;
// Same() tells whether it is still exactly as it was made.
class VictimFolder {
public:
    VictimFolder(const std::string& programDir, std::initializer_list<const char*> names)
        : dir_(programDir.substr(0, programDir.size() - 1) + "-victim/")
    {
        std::filesystem::create_directories(dir_);
        for (const char* name : names)
            std::ofstream(dir_ + name, std::ios::binary) << "victim " << name;
        before_ = Listing();
    }
    ~VictimFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    VictimFolder(const VictimFolder&) = delete;
    VictimFolder& operator=(const VictimFolder&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Name() const { return std::filesystem::path(dir_.substr(0, dir_.size() - 1)).filename().string(); }
    bool Same() const { return Listing() == before_; }
    // Every entry with its bytes, in name order; a folder shows as "name/".
    std::string Listing() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names) {
            if (std::filesystem::is_directory(dir_ + n)) {
                out += n + "/; ";
                continue;
            }
            std::ifstream f(dir_ + n, std::ios::binary);
            out += n + "=" + std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) + "; ";
        }
        return out;
    }

private:
    std::string dir_;
    std::string before_;
};

// Every write past limit bytes of a file fails while it lives ("File too
// large"), as on a disk that is full; the signal that would end the process
// is ignored for as long.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved_;
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace testkit
