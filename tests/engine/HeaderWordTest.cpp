#include <gtest/gtest.h>

#include "engine/WinReg.h"
#include "platform/CodePage.h"

namespace {

const std::string kNiHao = "\xC4\xE3\xBA\xC3"; // 你好 in GBK

struct Case {
    std::string in;
    std::string out;
};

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
        {"=?ISO-8859-1?Q?caf=E9_au_lait?=", plat::Gbk("café au lait")},
        {"=?iso-8859-1?q?caf=E9?=", plat::Gbk("café")},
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
        {"=?GB2312?Q?a=", std::string()},         // no "?="
        {"=?GB2312?Q?a=?=", "a "},              // "=" at the very end gives 0, a blank
        {"=?GB2312?Q?=4G?=", "\x44"},             // a non-digit repeats the digit before
        {"=?NO-SUCH-CHARSET?B?5L2g5aW9?=", "=?NO-SUCH-CHARSET?B?5L2g5aW9?="},
        {"=?UTF-8?B?5L2g5aW9", "=?UTF-8?B?5L2g5aW9"},  // only the own forms do without "?="
        {"=?UTF-8?X?abc?= =??B?QQ==?= =?a b?B?QQ==?=", "=?UTF-8?X?abc?= =??B?QQ==?= =?a b?B?QQ==?="},
        // A charset name cannot ask iconv for options.
        {"=?UTF-8//TRANSLIT?B?5L2g?=", "=?UTF-8//TRANSLIT?B?5L2g?="},
        {" Hello ", "Hello"},
        {"    ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderWord(c.in), c.out) << c.in;
}

TEST(DecodeHeaderWord, MarkerAfterOtherTextKeepsTheTextAround)
{
    const Case cases[] = {
        {"To: =?GB2312?B?xOO6ww==?= <a@b>", "To: " + kNiHao + " <a@b>"},
        {"Re: =?gb2312?q?=C4=E3 =BA=C3?=", "Re: " + kNiHao},
        {"Re: =?GB2312?Q?abc", "Re: "},
        {"Fw: =?GB2312?B?xOO6ww==", "Fw: " + kNiHao},
        {"x =?ISO-8859-1?Q?caf=E9?= y", plat::Gbk("x café y")},
        {"=?GB2312?B?QUJD?= =?ISO-8859-1?Q?d?=", "ABCd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderWord(c.in), c.out) << c.in;
}

// Real senders and subjects: an encoded display name before its address,
// several words in one text, and the charsets of today's mail.
TEST(DecodeHeaderWord, EveryWordOfTheTextInAnyCharset)
{
    const std::string zhangSan = "\xD5\xC5\xC8\xFD";   // 张三
    const std::string huiYi = "\xBB\xE1\xD2\xE9";      // 会议
    const Case cases[] = {
        {"=?GB2312?B?1cXI/Q==?= <s7@sender7.example.com>", zhangSan + " <s7@sender7.example.com>"},
        {"\"=?gb2312?b?1cXI/Q==?=\" <s7@x>", "\"" + zhangSan + "\" <s7@x>"},
        {"Re: =?GB2312?B?u+HS6Q==?= " + huiYi + " 2", "Re: " + huiYi + " " + huiYi + " 2"},
        {"=?GB2312?Q?abc?= def", "abc def"},
        // Blanks between encoded words go; blanks next to plain text stay.
        {"=?GB2312?B?xOO6ww==?= =?GB2312?B?xOO6ww==?=", kNiHao + kNiHao},
        {"=?GB2312?B?xOO6ww==?=\t =?UTF-8?B?5L2g5aW9?= x =?UTF-8?B?5L2g5aW9?=", kNiHao + kNiHao + " x " + kNiHao},
        {"=?NO-SUCH?B?QQ==?= =?UTF-8?B?QQ==?=", "=?NO-SUCH?B?QQ==?= A"},
        // UTF-8, GBK and GB18030 in B and Q, markers in any letter case.
        {"=?UTF-8?B?5L2g5aW9?=", kNiHao},
        {"=?utf-8?b?5L2g5aW9?=", kNiHao},
        {"=?UTF-8?Q?=E4=BD=A0=e5=a5=bd?=", kNiHao},
        {"=?utf-8?q?caf=C3=A9_au_lait?=", "caf\xA8\xA6 au lait"},   // é in GBK; "_" is a blank here
        {"=?GBK?B?xOO6ww==?=", kNiHao},
        {"=?gb18030?B?u+HS6Q==?=", huiYi},
        {"=?UTF-8*zh?B?5L2g5aW9?=", kNiHao},
        {"=?ISO-8859-1?B?Q2Fm6Q==?=", "Caf\xA8\xA6"},
        // A character cut between two words of one charset still decodes.
        {"=?UTF-8?B?5L2g5Q==?= =?UTF-8?B?pb0=?=", kNiHao},
        // What GBK lacks, or what the charset does not allow, is "?".
        {"=?UTF-8?B?5L2g8J+YgA==?=", "\xC4\xE3?"},
        {"=?UTF-8?Q?a=FFb?=", "a?b"},
        {"=?UTF-8?Q?a=ZZ?=", "a=ZZ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHeaderWord(c.in), c.out) << c.in;
}

// "_" is a blank in every Q word, so the charset label does not change the
// text; a CR, LF or NUL that a word decodes to is a blank in every form, so
// that a subject never writes a line of its own into the report.
TEST(DecodeHeaderWord, UnderscoresAndLineBreaksWhateverTheLabel)
{
    const std::string quote = plat::Gbk("Re: 报价单");
    const Case cases[] = {
        {"=?GB2312?Q?Re:_=B1=A8=BC=DB=B5=A5?=", quote},
        {"=?gb2312?q?Re:_=B1=A8=BC=DB=B5=A5?=", quote},
        {"=?GBK?Q?Re:_=B1=A8=BC=DB=B5=A5?=", quote},
        {"=?UTF-8?Q?Re:_=E6=8A=A5=E4=BB=B7=E5=8D=95?=", quote},
        {"=?ISO-8859-1?Q?a_b?=", "a b"},
        {"=?UTF-8?Q?Cheap_pills=0D=0A=E5=8F=AF=E4=BF=A1:_x?=", plat::Gbk("Cheap pills  可信: x")},
        {"=?UTF-8?B?YQ0KYgBj?=", "a  b c"},
        {"=?GB2312?B?YQ0KYgBj?=", "a  b c"},
        {"=?GB2312?Q?a=0Db=0A?=", "a b "},
        {"=?ISO-8859-1?Q?a=0A?= =?WINDOWS-1252?Q?=0Db?=", "a  b"},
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
