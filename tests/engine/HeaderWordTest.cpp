/*
 * Pins down how encoded words in mail headers are turned into raw bytes, from whole words down to
 * single Base64 characters. Each test runs a table of input and expected output through one
 * function. The decoded bytes keep the character set of the word, so expectations are written as
 * GBK or Latin-1 bytes.
 */
#include <gtest/gtest.h>

#include "engine/WinReg.h"

namespace {

const std::string kNiHao = "\xC4\xE3\xBA\xC3"; // 你好 in GBK

struct Case {
    std::string in;
    std::string out;
};

// Underscores stay as they are in the Q form and a blank inside the word is dropped: "a b" gives
// "ab".
TEST(DecodeHeaderWord, ThreeFormsInAnyLetterCase)
{
    const Case cases[] = {
        {"=?GB2312?B?xOO6ww==?=", kNiHao},
        {"=?gb2312?b?xOO6ww==?=", kNiHao},
        {"=?Gb2312?B?xOO6ww==?=", kNiHao},
        {"  =?GB2312?B?xOO6ww==?=  ", kNiHao},
        {"=?GB2312?Q?=C4=E3=BA=C3?=", kNiHao},
        {"=?gb2312?q?=c4=e3=ba=c3?=", kNiHao},
        {"=?GB2312?Q?ab=C4=E3cd?=", "ab\xC4\xE3" "cd"},
        {"=?GB2312?Q?abc?=", "abc"},
        {"=?ISO-8859-1?Q?caf=E9_au_lait?=", "caf\xE9_au_lait"},
        {"=?iso-8859-1?q?caf=E9?=", "caf\xE9"},
        {"=?GB2312?Q?a b?=", "ab"},
        {"=?GB2312?B?QUJD?=", "ABC"},
        {"=?GB2312?B?QUJDRA?=", "ABCD"},
        {"=?GB2312?B?" "?=", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderWord(c.in), c.out) << c.in;
}

TEST(DecodeHeaderWord, BrokenAndForeignWords)
{
    const Case cases[] = {
        {"=?GB2312?Q?abc", ""},                   // Q form without "?=": no word
        {"=?GB2312?B?xOO6ww==", kNiHao},          // B form without "?=": the rest
        {"=?GB2312?B?xOO6ww==?= =?GB2312?B?xOO6ww==?=", kNiHao}, // first word only
        {"=?GB2312?Q?a=", std::string()},         // no "?="
        {"=?GB2312?Q?a=?=", std::string("a\0", 2)}, // "=" at the very end gives 0
        {"=?GB2312?Q?=4G?=", "\x44"},             // a non-digit repeats the digit before
        {"=?UTF-8?B?5L2g5aW9?=", "=?UTF-8?B?5L2g5aW9?="},
        {"=?GBK?B?xOO6ww==?=", "=?GBK?B?xOO6ww==?="},
        {" Hello ", "Hello"},
        {"    ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderWord(c.in), c.out) << c.in;
}

// When the marker is not at the start, the text before it is kept, even if the word itself is
// broken and yields nothing.
TEST(DecodeHeaderWord, MarkerAfterOtherTextKeepsTheTextAround)
{
    const Case cases[] = {
        {"To: =?GB2312?B?xOO6ww==?= <a@b>", "To: " + kNiHao + " <a@b>"},
        {"Re: =?gb2312?q?=C4=E3 =BA=C3?=", "Re: " + kNiHao},
        {"Re: =?GB2312?Q?abc", "Re: "},
        {"Fw: =?GB2312?B?xOO6ww==", "Fw: " + kNiHao},
        {"x =?ISO-8859-1?Q?caf=E9?= y", "x caf\xE9 y"},
        // The list order picks the form: the ISO marker wins although the
        // GB2312 word stands first.
        {"=?GB2312?B?QUJD?= =?ISO-8859-1?Q?d?=", "=?GB2312?B?QUJD?= d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderWord(c.in), c.out) << c.in;
}

// Incomplete groups still give bytes: "Q" has the value 16, shifted left by 2 that is 0x40. A
// single "=" inside a group counts as 0, so "QU=D" ends in 3.
TEST(DecodeBase64, StopsAtTheFirstPadding)
{
    const Case cases[] = {
        {"QUI=", "AB"}, {"QQ==", "A"}, {"QUJD", "ABC"}, {"", ""}, {"QUJDRA", "ABCD"}, {"QUJDREU", "ABCDE"},
        {"QQ==QUJD", "A"}, {"Q", std::string(1, '\x40')}, {"QU=D", "A@\x03"}, {"////", "\xFF\xFF\xFF"},
        {"!!!!", std::string(3, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeBase64(c.in), c.out) << c.in;
}

TEST(Base64Value, AlphabetAndOthers)
{
    EXPECT_EQ(Base64Value('A'), 0);
    EXPECT_EQ(Base64Value('Z'), 25);
    EXPECT_EQ(Base64Value('a'), 26);
    EXPECT_EQ(Base64Value('z'), 51);
    EXPECT_EQ(Base64Value('0'), 52);
    EXPECT_EQ(Base64Value('9'), 61);
    EXPECT_EQ(Base64Value('+'), 62);
    EXPECT_EQ(Base64Value('/'), 63);
    // Characters outside the alphabet return 0, the same as 'A', so a caller cannot tell them
    // apart by the value.
    for (char c : {'=', '?', '-', '_', ' ', '\0', '\xC4'})
        EXPECT_EQ(Base64Value(c), 0) << int(c);
}

} // namespace
