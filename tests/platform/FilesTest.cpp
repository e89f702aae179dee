#include "platform/Files.h"
#include "tests/servers/FolderHazards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Sets (or, with nullptr, removes) a variable for one scope.
class EnvVar {
public:
    // The old value is copied before the change, as the pointer from getenv may not stay valid
    // after setenv.
    EnvVar(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    // Keeps a variable that was set to an empty text apart from one that was not set, so the
    // destructor knows whether to set or remove it.
    bool had_ = false;
};

// Every test gets its own folder, removed with all its contents in TearDown.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/qr-files-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string P(const std::string& name) const { return dir_ + "/" + name; }
    // A failed read is recorded with its path but does not end the test; the caller then gets an
    // empty string.
    static std::string Read(const std::string& path)
    {
        std::string s;
        EXPECT_TRUE(ReadWholeFile(path, s)) << path;
        return s;
    }
    // The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky, and
    // drops the file type. stat follows links, so this gives the target's mode.
    static unsigned Mode(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    std::string dir_;
};

} // namespace

TEST_F(FilesTest, ListPlainFilesSkipsLinksAndFolders)
{
    ASSERT_TRUE(WriteFileAtomic(P("b.msg"), "x"));
    ASSERT_TRUE(WriteFileAtomic(P("a.txt"), ""));
    ASSERT_TRUE(ForceDirectories(P("deleted")));
    ASSERT_EQ(::symlink(P("a.txt").c_str(), P("link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(P("deleted").c_str(), P("linkdir").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent", P("dangling").c_str()), 0);
    EXPECT_EQ(ListPlainFiles(dir_), (std::vector<std::string>{"a.txt", "b.msg"}));
    EXPECT_TRUE(ListPlainFiles(P("missing")).empty());
}

TEST_F(FilesTest, ResolveCaseInsensitiveFindsAnotherSpelling)
{
    ASSERT_TRUE(WriteFileAtomic(P("MRTITLE.LST"), "rules"));
    ASSERT_TRUE(WriteFileAtomic(P("\xC4\xE3.txt"), ""));
    struct Row { std::string asked, want; } rows[] = {
        {P("mrtitle.lst"), P("MRTITLE.LST")},
        {P("MrTitle.Lst"), P("MRTITLE.LST")},
        {P("MRTITLE.LST"), P("MRTITLE.LST")},
        {P("mrmid.lst"), P("mrmid.lst")},               // nothing matches: as given
        {P("\xC4\xC3.TXT"), P("\xC4\xC3.TXT")},         // non-ASCII bytes are never folded
        {P("\xC4\xE3.TXT"), P("\xC4\xE3.txt")},
    };
    for (auto& r : rows)
        EXPECT_EQ(ResolveCaseInsensitive(r.asked), r.want) << r.asked;
    EXPECT_EQ(Read(ResolveCaseInsensitive(P("mrtitle.lst"))), "rules");
}

TEST_F(FilesTest, MoveOverwrites)
{
    ASSERT_TRUE(WriteFileAtomic(P("src"), "new content"));
    ASSERT_TRUE(WriteFileAtomic(P("moved"), "older"));
    EXPECT_TRUE(MoveFileTo(P("src"), P("moved")));
    EXPECT_FALSE(FileExists(P("src")));
    EXPECT_EQ(Read(P("moved")), "new content");
    EXPECT_FALSE(MoveFileTo(P("src"), P("moved")));
    EXPECT_EQ(ListPlainFiles(dir_), (std::vector<std::string>{"moved"})); // no temporaries left
}

TEST_F(FilesTest, WritesReadsAndDeletes)
{
    const std::string bytes("a\0b\r\n\xC4\xE3", 7);
    ASSERT_TRUE(WriteFileAtomic(P("plain"), bytes));
    EXPECT_EQ(Read(P("plain")), bytes);
    ASSERT_TRUE(WriteFileAtomic(P("settings.ini"), "[x]\r\n"));
    ASSERT_TRUE(WriteFileAtomic(P("settings.ini"), "[y]\r\n"));
    EXPECT_EQ(Read(P("settings.ini")), "[y]\r\n");
    EXPECT_EQ(Mode(P("settings.ini")), 0600u);
    EXPECT_EQ(ListPlainFiles(dir_), (std::vector<std::string>{"plain", "settings.ini"}));
    EXPECT_FALSE(WriteFileAtomic(P("no/such/folder/file"), "x"));

    EXPECT_TRUE(FileExists(P("plain")));
    EXPECT_FALSE(DirExists(P("plain")));
    EXPECT_TRUE(DirExists(dir_));
    EXPECT_FALSE(FileExists(dir_));
    EXPECT_TRUE(DeleteFileAt(P("plain")));
    EXPECT_FALSE(FileExists(P("plain")));
    EXPECT_FALSE(DeleteFileAt(P("plain")));
    EXPECT_FALSE(DeleteFileAt(dir_));
    std::string s = "kept";
    EXPECT_FALSE(ReadWholeFile(P("plain"), s));
    EXPECT_EQ(s, "kept");

    EXPECT_TRUE(ForceDirectories(P("tmp/deleted")));
    EXPECT_TRUE(DirExists(P("tmp/deleted")));
    EXPECT_TRUE(ForceDirectories(P("tmp/deleted/")));
    EXPECT_FALSE(ForceDirectories(P("settings.ini/sub")));
}

TEST_F(FilesTest, NewTempFilesAreUniquePrivateAndInAPrivateFolder)
{
    const std::string folder = TempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(Mode(folder), 0700u);
    struct stat st {};
    // The trailing slash is cut off because with it the system would follow a link, and lstat
    // could not tell a link from a real folder.
    ASSERT_EQ(::lstat(folder.substr(0, folder.size() - 1).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());

    constexpr int kThreads = 8, kEach = 50;
    // Sized before the threads start, so each thread appends only to its own inner vector and no
    // lock is needed.
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &made] {
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(NewTempFile());
        });
    for (auto& th : threads)
        th.join();
    std::set<std::string> all;
    for (auto& v : made)
        for (auto& p : v) {
            // The set drops duplicates, so its final size of 8 * 50 = 400 proves that no two
            // threads got the same name.
            all.insert(p);
            ASSERT_EQ(p.compare(0, folder.size(), folder), 0) << p;
            std::string name = p.substr(folder.size());
            EXPECT_EQ(name.substr(0, 3), "Wdk") << name;
            EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
            // Seven characters are not part of the number: three of prefix and four of ".tmp". A
            // name like Wdk1A2B.tmp has 11, which leaves the four digits 1A2B.
            std::string hex = name.substr(3, name.size() - 7);
            EXPECT_FALSE(hex.empty());
            EXPECT_TRUE(std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) << name;
            EXPECT_EQ(Mode(p), 0600u);
            EXPECT_EQ(fs::file_size(p), 0u);
        }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));

    // Only the first three characters of a prefix are kept.
    std::string other = NewTempFile("Quorvik");
    EXPECT_EQ(other.substr(folder.size(), 3), "Quo");
    all.insert(other);
    for (auto& p : all)
        DeleteFileAt(p);
}

TEST_F(FilesTest, TempFolderRefusesANameTakenByALink)
{
    // The folder is chosen once per process: look at it in a fresh one (which
    // runs this test again up to the statement below, in its own scratch).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(ForceDirectories(P("base")));
    ASSERT_TRUE(ForceDirectories(P("elsewhere")));
    const std::string own = P("base/quillrane-") + std::to_string(::geteuid());
    // Takes the per-user name under the base folder with a link to another folder. TempFolder has
    // to choose a different name and put nothing behind the link.
    ASSERT_EQ(::symlink(P("elsewhere").c_str(), own.c_str()), 0);
    // Set before the child starts, so that it inherits both. With XDG_RUNTIME_DIR gone, the folder
    // is expected under TMPDIR.
    EnvVar tmpdir("TMPDIR", P("base").c_str()), runtime("XDG_RUNTIME_DIR", nullptr);
    // Only the exit status comes back from the child, so every check is folded into ok. The &&
    // chain also makes sure st is read only after lstat has filled it.
    EXPECT_EXIT(
        {
            std::string folder = TempFolder();
            struct stat st {};
            bool ok = folder.compare(0, P("base/").size(), P("base/")) == 0 && folder != own + "/" &&
                      ::lstat(folder.substr(0, folder.size() - 1).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                      (st.st_mode & 0777) == 0700;
            std::string file = NewTempFile();
            ok = ok && file.compare(0, folder.size(), folder) == 0 && ListPlainFiles(P("elsewhere")).empty();
            fs::remove_all(dir_); // this process never reaches TearDown
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Whatever stands where the program writes its own file, the write lands in
// a file of its own there: a link, FIFO or hard link gives way and its
// target keeps its bytes; only a folder refuses.
TEST_F(FilesTest, OwnFilesReplaceWhatStandsInTheirWay)
{
    fs::create_directories(P("outside"));
    const std::string target = P("outside/target");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"missing", [](const std::string&) {}},
        {"own file", [](const std::string& at) { WriteFileAtomic(at, "old"); }},
        {"symbolic link", [&](const std::string& at) { fs::create_symlink(target, at); }},
        {"dangling link", [&](const std::string& at) { fs::create_symlink(P("outside/none"), at); }},
        {"hard link", [&](const std::string& at) { fs::create_hard_link(target, at); }},
        {"FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileAtomic(target, "victim"));
        const std::string at = P("own");
        fs::remove(at);
        c.plant(at);
        const int fd = OpenOwnFile(at, O_WRONLY, true);
        ASSERT_GE(fd, 0) << c.name;
        EXPECT_TRUE(WriteAllTo(fd, "mine", 4)) << c.name;
        ::close(fd);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at))) << c.name;
        EXPECT_EQ(Read(at), "mine") << c.name;
        EXPECT_EQ(Read(target), "victim") << c.name;
        EXPECT_FALSE(fs::exists(P("outside/none"))) << c.name;
    }
    fs::remove(P("own"));
    fs::create_directories(P("own"));
    EXPECT_EQ(OpenOwnFile(P("own"), O_WRONLY, true), -1);
    EXPECT_EQ(errno, EISDIR);

    // A FIFO reads as missing, at once.
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
    EXPECT_EQ(OpenRegularFile(P("fifo")), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A file of the program's own that has another name too (a hard-link backup
// of the folder) is copied into a file of its own before it is written: what
// it held is kept, and the other name keeps the old bytes. The lock file is
// the one opened as it is: replacing it would let a second holder in.
TEST_F(FilesTest, HardLinkedOwnFilesAreCopiedAndTheLockFileIsKept)
{
    testkit::VictimFolder victim(dir_ + "/", {"records", "lock"});
    const std::string other = victim.Dir() + "records";
    struct Case {
        const char* name;
        bool truncate;
        const char* expected;
    } cases[] = {
        {"appended", false, "victim records+"},
        {"emptied", true, "+"},
    };
    for (const auto& c : cases) {
        fs::remove(P("own.del"));
        fs::create_hard_link(other, P("own.del"));
        const int fd = OpenOwnFile(P("own.del"), O_RDWR, c.truncate);
        ASSERT_GE(fd, 0) << c.name;
        ASSERT_GE(::lseek(fd, 0, SEEK_END), 0);
        EXPECT_TRUE(WriteAllTo(fd, "+", 1));
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << c.name;
        ::close(fd);
        EXPECT_EQ(Read(P("own.del")), c.expected) << c.name;
        EXPECT_TRUE(victim.Same()) << c.name << ": " << victim.Listing();
    }
    // A replacing write leaves the other name alone as well.
    fs::remove(P("own.del"));
    fs::create_hard_link(other, P("own.del"));
    ASSERT_TRUE(WriteFileAtomic(P("own.del"), "new"));
    EXPECT_TRUE(victim.Same()) << victim.Listing();

    // The lock: the same file for every holder, hard-linked or not, and no
    // second holder while the first has it.
    fs::create_hard_link(victim.Dir() + "lock", P("wendrake.lock"));
    struct stat linked {};
    ASSERT_EQ(::stat(P("wendrake.lock").c_str(), &linked), 0);
    const int first = OpenLockFile(P("wendrake.lock"));
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
    const int second = OpenLockFile(P("wendrake.lock"));
    ASSERT_GE(second, 0);
    EXPECT_NE(::flock(second, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    struct stat now {};
    ASSERT_EQ(::fstat(second, &now), 0);
    EXPECT_EQ(now.st_ino, linked.st_ino);
    ::close(second);
    ::close(first);
    EXPECT_TRUE(victim.Same()) << victim.Listing();
    // A link in its place still gives way.
    fs::remove(P("wendrake.lock"));
    fs::create_symlink(victim.Dir() + "lock", P("wendrake.lock"));
    const int relinked = OpenLockFile(P("wendrake.lock"));
    ASSERT_GE(relinked, 0);
    ::close(relinked);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(P("wendrake.lock"))));
    EXPECT_TRUE(victim.Same()) << victim.Listing();
}

// The temporary file of a replacing write has its final mode from the
// moment it exists, whatever the umask: no moment in which others may open
// a file that is to be private. Nothing is left of it once committed or
// given up.
TEST_F(FilesTest, AReplacingFileHasItsModeFromTheStart)
{
    const mode_t savedMask = ::umask(0);
    auto temporaries = [&] {
        std::vector<std::string> out;
        for (const auto& name : ListPlainFiles(dir_))
            if (name[0] == '.')
                out.push_back(name);
        return out;
    };
    ASSERT_TRUE(WriteFileAtomic(P("picked.txt"), "old", ReplaceTarget::UserChosen));
    ASSERT_EQ(::chmod(P("picked.txt").c_str(), 0640), 0);
    struct Case {
        const char* name;
        ReplaceTarget target;
        unsigned mode;
    } cases[] = {
        {"own.lst", ReplaceTarget::Own, 0600},
        {"picked.txt", ReplaceTarget::UserChosen, 0640},
        {"new.txt", ReplaceTarget::UserChosen, 0666},
    };
    for (const auto& c : cases) {
        {
            ReplacingFile file(P(c.name), c.target);
            ASSERT_TRUE(file.Ok()) << c.name;
            const auto tmp = temporaries();
            ASSERT_EQ(tmp.size(), 1u) << c.name;
            EXPECT_EQ(Mode(P(tmp[0])), c.mode) << c.name;
            EXPECT_TRUE(file.Write("bytes", 5) && file.Flush()) << c.name;
            EXPECT_TRUE(file.Commit()) << c.name;
            EXPECT_TRUE(file.Commit()) << c.name;   // once is enough
        }
        EXPECT_EQ(Mode(P(c.name)), c.mode) << c.name;
        EXPECT_EQ(Read(P(c.name)), "bytes") << c.name;
        {
            ReplacingFile abandoned(P(c.name), c.target);
            abandoned.Write("never", 5);
        }
        EXPECT_EQ(Read(P(c.name)), "bytes") << c.name;
        EXPECT_TRUE(temporaries().empty()) << c.name;
    }
    ::umask(savedMask);
}

// A save to a path the user picked writes where the path leads and keeps the
// file's access as it was; a file of the program's own stays private and
// takes no link.
TEST_F(FilesTest, UserChosenSavesFollowLinksAndKeepTheMode)
{
    const mode_t savedMask = ::umask(022);
    struct Case {
        const char* name;
        mode_t umask;
        int oldMode;   // -1: no file there before
        unsigned expected;
    } cases[] = {
        {"new file", 022, -1, 0644},
        {"new file, strict umask", 077, -1, 0600},
        {"new file, open umask", 0, -1, 0666},
        {"existing 0644", 077, 0644, 0644},
        {"existing 0600", 0, 0600, 0600},
        {"existing 0640", 022, 0640, 0640},
    };
    for (const auto& c : cases) {
        const std::string at = P("saved.txt");
        fs::remove(at);
        if (c.oldMode >= 0) {
            ASSERT_TRUE(WriteFileAtomic(at, "old"));
            ASSERT_EQ(::chmod(at.c_str(), static_cast<mode_t>(c.oldMode)), 0);
        }
        ::umask(c.umask);
        EXPECT_TRUE(WriteFileAtomic(at, "new", ReplaceTarget::UserChosen)) << c.name;
        ::umask(022);
        EXPECT_EQ(Read(at), "new") << c.name;
        EXPECT_EQ(Mode(at), c.expected) << c.name;
        ReplacingFile streamed(at, ReplaceTarget::UserChosen);
        EXPECT_TRUE(streamed.Write("again", 5) && streamed.Commit()) << c.name;
        EXPECT_EQ(Mode(at), c.expected) << c.name;
    }
    ::umask(savedMask);

    // A chain of links, one relative and one absolute: the links stay, the
    // final target takes the bytes and keeps its mode.
    fs::create_directories(P("real"));
    ASSERT_TRUE(WriteFileAtomic(P("real/target"), "old"));
    ASSERT_EQ(::chmod(P("real/target").c_str(), 0640), 0);
    fs::create_symlink("real/target", P("inner"));
    fs::create_symlink(P("inner"), P("outer"));
    ASSERT_TRUE(WriteFileAtomic(P("outer"), "through", ReplaceTarget::UserChosen));
    EXPECT_TRUE(fs::is_symlink(P("outer")));
    EXPECT_TRUE(fs::is_symlink(P("inner")));
    EXPECT_EQ(Read(P("real/target")), "through");
    EXPECT_EQ(Mode(P("real/target")), 0640u);
    // A dangling link: its target is created.
    fs::create_symlink("real/new", P("dangling"));
    ASSERT_TRUE(WriteFileAtomic(P("dangling"), "made", ReplaceTarget::UserChosen));
    EXPECT_TRUE(fs::is_symlink(P("dangling")));
    EXPECT_EQ(Read(P("real/new")), "made");
    // A loop fails, and nothing is written.
    fs::create_symlink("loop2", P("loop1"));
    fs::create_symlink("loop1", P("loop2"));
    EXPECT_FALSE(WriteFileAtomic(P("loop1"), "x", ReplaceTarget::UserChosen));
    EXPECT_EQ(errno, ELOOP);

    // A write that fails part-way (a full disk) leaves the target as it was
    // and no temporary file beside it.
    {
        testkit::FileSizeLimit full(4);
        EXPECT_FALSE(WriteFileAtomic(P("outer"), "too long for it", ReplaceTarget::UserChosen));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(Read(P("real/target")), "through");
    EXPECT_EQ(ListPlainFiles(P("real")), (std::vector<std::string>{"new", "target"}));

    // The program's own files: private, and a link is replaced, not followed.
    ASSERT_TRUE(WriteFileAtomic(P("outer"), "own"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(P("outer"))));
    EXPECT_EQ(Mode(P("outer")), 0600u);
    EXPECT_EQ(Read(P("real/target")), "through");
}

// The files of a folder are deleted relative to the folder itself: a link
// anywhere below the base stops it before anything is deleted.
TEST_F(FilesTest, DeletingPlainFilesNeverGoesThroughALink)
{
    fs::create_directories(P("outside"));
    fs::create_directories(P("app/tmp"));
    WriteFileAtomic(P("outside/keep"), "victim");
    WriteFileAtomic(P("app/tmp/gone"), "x");
    fs::create_directory_symlink(P("outside"), P("app/tmp/deleted"));
    EXPECT_FALSE(DeletePlainFilesIn(P("app/"), "tmp/deleted"));
    fs::rename(P("app/tmp"), P("app/real"));
    fs::create_directory_symlink(P("app/real"), P("app/tmp"));
    EXPECT_FALSE(DeletePlainFilesIn(P("app/"), "tmp"));
    EXPECT_TRUE(fs::exists(P("outside/keep")));
    EXPECT_TRUE(fs::exists(P("app/real/gone")));
    EXPECT_TRUE(DeletePlainFilesIn(P("app/"), "real"));
    EXPECT_FALSE(fs::exists(P("app/real/gone")));

    // A link in a folder's place is replaced by a real folder, its target
    // untouched; a missing one is made only when asked.
    EXPECT_TRUE(EnsureRealFolder(P("app/tmp")));
    EXPECT_FALSE(fs::is_symlink(P("app/tmp")));
    EXPECT_TRUE(fs::exists(P("app/real/deleted")));
    EXPECT_FALSE(EnsureRealFolder(P("app/none"), false));
    EXPECT_FALSE(fs::exists(P("app/none")));
}

TEST(AppDir, EnvironmentOverridesTheProgramFolder)
{
    {
        // A value without a trailing slash gets one; the next block shows that an existing slash
        // is not doubled.
        EnvVar home("QUILLRANE_HOME", "/srv/quill");
        EXPECT_EQ(AppDir(), "/srv/quill/");
    }
    {
        EnvVar home("QUILLRANE_HOME", "/srv/quill/");
        EXPECT_EQ(AppDir(), "/srv/quill/");
    }
    // With the variable removed, AppDir falls back on the folder of the executable.
    EnvVar home("QUILLRANE_HOME", nullptr);
    // The test runs from a writable build folder: the executable's folder.
    std::string exe = ExecutableFolder();
    EXPECT_EQ(exe.back(), '/');
    EXPECT_TRUE(FileExists(exe + "platform_tests"));
    // The fallback is checked only where that folder is writable, as the expectation depends on
    // it.
    if (::access(exe.c_str(), W_OK) == 0) {
        EXPECT_EQ(AppDir(), exe);
    }
}
