#include "platform/FileOverwrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"

namespace plat {

namespace {

// True when the file's content from its start is exactly bytes (the caller
// has checked the size).
bool HoldsAlready(int fd, const std::string& bytes)
{
    char chunk[16384];
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t want = bytes.size() - done < sizeof chunk ? bytes.size() - done : sizeof chunk;
        ssize_t n = ::pread(fd, chunk, want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || std::memcmp(chunk, bytes.data() + done, static_cast<std::size_t>(n)) != 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool OverwriteWholeFile(const std::string& path, const std::string& bytes)
{
    bool readable = true;
    int fd = OpenOwnFile(path, O_RDWR, false);
    if (fd < 0 && errno == EACCES) {
        readable = false;   // a file we may only write is written
        fd = OpenOwnFile(path, O_WRONLY, false);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    // A check of mail that waited since the last check writes the same
    // headers again: a file that holds them already is left as it is, as
    // every write is a journal entry, which the mail server's own writes
    // wait behind.
    if (readable && sized && st.st_size == static_cast<off_t>(bytes.size()) && HoldsAlready(fd, bytes))
        return ::close(fd) == 0;
    std::size_t done = 0;
    bool ok = true;
    int err = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            err = n == 0 ? ENOSPC : errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Only a longer file needs the cut.
    if (ok && (!sized || st.st_size > static_cast<off_t>(done)) && ::ftruncate(fd, static_cast<off_t>(done)) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // A cut copy would be shown as the message: no copy at all is
        // shown as missing, which it is.
        ::unlink(path.c_str());
        errno = err;
    }
    return ok;
}

} // namespace plat
