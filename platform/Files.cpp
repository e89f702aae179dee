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
    // Gives up ownership so the caller can close the descriptor itself and see the result; the
    // destructor then does nothing.
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

std::string FolderOf(const std::string& path)
{
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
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

// A folder only this user can enter: created 0700, or an existing one that
// is a real folder (no link) owned by this user, tightened to 0700.
bool MakePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st {};
    // lstat looks at the name itself, so a link fails the folder test. This has to come before
    // chmod, which would follow a link.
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
        // A relative path or a folder that does not exist is passed over, and the next variable is
        // tried.
        if (v && *v == '/' && DirExists(v))
            return v;
    }
    return "/tmp";
}

std::string MakeTempFolder()
{
    std::string base = TempBase();
    // "/tmp//" is cut to "/tmp" and gets one slash back, giving "/tmp/quillrane-1000" for user
    // 1000. A base of "/" keeps its single slash.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base != "/")
        base.push_back('/');
    std::string own = base + "quillrane-" + std::to_string(::geteuid());
    // The name is the same for each run of this user, so an existing folder is used again.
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
    // The caller must hold TempMutex, since the cached string is read and replaced here without a
    // lock of its own.
    auto& folder = TempFolderCache();
    if (folder.empty() || renew)
        folder = MakeTempFolder();
    return folder;
}

std::atomic<std::uint32_t>& TempCounter()
{
    // A random start makes it unlikely that processes sharing the folder try the same names.
    // Uniqueness itself comes from O_EXCL in OpenNewTempFile, so wrapping past the top value does
    // no harm.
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

// Syncs the folder that holds path, so that a rename in it outlives a power
// cut. Best effort: the file is in place whatever the folder's sync says.
void SyncFolderOf(const std::string& path)
{
    const int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    ::fsync(dfd);
    ::close(dfd);
}

// Creates the temporary file of a replacing write beside finalPath, with its
// mode given to open() itself, so that its bytes are never open to anyone
// the mode leaves out. A temporary name of the caller's is taken whatever
// stands there (a link or FIFO gives way, never followed; a folder fails);
// otherwise a fresh hidden name is made. Returns the descriptor, or -1 with
// errno set.
int CreateReplacement(const std::string& finalPath, mode_t mode, const std::string& fixedTmp, std::string& tmpPath)
{
    const std::string dir = WithSlash(FolderOf(finalPath));
    const std::string name = finalPath.substr(finalPath.rfind('/') == std::string::npos ? 0 : finalPath.rfind('/') + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmp = fixedTmp;
        if (tmp.empty()) {
            tmp = dir + "." + name + "." + Hex(TempCounter().fetch_add(1));
        } else {
            struct stat st {};
            if (::lstat(tmp.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode)) {
                    errno = EISDIR;
                    return -1;
                }
                if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
                    return -1;
            } else if (errno != ENOENT) {
                return -1;
            }
        }
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            tmpPath = std::move(tmp);
            return fd;
        }
        if (errno != EEXIST && errno != EINTR)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Copies what the open file src holds (nothing when src is -1) into a new
// file of the program's own that replaces path. False with errno set; path
// is then as it was.
bool CopyIntoReplacement(int src, const std::string& path)
{
    ReplacingFile copy(path);
    char buf[65536];
    while (src >= 0 && copy.Ok()) {
        const ssize_t n = ::read(src, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        copy.Write(buf, static_cast<std::size_t>(n));
    }
    return copy.Commit();
}

// OpenOwnFile, and the lock file's open: keepLinked opens a regular file as
// it is, however many names it has.
int OpenOwn(const std::string& path, int access, bool truncate, bool keepLinked)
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
            if (!S_ISREG(st.st_mode)) {
                if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                    return -1;
                exclusive = O_EXCL;
            } else if (st.st_nlink > 1 && !keepLinked) {
                // Another name shares the file (a hard-link backup of the
                // folder, or a file outside it): written through, it would
                // change there too. The file becomes one of its own, with
                // what it holds, and the other name keeps the old one.
                Fd src(truncate ? -1 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                struct stat now {};
                if (!truncate && (src.fd < 0 || ::fstat(src.fd, &now) != 0 || now.st_ino != st.st_ino ||
                                  now.st_dev != st.st_dev)) {
                    if (src.fd < 0 && errno != ENOENT && errno != ELOOP && errno != ENXIO)
                        return -1;
                    continue;   // it changed meanwhile: look again
                }
                if (!CopyIntoReplacement(src.fd, path))
                    return -1;
                continue;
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
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_nlink > 1 && !keepLinked)) {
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

} // namespace

bool FileExists(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a plain file counts as a file; DirExists treats links to
    // folders alike.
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
    // Makes each parent in turn: "/a/b" creates "/a", then "/a/b". EEXIST is accepted because the
    // level may be there already or another process may have just made it.
    for (std::size_t p = 1; p <= path.size(); ++p) {
        if (p != path.size() && path[p] != '/')
            continue;
        std::string part = path.substr(0, p);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // A plain file in the way also gives EEXIST, so the final state decides.
    return DirExists(path);
}

std::string ResolveCaseInsensitive(const std::string& path)
{
    struct stat st {};
    // An exact match wins, even a dangling link, as lstat does not follow it. Otherwise just the
    // last part of the path is matched; the folder must be spelled correctly. When nothing
    // matches, the path comes back unchanged, so callers still have a name to create or report.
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
        // If SameText accepts both "INBOX.dat" and "inbox.dat", "INBOX.dat" is taken, as capitals
        // sort first.
        if (SameText(n, name) && (best.empty() || n < best))
            best.assign(n);
    }
    ::closedir(d);
    if (best.empty())
        return path;
    // Uses the folder part as given, not dir, so a bare name does not gain a "./".
    return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}

bool MoveFileTo(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: copy, then remove the original.
    Fd src(OpenRegularFile(from));
    if (src.fd < 0 || !CopyIntoReplacement(src.fd, to))
        return false;
    return ::unlink(from.c_str()) == 0;
}

bool DeleteFileAt(const std::string& path)
{
    struct stat st {};
    // Folders are refused. A link is removed itself and its target left alone.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

std::vector<std::string> ListPlainFiles(const std::string& folder)
{
    std::vector<std::string> names;
    // An empty name means the current folder. One that cannot be opened gives an empty list, just
    // like a folder without files.
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return names;
    int dfd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..")
            continue;
        struct stat st {};
        // Looks the entry up relative to the open folder, without following links, so links are
        // left out of the list.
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

bool WriteFileAtomic(const std::string& path, const std::string& bytes, ReplaceTarget target,
                     const std::string& tempPath)
{
    ReplacingFile file(path, target, tempPath);
    file.Write(bytes.data(), bytes.size());
    return file.Commit();
}

ReplacingFile::ReplacingFile(const std::string& path, ReplaceTarget target, const std::string& tempPath)
    : path_(path)
{
    mode_t mode = 0600;
    bool keepMode = false;
    if (target == ReplaceTarget::UserChosen) {
        if (!FinalLinkTarget(path, path_)) {
            error_ = errno != 0 ? errno : EIO;
            return;
        }
        struct stat old {};
        keepMode = ::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        mode = keepMode ? old.st_mode & 0777 : 0666;
    }
    fd_ = CreateReplacement(path_, mode, tempPath, tmp_);
    if (fd_ < 0) {
        error_ = errno != 0 ? errno : EIO;
        return;
    }
    // The umask may have taken bits of the replaced file's mode: they are
    // given back. That only ever widens access up to what the file had, so
    // nobody can open the new file who could not open the old one.
    struct stat made {};
    if (keepMode && ::fstat(fd_, &made) == 0 && (made.st_mode & 0777) != mode && ::fchmod(fd_, mode) != 0)
        error_ = errno;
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
    if (!WriteAllTo(fd_, bytes, n)) {
        error_ = errno != 0 ? errno : EIO;
        errno = error_;
        return false;
    }
    return true;
}

bool ReplacingFile::Flush()
{
    if (fd_ >= 0) {
        if (error_ == 0 && ::fsync(fd_) != 0)
            error_ = errno;
        if (::close(fd_) != 0 && error_ == 0)
            error_ = errno;
        fd_ = -1;
    }
    errno = error_;
    return error_ == 0;
}

bool ReplacingFile::Commit()
{
    if (committed_)
        return true;
    if (Flush() && ::rename(tmp_.c_str(), path_.c_str()) != 0)
        error_ = errno;
    committed_ = error_ == 0;
    if (committed_)
        SyncFolderOf(path_);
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
    return OpenOwn(path, access, truncate, false);
}

int OpenLockFile(const std::string& path) { return OpenOwn(path, O_RDWR, false, true); }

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
    // Only the first three characters of prefix are used: "report" with counter 255 gives
    // "repFF.tmp".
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
        // The name is taken; the counter has already moved on, so the next round tries another.
        if (errno == EEXIST)
            continue;
        // Done at most once; a second ENOENT ends the loop and raises. On success the open
        // descriptor belongs to the caller.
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
    // The empty file stays behind, which keeps the name reserved until the caller uses it.
    return path;
}

bool WriteAllTo(int fd, const char* bytes, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;   // a write that takes nothing is a full disk
            return false;
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string HomeFolder()
{
    // An empty HOME counts as unset; the password entry of the effective user is next, and the
    // empty text means neither gave a folder.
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
        // readlink adds no zero byte, so the length comes from n.
        std::string exe(buf.data(), static_cast<std::size_t>(n));
        return WithSlash(FolderOf(exe));
    }();
    return folder;
}

std::string AppDir()
{
    // Read on each call and placed before the cached choice, so the variable takes effect even
    // after dir has been set.
    if (const char* h = std::getenv("QUILLRANE_HOME"); h && *h)
        return WithSlash(h);
    // Decided once: the program folder must not move while the program runs.
    static const std::string dir = [] {
        std::string exe = ExecutableFolder();
        // A program folder the user can write to holds the data itself; otherwise a folder under
        // the user's data directory is used.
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
