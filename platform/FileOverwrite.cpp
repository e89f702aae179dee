#include "platform/FileOverwrite.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

bool OverwriteWholeFile(const std::string& path, const std::string& bytes)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Cut at what this call wrote, whether all of it or not. A cut changes
    // the file's times, a journal entry of its own: only when it is longer.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > static_cast<off_t>(done))
        if (::ftruncate(fd, static_cast<off_t>(done)) != 0)
            ok = false;
    return ::close(fd) == 0 && ok;
}

} // namespace plat
