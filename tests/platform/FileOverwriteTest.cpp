/*
 * Checks that OverwriteWholeFile leaves exactly the given bytes, does not touch a file that
 * already holds them, and removes one it cannot finish. Each test works in its own scratch folder,
 * prepares what stands at the path, and judges the outcome by the bytes read back, the
 * modification time or errno.
 */
#include "platform/FileOverwrite.h"
#include "tests/servers/FolderHazards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A missing file reads as the empty text, just like an empty one, so the removal test asks
// exists() instead.
std::string Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

TEST(OverwriteWholeFile, LeavesExactlyTheNewBytes)
{
    char templ[] = "/tmp/qr-overwrite-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = templ;
    const std::string path = dir + "/m.msg";
    // `before` counts only when `existing` is set. In the second case, 5000 old bytes under 7 new
    // ones would leave 4993 stale bytes if the file were not cut.
    struct Case {
        const char* name;
        bool existing;
        std::string before, bytes;
    } cases[] = {
        {"missing file", false, "", "Subject: a\r\n"},
        {"longer old content is cut", true, std::string(5000, 'x'), "short\r\n"},
        {"shorter old content is outgrown", true, "ab", std::string(70000, 'y')},
        {"same length", true, "12345", "abcde"},
        {"empty new content", true, "old", ""},
    };
    for (const auto& c : cases) {
        // Clears the last case's result, so `existing` alone decides what the call finds.
        std::filesystem::remove(path);
        if (c.existing)
            std::ofstream(path, std::ios::binary) << c.before;
        EXPECT_TRUE(plat::OverwriteWholeFile(path, c.bytes)) << c.name;
        EXPECT_EQ(Read(path), c.bytes) << c.name;
    }
    EXPECT_FALSE(plat::OverwriteWholeFile(dir + "/no/such/folder/m.msg", "x"));
    EXPECT_FALSE(plat::OverwriteWholeFile(dir, "x"));   // a folder
    std::filesystem::remove_all(dir);
}

TEST(OverwriteWholeFile, TheSameBytesAreNotWrittenAgain)
{
    char templ[] = "/tmp/qr-overwrite-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = templ;
    const std::string path = dir + "/m.msg";
    auto modified = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mtim.tv_sec;
    };
    // Puts the time far into the past, so that a write shows at once even in whole seconds. The
    // ASSERT leaves only the lambda, which must return void for it.
    auto age = [&] {
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    };
    const std::string big(40000, 'h');   // more than one read's worth
    ASSERT_TRUE(plat::OverwriteWholeFile(path, big));
    age();
    EXPECT_TRUE(plat::OverwriteWholeFile(path, big));
    EXPECT_EQ(modified(), 1000000000);
    // Same length, one byte apart (past the first read): written.
    std::string other = big;
    // The last of the 40000 bytes: a comparison of lengths or of the first part alone would take
    // the files for equal.
    other[39999] = 'x';
    EXPECT_TRUE(plat::OverwriteWholeFile(path, other));
    EXPECT_EQ(Read(path), other);
    EXPECT_NE(modified(), 1000000000);
    // A file we may write but not read is still written.
    if (::geteuid() != 0) {
        // Root reads the file whatever its mode, hence the check above. With 0200 the old bytes
        // cannot be compared, and that must not stop the write.
        ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
        EXPECT_TRUE(plat::OverwriteWholeFile(path, "new"));
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(Read(path), "new");
    }
    std::filesystem::remove_all(dir);
}

// A copy that cannot be written whole (here a size cap; a full disk alike)
// is not left cut: it is gone, a shorter old one included, and a hard link
// to it elsewhere keeps its bytes.
TEST(OverwriteWholeFile, ACopyThatCannotBeWrittenWholeIsRemoved)
{
    char templ[] = "/tmp/qr-overwrite-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = templ;
    const std::string path = dir + "/m";
    // The second folder lies beside the first, on the same file system, as a hard link requires.
    std::filesystem::create_directories(dir + "-victim");
    for (const char* before : {"", "old", "linked"}) {
        SCOPED_TRACE(before);
        std::filesystem::remove(path);
        if (*before)
            std::ofstream(path, std::ios::binary) << before;
        if (std::string(before) == "linked")
            std::filesystem::create_hard_link(path, dir + "-victim/m");
        {
            // The cap lets 4096 of the 10000 bytes through, so the write fails after it has begun.
            testkit::FileSizeLimit cap(4096);
            EXPECT_FALSE(plat::OverwriteWholeFile(path, std::string(10000, 'b')));
            // The cause must outlast the clean-up: errno still tells of the failed write after the
            // file has been removed.
            EXPECT_EQ(errno, EFBIG);
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Emptying the old file in place would have emptied this name too, since both lead to the same
    // data.
    EXPECT_EQ(Read(dir + "-victim/m"), "linked");
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(dir + "-victim");
}
