/*
 * Checks the helpers that treat text as raw bytes: trimming, case folding, searching and copying,
 * integer reading, line splitting and the recognition of GBK pairs. The tests share no state and
 * can run in any order. Several walk a table of inputs and print the failing one, so a new edge
 * case is usually just one more row.
 */
#include "platform/ByteText.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(ByteText, TrimRemovesEveryByteUpToBlank)
{
    EXPECT_EQ(Trim(std::string("\x01\t a b \r\n\x20", 9)), "a b");
    EXPECT_EQ(Trim("   "), "");
    // Bytes above 0x7F are text, never blanks.
    EXPECT_EQ(Trim("\xA1\xA1 "), "\xA1\xA1");
}

TEST(ByteText, CaseFoldingIsAsciiOnly)
{
    EXPECT_EQ(UpperCase("abz\xE9\xC4\xE3"), "ABZ\xE9\xC4\xE3");
    EXPECT_TRUE(SameText("MailCheck", "mailcheck"));
    // These second bytes differ by 0x20, just as "a" and "A" do. A fold that went beyond ASCII
    // would take two different Chinese characters for the same text.
    EXPECT_FALSE(SameText("\xC4\xE3", "\xC4\xC3"));
    EXPECT_EQ(PosText("CHECK", "mailcheck"), 5u);
}

// Positions count from 1, and 0 means not found. A start of 0 is read as 1, a count past the end
// gives what is left, and an empty search text is never found. PosEx still answers from the start
// of the text, hence 5 and not 2.
TEST(ByteText, CopyAndPosClampLikeTheClassLibrary)
{
    struct Row { const char* s; long long i, n; const char* want; } rows[] = {
        {"abcdef", 1, 3, "abc"}, {"abcdef", 0, 2, "ab"}, {"abcdef", 5, 100, "ef"},
        {"abcdef", 7, 1, ""},    {"abcdef", 2, 0, ""},   {"abcdef", 2, -1, ""},
    };
    for (auto& r : rows)
        EXPECT_EQ(Copy(r.s, r.i, r.n), r.want) << r.s << " " << r.i << " " << r.n;
    EXPECT_EQ(Pos("cd", "abcdcd"), 3u);
    EXPECT_EQ(PosEx("cd", "abcdcd", 4), 5u);
    EXPECT_EQ(Pos("", "abc"), 0u);
    EXPECT_EQ(Pos("x", "abc"), 0u);
}

// A blank may stand before the number but not after it. The default of -99 is no row's value, so a
// refused text cannot pass for a number that was read.
TEST(ByteText, IntegerReading)
{
    struct Row { const char* s; bool ok; int v; } rows[] = {
        {"12", true, 12},      {"-12", true, -12},      {"+7", true, 7},      {" 5", true, 5},
        {"$1F", true, 31},     {"0x1f", true, 31},      {"0X10", true, 16},   {"005", true, 5},
        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"", false, 0},       {"12 ", false, 0},    {"1a", false, 0},
        {"yes", false, 0},     {"$", false, 0},         {"-", false, 0},
    };
    for (auto& r : rows) {
        EXPECT_EQ(StrToIntDef(r.s, -99), r.ok ? r.v : -99) << r.s;
        if (!r.ok) {
            EXPECT_THROW(StrToInt(r.s), EConvertError) << r.s;
        }
    }
}

// Hex fills the bits of the type, so $FFFFFFFF is -1, while one digit more gives the default.
// Decimal numbers never wrap: anything outside the range gives the default.
TEST(ByteText, IntegerLimitsAndWrappedHex)
{
    struct Row { const char* s; int def, want; } rows[] = {
        {"$FFFFFFFF", 0, -1}, {"0x80000000", 0, -2147483647 - 1}, {"$100000000", 7, 7},
        {"-2147483649", 7, 7}, {"99999999999999999999", 7, 7},
    };
    for (auto& r : rows)
        EXPECT_EQ(StrToIntDef(r.s, r.def), r.want) << r.s;
    struct Row64 { const char* s; long long want; } rows64[] = {
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", -9223372036854775807LL - 1},
        {"9223372036854775808", -5},  // one past the top
        {"18446744073709551616", -5}, // would wrap an unsigned 64-bit product
        {"92233720368547758070", -5},
        {"$FFFFFFFFFFFFFFFF", -1},
        {"$10000000000000000", -5},
        {"4294967296", 4294967296LL},
    };
    for (auto& r : rows64)
        EXPECT_EQ(StrToInt64Def(r.s, -5), r.want) << r.s;
}

// The zero byte ends the text, so "e" is lost. A line end closes a line and does not open another,
// so "x\r\n" is one line.
TEST(ByteText, LinesEndAtCrLfCrOrLfAndTextAtNul)
{
    auto lines = SplitLines(std::string("a\r\nb\rc\nd\0e", 10));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("x\r\n"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(SplitLines("\r\n\r\n"), (std::vector<std::string>{"", ""}));
}

// The second byte must lie between 0x40 and 0xFE and not be 0x7F. Otherwise a stray lead byte
// counts as one character, so that it cannot swallow a quote or a "<" behind it.
TEST(ByteText, GbkPairsNeedATrailByte)
{
    struct Case {
        std::string text;
        bool pair;
    };
    const Case cases[] = {
        {"\x81\x40", true},  {"\xFE\xFE", true},   {"\xE9" "a", true},   {"\xE9\x80", true},
        {"\xE9\"", false},   {"\xE9<", false},     {"\xE9\x3F", false},  {"\xE9\x7F", false},
        {"\xE9\xFF", false}, {"\xE9", false},      {"\x80\x40", false},  {"a\x40", false},
        {std::string("\xE9\0", 2), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsGbkPairAt(c.text, 0), c.pair) << c.text;
        EXPECT_EQ(GbkCharLength(c.text, 0), c.pair ? 2u : 1u) << c.text;
    }
}

// 0x80 and 0xFF lie just outside the lead byte range.
TEST(ByteText, GbkLeadBytes)
{
    EXPECT_TRUE(IsGbkLeadByte('\x81'));
    EXPECT_TRUE(IsGbkLeadByte('\xFE'));
    EXPECT_FALSE(IsGbkLeadByte('\x80'));
    EXPECT_FALSE(IsGbkLeadByte('\xFF'));
    EXPECT_FALSE(IsGbkLeadByte('A'));
}
