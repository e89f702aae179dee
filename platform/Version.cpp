#include "platform/Version.h"

#include "platform/BuildVersion.h"

#include <sys/stat.h>

namespace plat {

FileVersion ProgramVersion()
{
    FileVersion v;
    v.major = QR_VERSION_MAJOR;
    v.minor = QR_VERSION_MINOR;
    v.release = QR_VERSION_PATCH;
    v.build = QR_VERSION_BUILD;
    return v;
}

bool ReadFileVersion(const std::string& path, FileVersion& v)
{
    // Only the running program carries a version; it is recognised by
    // identity (device and inode), whatever the path spelling or link.
    struct stat self {}, other {};
    if (::stat("/proc/self/exe", &self) != 0 || ::stat(path.c_str(), &other) != 0)
        return false;
    if (self.st_dev != other.st_dev || self.st_ino != other.st_ino)
        return false;
    v = ProgramVersion();
    return true;
}

} // namespace plat
