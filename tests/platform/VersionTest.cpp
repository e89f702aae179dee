/*
 * Checks the program's version number against the build file and checks which files report a
 * version at all. The program is recognised as the file itself, whatever path leads to it, and
 * other files are refused.
 */
#include "platform/Version.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

using namespace plat;

TEST(Version, ProgramVersionIsTheProjectVersion)
{
    // The version the top-level build file declares.
    std::string cmake;
    ASSERT_TRUE(ReadWholeFile(std::string(QR_TEST_DATA) + "/../../CMakeLists.txt", cmake));
    std::smatch m;
    // The third number is optional: a declared version of 1.2 must give release 0.
    ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\s*\(\s*\w+\s+VERSION\s+(\d+)\.(\d+)(?:\.(\d+))?)")));
    FileVersion v = ProgramVersion();
    EXPECT_EQ(v.major, std::stoul(m[1]));
    EXPECT_EQ(v.minor, std::stoul(m[2]));
    EXPECT_EQ(v.release, m[3].matched ? std::stoul(m[3]) : 0ul);
    EXPECT_EQ(v.build, 0u);
}

TEST(Version, OnlyTheProgramItselfCarriesAVersion)
{
    FileVersion v;
    // Names the test program's own file, which counts as the program here.
    ASSERT_TRUE(ReadFileVersion(ExecutableFolder() + "platform_tests", v));
    EXPECT_EQ(v.major, ProgramVersion().major);
    EXPECT_EQ(v.minor, ProgramVersion().minor);
    EXPECT_EQ(v.release, ProgramVersion().release);

    // Reached through a link, it is still the program.
    char templ[] = "/tmp/qr-version-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    // The link has another name and folder, so comparing paths as text would not recognise it.
    std::string link = std::string(templ) + "/quillrane";
    ASSERT_EQ(::symlink((ExecutableFolder() + "platform_tests").c_str(), link.c_str()), 0);
    FileVersion viaLink;
    EXPECT_TRUE(ReadFileVersion(link, viaLink));
    EXPECT_EQ(viaLink.major, v.major);

    std::string other = std::string(templ) + "/other.exe";
    ASSERT_TRUE(WriteFileAtomic(other, "MZ"));
    FileVersion untouched;
    // A marker value: both failed reads below must leave the caller's structure as it was.
    untouched.major = 7;
    EXPECT_FALSE(ReadFileVersion(other, untouched));
    EXPECT_FALSE(ReadFileVersion(std::string(templ) + "/missing.exe", untouched));
    EXPECT_EQ(untouched.major, 7u);
    ::unlink(link.c_str());
    ::unlink(other.c_str());
    ::rmdir(templ);
}
