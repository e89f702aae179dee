#include "ui/SingleInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Files.h"

namespace ui {

TSingleInstance::TSingleInstance(const std::string& name) : path_(plat::TempFolder() + name + ".lock") { Take(); }

TSingleInstance::TSingleInstance(AtPath, std::string path) : path_(std::move(path)) { Take(); }

TSingleInstance TSingleInstance::ForFolder(const std::string& appDir)
{
    return TSingleInstance(AtPath{}, appDir + "wendrake.lock");
}

TSingleInstance::TSingleInstance(TSingleInstance&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), alreadyRunning_(other.alreadyRunning_)
{
    other.fd_ = -1;
}

void TSingleInstance::Take()
{
    // A link or FIFO put in the lock file's place is replaced, so that it can
    // neither keep the lock from being taken nor hold the start; the lock
    // file itself is never replaced, hard-linked or not.
    fd_ = plat::OpenLockFile(path_);
    if (fd_ < 0)
        return;   // no lock to be had: run rather than refuse to start at all
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        alreadyRunning_ = errno == EWOULDBLOCK;
        ::close(fd_);
        fd_ = -1;
        break;
    }
}

TSingleInstance::~TSingleInstance()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

} // namespace ui
