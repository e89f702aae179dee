#include "engine/WinReg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Version.h"

namespace {

// Input and expected output for the helpers that turn one text into another.
struct TextCase {
    std::string in;
    std::string out;
};

TEST(MakeFileStem, ReplacesTheFourteenCharactersAndTrims)
{
    const TextCase cases[] = {
        {"", ""},
        {"  \t ", ""},
        {".-\\/:*?\"<>|%[]", "______________"},
        {" <3F2A.11-x@mail.example.com> ", "_3F2A_11_x@mail_example_com_"},
        {"a@b c_1", "a@b c_1"},
        {" deleted ", "deleted_"},   // the backup folder's name
        {"deleted2", "deleted2"},
        {plat::Gbk("发件人") + "2026-01-02", plat::Gbk("发件人") + "2026_01_02"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeFileStem(c.in), c.out) << c.in;
}

TEST(MakeFileStem, LongKeysFitAFileNameAndStayDistinct)
{
    const std::string base(400, 'k');
    const std::string a = base + "A", b = base + "B";
    const std::string sa = MakeFileStem(a), sb = MakeFileStem(b);
    EXPECT_LE(sa.size() + kLongestStemExtension, 255u);
    EXPECT_NE(sa, sb);
    EXPECT_EQ(sa, MakeFileStem(a)); // stable: the files outlive the process
    EXPECT_EQ(sa.substr(0, 100), base.substr(0, 100));

    // A key that fits keeps the stem the replacements give, so files named
    // before stay found.
    const std::string fits(kMaxFileStem, 'x');
    EXPECT_EQ(MakeFileStem(fits), fits);
    EXPECT_NE(MakeFileStem(fits + "y"), fits);
    EXPECT_EQ(MakeFileStem(fits + "y").size(), kMaxFileStem);

    // The stem is that of the key as a record keeps it (up to a NUL, at
    // most 500 bytes): a row read back from its file finds the files the
    // check named after the whole key.
    const std::string longest(500, 'q');
    EXPECT_EQ(MakeFileStem(longest + "tail beyond the field"), MakeFileStem(longest));
    EXPECT_EQ(MakeFileStem(std::string("<id@x>\0hidden", 14)), MakeFileStem("<id@x>"));

    // The longest name actually opens.
    std::string dir = plat::TempFolder();
    std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + MakeFileStem(std::string(500, '\xB0')) + ".msg";
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
    ::unlink(path.c_str());
}

// Removes characters instead of replacing them, and keeps brackets and dots, unlike MakeFileStem.
// Trimming comes before the removal.
TEST(TextHelpers, StripNameChars)
{
    const TextCase cases[] = {
        {"", ""},
        {"a_b=c-d\\e/f:g*h?i\"j<k>l|m%n", "abcdefghijklmn"},
        {"=  x", "  x"}, // a removed first character leaves the blank in front
        {" [re] note.txt ", "[re] note.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripNameChars(c.in), c.out) << c.in;
}

TEST(TextHelpers, PadRepeatZeroPad)
{
    // The text is trimmed first: "  12 " becomes "12" and gets six blanks to reach 8. A text
    // longer than the width is not cut, and a negative width adds nothing.
    EXPECT_EQ(PadLeft("  12 ", 8), "      12");
    EXPECT_EQ(PadLeft("123456789", 8), "123456789");
    EXPECT_EQ(PadLeft("", 3), "   ");
    EXPECT_EQ(PadLeft("ab", -1), "ab");
    EXPECT_EQ(RepeatText("*", 50), std::string(50, '*'));
    EXPECT_EQ(RepeatText("ab", 2), "abab");
    EXPECT_EQ(RepeatText("x", 0), "");
    EXPECT_EQ(RepeatText("x", -3), "");
    EXPECT_EQ(ZeroPad(7, 3), "007");
    EXPECT_EQ(ZeroPad(1234, 3), "1234");
    EXPECT_EQ(ZeroPad(0, 2), "00");
    EXPECT_EQ(ZeroPad(5, 0), "5");
}

// CR LF, CR and LF each end one line, and a line end at the very end opens no further line. NUL is
// an ordinary byte, so those inputs are built with an explicit length.
TEST(TextHelpers, SplitByteLinesKeepsNul)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\rc\nd\r\n", {"a", "b", "c", "d"}},
        {"\r\n\n", {"", ""}},
        {std::string("x\0y\r\nz", 6), {std::string("x\0y", 3), "z"}},
        {std::string("\0", 1), {std::string("\0", 1)}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (auto v : SplitByteLines(c.text))
            got.emplace_back(v);
        EXPECT_EQ(got, c.lines) << ::testing::PrintToString(c.text);
    }
}

// Each blank becomes a zero, so "  12" gives "0012", while tab and CR are dropped. A result of
// nothing but zeros shrinks to a single "0", as does an empty text; with dots in it the zeros
// stay.
TEST(TextHelpers, NormalizeNumberText)
{
    const TextCase cases[] = {
        {"", "0"}, {"   ", "0"}, {"  12", "0012"}, {"000", "0"}, {"05", "05"},
        {"  1.  2.  3.  4", "001.002.003.004"}, {"  0.  0.  0.  0", "000.000.000.000"}, {"\t7\r", "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeNumberText(c.in), c.out) << c.in;
}

// A character that is no hex digit repeats the digit before it, or counts as 0 at the start: "1G"
// is read as 11 hex, 17, and "G1" as 01 hex, 1.
TEST(TextHelpers, HexToInt)
{
    const struct {
        std::string in;
        int out;
    } cases[] = {
        {"4a", 74}, {"4A", 74}, {"1G", 17}, {"G1", 1}, {"", 0}, {"  ff ", 255}, {"C", 12},
        {"FFFFFFFF", -1}, {"100000000", 0}, // 32-bit wrap-around
        {"1-", 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToInt(c.in), c.out) << c.in;
}

TEST(TextHelpers, ChineseDateText)
{
    // The fraction is the time of day; 0.99 must be dropped, not rounded up to March 8.
    EXPECT_EQ(ChineseDateText(plat::EncodeDate(2026, 3, 7) + 0.99), plat::Gbk("2026年03月07日"));
    EXPECT_EQ(ChineseDateText(plat::EncodeDate(987, 12, 31)), plat::Gbk("0987年12月31日"));
    // Values that are no date at all may give any text but must not throw.
    EXPECT_NO_THROW(ChineseDateText(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_NO_THROW(ChineseDateText(1e300));
    EXPECT_NO_THROW(ChineseDateText(-1e300));
}

TEST(ScramblePassword, IsItsOwnInverseOnTheTrimmedText)
{
    EXPECT_EQ(ScramblePassword(""), "");
    EXPECT_EQ(ScramblePassword("   "), "");
    // Each byte b becomes 0xFF - b: "a" is 0x61 and turns into 0x9E. Applying it twice gives the
    // byte back.
    EXPECT_EQ(ScramblePassword("abc"), "\x9E\x9D\x9C");
    EXPECT_EQ(ScramblePassword(ScramblePassword(" secret ")), "secret");
    // A last byte of 0xDF or above turns into a stored byte <= 0x20, which
    // the reading side trims away.
    std::string stored = ScramblePassword("ab\xE0");
    EXPECT_EQ(stored, std::string("\x9E\x9D\x1F"));
    // 0xE0 was stored as 0x1F, which is trimmed off before the bytes are turned back, so the last
    // character is lost.
    EXPECT_EQ(ScramblePassword(stored), "ab");
    // Every byte value can appear in the stored form.
    std::string all;
    // The range ends at 0xDE because 0xFF - 0xDE = 0x21, the lowest byte that trimming leaves
    // alone; so both ends of the text survive in both directions.
    for (int b = 0x21; b < 0xDF; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(ScramblePassword(ScramblePassword(all)), all);
    // 0xF2 turns into 0x0D, a CR. The "a" is a literal of its own because it would otherwise be
    // read as part of the hex escape.
    EXPECT_NE(ScramblePassword("\xF2\xF5\xFF" "a").find('\r'), std::string::npos);
}

TEST(TextHelpers, NeverThrowOnAnyInput)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        std::string s(rng() % 40, '\0');
        for (char& c : s)
            c = static_cast<char>(rng() & 0xFF);
        EXPECT_NO_THROW({
            MakeFileStem(s);
            StripNameChars(s);
            PadLeft(s, static_cast<int>(rng() % 80) - 10);
            RepeatText(s, static_cast<int>(rng() % 5) - 1);
            NormalizeNumberText(s);
            HexToInt(s);
            ScramblePassword(s);
            DecodeHeaderWord(s);
            DecodeHeaderWord("=?GB2312?Q?" + s);
            DecodeHeaderWord("x =?gb2312?b?" + s);
            DecodeHeaderWord("=?UTF-8?Q?" + s + "?= =?big5?B?" + s + "?=");
            DecodeBase64(s);
        });
    }
    EXPECT_NO_THROW(ZeroPad(std::numeric_limits<int>::min(), 30));
}

// The registry is one object for the whole process; clearing it on both sides keeps values from
// passing between tests.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { plat::Registry::Instance().Clear(); }
    void TearDown() override { plat::Registry::Instance().Clear(); }
};

// 255 characters and the closing NUL just fill 256 bytes; 256 characters do not fit and give the
// default, not a cut text. An embedded NUL ends the value, and the empty name reads the key's
// default value.
TEST_F(RegistryTest, ReadRegStringFitsA256ByteBuffer)
{
    auto& reg = plat::Registry::Instance();
    const std::string key = "Software\\Test\\Accounts\\00000001";
    reg.SetValue(plat::RegRoot::CurrentUser, key, "POP3 Server", "pop.example.com");
    reg.SetValue(plat::RegRoot::CurrentUser, key, "fits", std::string(255, 'a'));
    reg.SetValue(plat::RegRoot::CurrentUser, key, "long", std::string(256, 'a'));
    reg.SetValue(plat::RegRoot::CurrentUser, key, "nul", std::string("ab\0cd", 5));
    reg.SetValue(plat::RegRoot::CurrentUser, key, "", "default value");

    RegKey k;
    ASSERT_TRUE(OpenRegKey(plat::RegRoot::CurrentUser, key, k, false));
    EXPECT_EQ(ReadRegString(k, "POP3 Server", "d"), "pop.example.com");
    EXPECT_EQ(ReadRegString(k, "fits", "d"), std::string(255, 'a'));
    EXPECT_EQ(ReadRegString(k, "long", "d"), "d");
    EXPECT_EQ(ReadRegString(k, "nul", "d"), "ab");
    EXPECT_EQ(ReadRegString(k, "", "d"), "default value");
    EXPECT_EQ(ReadRegString(k, "missing", "d"), "d");
    CloseRegKey(k);
    // A closed key behaves like a missing value and gives the default.
    EXPECT_EQ(ReadRegString(k, "POP3 Server", "d"), "d");

    // With false as the last argument a missing key is not created, and after a failed open k
    // reads as closed. With true, as below, the key is created, without values.
    EXPECT_FALSE(OpenRegKey(plat::RegRoot::CurrentUser, "Software\\Test\\Accounts\\00000002", k, false));
    EXPECT_FALSE(OpenRegKey(plat::RegRoot::LocalMachine, key, k, false));
    EXPECT_EQ(ReadRegString(k, "POP3 Server", "d"), "d");
    EXPECT_TRUE(OpenRegKey(plat::RegRoot::CurrentUser, "Software\\Test\\New", k, true));
    EXPECT_EQ(ReadRegString(k, "x", "d"), "d");
}

TEST(FileHelpers, DirExistsAndVersionText)
{
    std::string file = plat::NewTempFile();
    EXPECT_FALSE(DirExists(file));
    EXPECT_TRUE(DirExists(plat::TempFolder()));
    EXPECT_FALSE(DirExists(file + ".missing"));
    EXPECT_FALSE(DirExists(""));

    EXPECT_EQ(GetFileVersionText(file), "0.0.0.0");
    EXPECT_EQ(GetFileVersionText("/no/such/file"), "0.0.0.0");
    TFixedFileInfo info;
    // A marker value: if it is still there afterwards, the call did not write to the structure.
    info.dwFileType = 77;
    GetFixedFileInfo(file, info);
    EXPECT_EQ(info.dwFileType, 77u); // untouched without version information
    ::unlink(file.c_str());

    plat::FileVersion v = plat::ProgramVersion();
    // On Linux /proc/self/exe is the running test program, whose version text must match the
    // program's own numbers.
    EXPECT_EQ(GetFileVersionText("/proc/self/exe"), std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                                                      std::to_string(v.release) + "." + std::to_string(v.build));
}

TEST(AskSaveFileName, UsesTheInstalledDialog)
{
    // Without a hook there is no dialog to show, and the answer is empty, the same as for a
    // cancelled one.
    SetSaveFileDialogHook(nullptr);
    EXPECT_EQ(AskSaveFileName("/x/", std::string("a\0*.rub\0\0", 9), "n"), "");

    std::string seenName, seenFilter;
    SetSaveFileDialogHook([&](const std::string&, const std::string& filter, const std::string& name) {
        seenName = name;
        seenFilter = filter;
        return std::string("/home/u/out.dat");
    });
    // The suggested name is cut from 300 to 260 characters before the dialog sees it. The filter
    // contains NULs, so it must arrive with all 9 bytes and not end at the first one.
    EXPECT_EQ(AskSaveFileName("/x/", std::string("a\0*.dat\0\0", 9), std::string(300, 'n')),
              "/home/u/out.dat");
    EXPECT_EQ(seenName, std::string(260, 'n'));
    EXPECT_EQ(seenFilter, std::string("a\0*.dat\0\0", 9));

    SetSaveFileDialogHook([](const std::string&, const std::string&, const std::string&) { return std::string(); });
    EXPECT_EQ(AskSaveFileName("", "", ""), ""); // cancelled
    // The hook is global and would otherwise stay installed for later tests.
    SetSaveFileDialogHook(nullptr);
}

} // namespace
