#include "platform/Files.h"

#include "platform/ByteText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Closes a descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes bytes as the whole of the open file and closes it; false with the
// first cause in errno.
bool WriteAllAndClose(Fd fd, const std::string& bytes)
{
    if (fd.fd < 0)
        return false;
    bool ok = WriteAll(fd.fd, bytes.data(), bytes.size());
    int err = ok ? 0 : errno;
    if (::close(fd.release()) != 0 && ok) {
        ok = false;
        err = errno;
    }
    errno = err;
    return ok;
}

std::string FolderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    return path;
}

// A hidden, exclusive temporary file beside path (same file system, so a
// rename can replace path in one step). Returns the descriptor, -1 on failure.
int CreateBeside(const std::string& path, std::string& tmpPath)
{
    std::string dir = FolderOf(path);
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string templ = (dir == "/" ? std::string("/") : dir + "/") + "." + name + ".XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return -1;
    tmpPath.assign(buf.data());
    return fd;
}

// Copies the open source into a new file beside to and renames it over to.
bool CopyInto(int src, mode_t mode, const std::string& to)
{
    std::string tmp;
    Fd dst(CreateBeside(to, tmp));
    if (dst.fd < 0)
        return false;
    char buf[65536];
    bool ok = true;
    while (ok) {
        ssize_t n = ::read(src, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            ok = WriteAll(dst.fd, buf, static_cast<std::size_t>(n));
        }
    }
    ok = ok && ::fchmod(dst.fd, mode & 0777) == 0;
    ok = ::close(dst.release()) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), to.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

// A folder only this user can enter: created 0700, or an existing one that
// is a real folder (no link) owned by this user, tightened to 0700.
bool MakePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string TempBase()
{
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && *v == '/' && DirExists(v))
            return v;
    }
    return "/tmp";
}

std::string MakeTempFolder()
{
    std::string base = TempBase();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base != "/")
        base.push_back('/');
    std::string own = base + "quillrane-" + std::to_string(::geteuid());
    if (MakePrivateFolder(own))
        return own + "/";
    // The name is taken by someone else (another user, a link): never use it.
    std::string templ = own + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("Cannot create a private temporary folder under " + base);
    return std::string(buf.data()) + "/";
}

std::mutex& TempMutex()
{
    static std::mutex m;
    return m;
}

std::string& TempFolderCache()
{
    static std::string folder;
    return folder;
}

std::string TempFolderLocked(bool renew)
{
    auto& folder = TempFolderCache();
    if (folder.empty() || renew)
        folder = MakeTempFolder();
    return folder;
}

std::atomic<std::uint32_t>& TempCounter()
{
    static std::atomic<std::uint32_t> counter{[] {
        std::random_device rd;
        return static_cast<std::uint32_t>(rd());
    }()};
    return counter;
}

std::string Hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

// Where a save to path lands when links at its last step are followed as
// open() would follow them; a missing target (a dangling link) is where the
// new file goes. False with errno set on a loop.
bool FinalLinkTarget(const std::string& path, std::string& target)
{
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = at;
            return true;
        }
        // The size lstat gives can be stale or 0: grow until the text fits.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n;
        while ((n = ::readlink(at.c_str(), buf.data(), buf.size())) >= 0 &&
               static_cast<std::size_t>(n) >= buf.size())
            buf.resize(buf.size() * 2);
        if (n < 0)
            return false;
        const std::string link(buf.data(), static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it.
        at = !link.empty() && link[0] == '/' ? link : WithSlash(FolderOf(at)) + link;
    }
    errno = ELOOP;
    return false;
}

// The hidden temporary file for a user's file beside path: the mode of the
// file it replaces, or for a new file what the umask (and a default ACL of
// the folder) leaves of 0666, as any program's new file gets. The mode is set
// before a byte is written, so a private file's bytes are never open to
// others, not even for a moment.
int CreateUserFileBeside(const std::string& path, std::string& tmpPath)
{
    const std::string dir = FolderOf(path);
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    struct stat old {};
    const bool replaces = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string tmp = WithSlash(dir) + "." + name + "." + Hex(TempCounter().fetch_add(1));
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (replaces && ::fchmod(fd, old.st_mode & 0777) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = err;
            return -1;
        }
        tmpPath = tmp;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    if (DirExists(path))
        return true;
    for (std::size_t p = 1; p <= path.size(); ++p) {
        if (p != path.size() && path[p] != '/')
            continue;
        std::string part = path.substr(0, p);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return DirExists(path);
}

std::string ResolveCaseInsensitive(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) == 0)
        return path;
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string dir = FolderOf(path);
    if (name.empty())
        return path;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return path;
    // Of several spellings that match, the smallest one in byte order is
    // taken, so the choice does not depend on the folder's order.
    std::string best;
    while (dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (SameText(n, name) && (best.empty() || n < best))
            best.assign(n);
    }
    ::closedir(d);
    if (best.empty())
        return path;
    return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}

bool CopyFileOver(const std::string& from, const std::string& to)
{
    Fd src(OpenRegularFile(from));
    if (src.fd < 0)
        return false;
    struct stat st {};
    if (::fstat(src.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return CopyInto(src.fd, st.st_mode, to);
}

bool MoveFileTo(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: copy, then remove the original.
    if (!CopyFileOver(from, to))
        return false;
    return ::unlink(from.c_str()) == 0;
}

bool DeleteFileAt(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

std::vector<std::string> ListPlainFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return names;
    int dfd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..")
            continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    Fd fd(OpenRegularFile(path));
    if (fd.fd < 0)
        return false;
    std::string out;
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    bytes = std::move(out);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    return WriteAllAndClose(Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), bytes);
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, ReplaceTarget target)
{
    ReplacingFile file(path, target);
    return file.Write(bytes.data(), bytes.size()) && file.Commit();
}

ReplacingFile::ReplacingFile(const std::string& path, ReplaceTarget target) : path_(path)
{
    if (target == ReplaceTarget::UserChosen) {
        if (!FinalLinkTarget(path, path_)) {
            error_ = errno != 0 ? errno : EIO;
            return;
        }
        fd_ = CreateUserFileBeside(path_, tmp_);
    } else {
        fd_ = CreateBeside(path, tmp_);
    }
    if (fd_ < 0)
        error_ = errno != 0 ? errno : EIO;
}

ReplacingFile::~ReplacingFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !tmp_.empty())
        ::unlink(tmp_.c_str());
}

bool ReplacingFile::Write(const char* bytes, std::size_t n)
{
    if (error_ != 0)
        return false;
    while (n > 0) {
        ssize_t w = ::write(fd_, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            error_ = w < 0 ? errno : ENOSPC;
            errno = error_;
            return false;
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (error_ == 0 && ::fsync(fd_) != 0)
        error_ = errno;
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0)
        error_ = errno;
    fd_ = -1;
    if (error_ == 0 && ::rename(tmp_.c_str(), path_.c_str()) != 0)
        error_ = errno;
    committed_ = error_ == 0;
    errno = error_;
    return committed_;
}

std::string ErrorText(int err)
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c == static_cast<locale_t>(0))
        return "error " + std::to_string(err);
    return ::strerror_l(err, c);
}

int OpenOwnFile(const std::string& path, int access, bool truncate)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    int exclusive = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Looked at before it is opened: opening a device can act on it.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                errno = EISDIR;
                return -1;
            }
            if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
                if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                    return -1;
                exclusive = O_EXCL;
            }
        } else if (errno != ENOENT) {
            return -1;
        }
        int fd = ::open(path.c_str(), access | O_CREAT | exclusive | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Something was put in its place meanwhile: look again.
            if (errno == EINTR || errno == ELOOP || errno == EEXIST || errno == ENXIO)
                continue;
            return -1;
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
            ::close(fd);
            continue;
        }
        if (truncate && ::ftruncate(fd, 0) != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteOwnFile(const std::string& path, const std::string& bytes)
{
    return WriteAllAndClose(Fd(OpenOwnFile(path, O_WRONLY, true)), bytes);
}

int OpenRegularFile(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

bool EnsureRealFolder(const std::string& path, bool createMissing)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        if (!S_ISLNK(st.st_mode))
            return false;
        // Only the name goes: a link's target is never touched.
        if (::unlink(path.c_str()) != 0)
            return false;
    } else if (!createMissing) {
        return false;
    }
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeletePlainFilesIn(const std::string& base, const std::string& relative)
{
    int dfd = ::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    // Each step below the base is opened relative to the last one, and none
    // may be a link.
    std::size_t at = 0;
    while (at < relative.size()) {
        std::size_t end = relative.find('/', at);
        if (end == std::string::npos)
            end = relative.size();
        const std::string part = relative.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        int next = part == ".." ? -1 : ::openat(dfd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dfd);
        if (next < 0)
            return false;
        dfd = next;
    }
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        names.emplace_back(e->d_name);
    for (const std::string& name : names) {
        if (Trim(name).empty() || name[0] == '.')
            continue;
        struct stat st {};
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            !(st.st_mode & S_IWUSR))
            continue;
        ::unlinkat(dfd, name.c_str(), 0);
    }
    ::closedir(d);
    return true;
}

std::string TempFolder()
{
    std::lock_guard<std::mutex> lock(TempMutex());
    return TempFolderLocked(false);
}

int OpenNewTempFile(std::string& path, const std::string& prefix)
{
    std::string stem = prefix.substr(0, 3);
    std::string folder = TempFolder();
    bool renewed = false;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::string name = folder + stem + Hex(TempCounter().fetch_add(1)) + ".tmp";
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            path = std::move(name);
            return fd;
        }
        if (errno == EEXIST)
            continue;
        if (errno == ENOENT && !renewed) {
            // The folder was cleaned away while we ran: make it again.
            std::lock_guard<std::mutex> lock(TempMutex());
            folder = TempFolderLocked(true);
            renewed = true;
            continue;
        }
        break;
    }
    throw std::runtime_error("Cannot create a temporary file in " + folder);
}

std::string NewTempFile(const std::string& prefix)
{
    std::string path;
    ::close(OpenNewTempFile(path, prefix));
    return path;
}

bool WriteAllTo(int fd, const char* bytes, std::size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, bytes, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string HomeFolder()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    struct passwd pw {};
    struct passwd* res = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir)
        return res->pw_dir;
    return {};
}

std::string ExecutableFolder()
{
    static const std::string folder = [] {
        std::vector<char> buf(4096);
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
        if (n <= 0)
            return std::string("./");
        std::string exe(buf.data(), static_cast<std::size_t>(n));
        return WithSlash(FolderOf(exe));
    }();
    return folder;
}

std::string AppDir()
{
    if (const char* h = std::getenv("QUILLRANE_HOME"); h && *h)
        return WithSlash(h);
    // Decided once: the program folder must not move while the program runs.
    static const std::string dir = [] {
        std::string exe = ExecutableFolder();
        if (::access(exe.c_str(), W_OK) == 0)
            return exe;
        std::string data;
        if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
            data = x;
        else
            data = HomeFolder() + "/.local/share";
        std::string folder = WithSlash(data) + "quillrane";
        ForceDirectories(folder);
        return WithSlash(folder);
    }();
    return dir;
}

} // namespace plat
