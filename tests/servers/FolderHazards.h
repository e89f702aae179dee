#pragma once
// What the program-folder tests share: a victim folder beside the program
// folder, which must come out of every case exactly as it went in, a
// file-size limit that makes every write past it fail, and a real full
// disk: a small tmpfs, mounted in a child test process that has a mount
// namespace of its own.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

// A real full disk. The test that asks runs again in a child process of its
// own mount namespace (unshare -m), where Child() is true; there Mount puts
// a tmpfs of a few kilobytes on a folder, which goes with the child. The
// parent hands the child values through the environment.
class SmallDisk {
public:
    static bool Child() { return std::getenv("QR_SMALL_DISK_CHILD") != nullptr; }

    // In the parent: runs the current test in the child with the variables
    // set, and waits. False (why says it) when no mount namespace can be had
    // here (not root); else status holds the child's exit status.
    static bool RunChild(const std::vector<std::pair<std::string, std::string>>& vars, int& status, std::string& why)
    {
        if (::geteuid() != 0) {
            why = "a tmpfs needs root";
            return false;
        }
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) {
            why = "no /proc/self/exe";
            return false;
        }
        exe[n] = '\0';
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (pid == 0) {
            ::setenv("QR_SMALL_DISK_CHILD", "1", 1);
            for (const auto& [name, value] : vars)
                ::setenv(name.c_str(), value.c_str(), 1);
            ::execlp("unshare", "unshare", "-m", "--propagation", "private", exe, filter.c_str(), "--gtest_brief=1",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (status == 127) {
            why = "unshare could not run";
            return false;
        }
        return true;
    }

    // In the child: a tmpfs of bytes on folder, unmounted when this goes.
    SmallDisk(const std::string& folder, std::size_t bytes) : folder_(folder)
    {
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

} // namespace testkit
