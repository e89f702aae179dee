/*
 * Creates uniquely named empty files by trying successive numbers until an exclusive create
 * succeeds; the caller receives only the path and owns the file left on disk.
 */
#include "platform/PrefixedTempFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace plat {

std::string CreatePrefixedTempFile(const std::string& folder, std::string_view prefix, std::string_view extension)
{
    // A random start keeps two processes from walking the same numbers; the
    // counter keeps the threads of one process apart.
    static std::atomic<unsigned> counter{std::random_device{}() & 0xFFFFu};
    const std::string stem = folder + std::string(prefix.substr(0, 3));
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        // The mask wraps the counter, so 0x10000 gives 0 and the name has one to four digits: 26
        // becomes "1A".
        unsigned n = counter.fetch_add(1) & 0xFFFFu;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", n);
        std::string path = stem + hex + std::string(extension);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another number; other errors, such as a missing folder, end
        // the search.
        if (errno != EEXIST)
            throw std::runtime_error("Cannot create a temporary file in " + folder + ": " + std::strerror(errno));
    }
    throw std::runtime_error("Cannot create a temporary file in " + folder + ": no free name");
}

} // namespace plat
