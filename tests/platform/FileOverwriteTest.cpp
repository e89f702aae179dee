#include "platform/FileOverwrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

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
