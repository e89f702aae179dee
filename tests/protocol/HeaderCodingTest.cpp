// Encoded words, mail dates and the small text routines of the header layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "protocol/IdCoderHeader.h"
#include "protocol/IdException.h"
#include "protocol/IdGlobal.h"
#include "protocol/IdHeaderList.h"
#include "tests/protocol/ZoneClock.h"

namespace {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return plat::EncodeDate(y, mo, d) + plat::EncodeTime(h, mi, s, 0);
}

const double kMs = 1.0 / 86400000.0;

// ---- dates --------------------------------------------------------------------

struct DateCase {
    const char* text;
    int zoneMinutes;   // local zone of the system
    TDateTime expected;
};

TEST(MailDate, ConvertsToLocalTimeInEachZone)
{
    const TDateTime h = 1.0 / 24;
    const DateCase cases[] = {
        {"Tue, 15 Dec 2026 09:03:54 +0800", 480, At(2026, 12, 15, 9, 3, 54)},
        {"Tue, 15 Dec 2026 09:03:54 +0800", 0, At(2026, 12, 15, 1, 3, 54)},
        {"Tue, 15 Dec 2026 09:03:54 +0800", -300, At(2026, 12, 14, 20, 3, 54)},
        {"15-Dec-2026 09:03:54 -0500", 0, At(2026, 12, 15, 14, 3, 54)},
        {"15-Dec-2026 09:03:54 -0500", 480, At(2026, 12, 15, 22, 3, 54)},
        // Without a blank the blank stays the delimiter, so the form does not read.
        {"15-Dec-2026", 0, 0},
        {"Dec 15 2026", 0, At(2026, 12, 15)},
        {"Mon Dec 15 09:03:54 2026", 0, At(2026, 12, 15, 9, 3, 54)},
        {"Mon Dec 15 09:03:54 2026", -300, At(2026, 12, 15, 4, 3, 54)},
        {"15 Dec 79 10:00:00 +0000", 0, At(2079, 12, 15, 10)},
        {"15 Dec 80 10:00:00 +0000", 0, At(1980, 12, 15, 10)},
        {"15 Dec 99 10:00:00 +0000", 0, At(1999, 12, 15, 10)},
        {"15 Dec 100 10:00:00 +0000", 0, At(100, 12, 15, 10)},
        {"  Wed,   16 Dec 2026 23:59:59 +0130  ", 0, At(2026, 12, 16, 22, 29, 59)},
        // Zone names and short offsets count as UTC.
        {"15 Dec 2026 09:00:00 GMT", 480, At(2026, 12, 15, 17)},
        {"15 Dec 2026 09:00:00 UT", 0, At(2026, 12, 15, 9)},
        {"15 Dec 2026 09:00:00 EST", 0, At(2026, 12, 15, 9)},
        {"15 Dec 2026 09:00:00 +8", 0, At(2026, 12, 15, 9)},
        {"15 Dec 2026 09:00:00 +0800 (CST)", 0, At(2026, 12, 15, 1)},
        // Nothing readable: the local offset alone, a time on 30 Dec 1899.
        {"", 480, 8 * h},
        {"", -300, -5 * h},
        {"yesterday", 0, 0},
        {"15 December 2026 09:00:00 +0800", 480, 8 * h},
        // An invalid hour loses the date but the zone still counts.
        {"Tue, 15 Dec 2026 25:00:00 +0800", 480, 0},
        {"Tue, 15 Dec 2026 25:00:00 +0800", 0, -8 * h},
        {"31 Feb 2026 10:00:00 +0000", 0, 0},
    };
    for (const auto& c : cases) {
        ZoneClock zone(c.zoneMinutes);
        EXPECT_NEAR(MailDateToLocal(c.text), c.expected, kMs) << c.text << " at " << c.zoneMinutes;
    }
}

TEST(MailDate, LeavesTheZoneInTheRest)
{
    std::string text = "Tue, 15 Dec 2026 09:03:54 +0800 (CST)";
    EXPECT_NEAR(ParseMailDate(text), At(2026, 12, 15, 9, 3, 54), kMs);
    EXPECT_EQ(text, "+0800 (CST)");

    std::string bad = "Tue, 15 Dec 2026 25:00:00 +0800";
    EXPECT_EQ(ParseMailDate(bad), 0);
    EXPECT_EQ(bad, "+0800");
}

TEST(MailDate, ZoneOffsets)
{
    const TDateTime m = 1.0 / 1440;
    EXPECT_NEAR(ParseZoneOffset("+0800"), 480 * m, kMs);
    EXPECT_NEAR(ParseZoneOffset(" -0530 "), -330 * m, kMs);
    EXPECT_EQ(ParseZoneOffset("+2400"), 0);
    EXPECT_EQ(ParseZoneOffset("+0860"), 0);
    EXPECT_EQ(ParseZoneOffset("+08x0"), 0);
    EXPECT_EQ(ParseZoneOffset("GMT"), 0);
    EXPECT_EQ(ParseZoneOffset(""), 0);

    EXPECT_EQ(FormatZoneOffset(480 * m), "+0800");
    EXPECT_EQ(FormatZoneOffset(-300 * m), "-0500");
    EXPECT_EQ(FormatZoneOffset(0), "+0000");
    EXPECT_EQ(FormatZoneOffset(330 * m), "+0530");
}

TEST(MailDate, FormatsWithTheLocalZone)
{
    {
        ZoneClock zone(-300);
        EXPECT_EQ(FormatMailDate(At(2026, 12, 5, 9, 3, 4)), "Sat, 5 Dec 2026 09:03:04 -0500");
    }
    {
        ZoneClock zone(480);
        EXPECT_EQ(FormatMailDate(At(2026, 12, 15, 9, 3, 54)), "Tue, 15 Dec 2026 09:03:54 +0800");
        // Written and read back in the same zone, a date stays the same.
        std::string text = FormatMailDate(At(2027, 1, 1, 0, 0, 1));
        EXPECT_NEAR(MailDateToLocal(text), At(2027, 1, 1, 0, 0, 1), kMs);
    }
    {
        ZoneClock zone(0);
        EXPECT_EQ(FormatMailDate(At(2026, 2, 28, 23, 59, 59)), "Sat, 28 Feb 2026 23:59:59 +0000");
    }
}

TEST(MailDate, UnknownZoneRaises)
{
    plat::SetClock(plat::Clock{[] { return std::int64_t{0}; },
                               [](std::int64_t) -> int { throw std::runtime_error("no zone"); }});
    try {
        LocalUtcOffset();
        ADD_FAILURE() << "no exception";
    } catch (const EIdFailedToRetreiveTimeZoneInfo& e) {
        EXPECT_STREQ(e.what(), "Failed attempting to retrieve time zone information.");
    }
    EXPECT_THROW(MailDateToLocal("15 Dec 2026"), EIdFailedToRetreiveTimeZoneInfo);
    plat::ResetClock();
}

// ---- encoded words ------------------------------------------------------------

struct DecodeCase {
    std::string input;
    std::string expected;
};

TEST(EncodedWords, Decodes)
{
    using plat::Gbk;
    const DecodeCase cases[] = {
        // ISO and WINDOWS words become the GBK text of what was written.
        {"=?iso-8859-1?q?caf=E9_au_lait?=", Gbk("café au lait")},
        {"=?ISO-8859-1?Q?Caf=E9_d=E9j=E0_vu?=", Gbk("Café déjà vu")},
        {"=?windows-1252?B?Q2Fm6Q==?=", Gbk("Café")},
        {"=?windows-1252?B?Q2Fm6Q?=", Gbk("Café")},   // no padding
        {"=?windows-1251?B?z/Do4uXyIOzo8A==?=", Gbk("Привет мир")},
        {"=?ISO-2022-JP?B?GyRCRnxLXDhsJE43b0w+GyhC?=", Gbk("日本語の件名")},
        {"=?ISO-2022-JP?B?GyRCJCIbKEI=?=", Gbk("あ")},
        {"=?ISO-8859-2?Q?Z=FCrich?=", Gbk("Zürich")},
        {"Re: =?ISO-8859-1?Q?Gr=FC=DFe?= aus Wien", Gbk("Re: Grü?e aus Wien")},   // GBK has no ß
        {"=?windows-1252?Q?=80?=", Gbk("€")},
        // Adjacent words are one text: the white space between them goes,
        // also across a folded line; the text around them stays.
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
        {"=?windows-1252?Q?Get_your_FR?=\r\n =?windows-1252?Q?EE_MONEY_today_=80?=", Gbk("Get your FREE MONEY today €")},
        {"=?ISO-8859-1?Q?a?= x =?ISO-8859-1?Q?b?=", "a x b"},
        {"=?ISO-8859-1?Q?a=ZZb=E9?= =?ISO-8859-1?Q?c?=", Gbk("a=ZZbéc")},
        // Other charsets' words stay for the engine's decoder, and so do words
        // of a charset iconv does not know.
        {"=?GB2312?B?xOO6ww==?=", "=?GB2312?B?xOO6ww==?="},
        {"=?UTF-8?Q?x?=", "=?UTF-8?Q?x?="},
        {"=?ISO-8859-1?Q?a?= =?UTF-8?Q?b?=", "a =?UTF-8?Q?b?="},
        {"=?ISO-NO-SUCH?Q?a?=", "=?ISO-NO-SUCH?Q?a?="},
        {"=?WINDOWS-1252?Q?abc", "=?WINDOWS-1252?Q?abc"},
        {"=?WINDOWS-1252?Q?abc =?ISO-8859-1?Q?x?=", "=?WINDOWS-1252?Q?abc x"},
        {"=?ISO-8859-1?Q?" "?=", ""},
        {"=?ISO-8859-1?Q?=?=", "="},   // a lone "=" near the end is copied
        {"plain text", "plain text"},
        // A broken escape stays as written and decoding goes on.
        {"=?ISO-8859-1?Q?a=ZZ?=", "a=ZZ"},
        // Line breaks and NULs become blanks, never a header line of their own.
        {"=?ISO-8859-1?Q?one=0D=0ABcc:_x@evil?=", "one  Bcc: x@evil"},
        {"=?ISO-8859-1?Q?a=00b?=", "a b"},
        {"=?ISO-8859-1?B?YQ0KYg==?=", "a  b"},
        {std::string("x\0y", 3), "x y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeEncodedWords(c.input), c.expected) << c.input;
}

TEST(EncodedWords, JisConversionRoundTrips)
{
    // Hiragana A (Shift-JIS 82 A0) and a kanji (88 9F) inside ASCII.
    const std::string sjis = "a\x82\xA0\x88\x9F" "b";
    const std::string jis = ShiftJisToJis(sjis);
    EXPECT_EQ(jis, "a\x1B$B\x24\x22\x30\x21\x1B(Bb");
    EXPECT_EQ(JisToShiftJis(jis), sjis);

    // Half-width katakana become full-width; the sound marks join their kana.
    EXPECT_EQ(ShiftJisToJis("\xB6\xDE"), "\x1B$B\x25\x2C\x1B(B");       // ga
    EXPECT_EQ(ShiftJisToJis("\xCA\xDF"), "\x1B$B\x25\x51\x1B(B");       // pa
    EXPECT_EQ(ShiftJisToJis("\xB1\xDF"), "\x1B$B\x25\x22\x21\x2C\x1B(B"); // a + mark
    EXPECT_EQ(ShiftJisToJis("\xA1\xB0"), "\x1B$B\x21\x23\x21\x3C\x1B(B");
    // Bytes without a JIS code go; a lead byte at the end goes.
    EXPECT_EQ(ShiftJisToJis("a\x80\xA0\xFDz\xF0\x40" "b\x88"), "azb");
    // An ESC too near the end and half a pair are dropped.
    EXPECT_EQ(JisToShiftJis("x\x1B$"), "x$");
    EXPECT_EQ(JisToShiftJis("\x1B$B\x24"), "");
}

// Decodes the base64 words of an encoder's output to check their limits.
std::vector<std::string> WordsOf(const std::string& encoded, const std::string& start)
{
    std::vector<std::string> words;
    std::size_t p = 0;
    while ((p = encoded.find(start, p)) != std::string::npos) {
        std::size_t e = encoded.find("?=", p + start.size());
        words.push_back(encoded.substr(p, e + 2 - p));
        p = e + 2;
    }
    return words;
}

TEST(EncodedWords, EncodesOnlyWhatNeedsIt)
{
    const TByteSet none;
    EXPECT_EQ(EncodeWordsIfNeeded(plat::Gbk("Re: 你好"), none, 'B', "GB2312", TTransfer::bit8),
              "Re: =?GB2312?B?xOO6ww==?=");
    EXPECT_EQ(EncodeWordsIfNeeded("Plain words, nothing else", none, 'B', "GB2312", TTransfer::bit8),
              "Plain words, nothing else");
    EXPECT_EQ(EncodeWordsIfNeeded("Caf\xE9 Cr\xE8me", none, 'Q', "ISO-8859-1", TTransfer::bit8),
              "=?ISO-8859-1?Q?Caf=E9_Cr=E8me?=");
    // The blanks between encoded words belong to the run; those before a plain
    // word are written plainly.
    EXPECT_EQ(EncodeWordsIfNeeded("a \xE9 \xE8 b ", none, 'Q', "ISO-8859-1", TTransfer::bit8),
              "a =?ISO-8859-1?Q?=E9_=E8?= b ");
    EXPECT_EQ(EncodeWordsIfNeeded("x=1? y", none, 'Q', "ISO-8859-1", TTransfer::bit8), "x=1? y");
    EXPECT_EQ(EncodeWordsIfNeeded("\xE9=?_", none, 'Q', "ISO-8859-1", TTransfer::bit8),
              "=?ISO-8859-1?Q?=E9=3D=3F=5F?=");
    // Extra specials force a word into encoding.
    EXPECT_EQ(EncodeWordsIfNeeded("a,b", MailboxSpecials(), 'Q', "ISO-8859-1", TTransfer::bit8),
              "=?ISO-8859-1?Q?a=2Cb?=");
    // The Japanese transfer converts before encoding.
    EXPECT_EQ(EncodeWordsIfNeeded("\x82\xA0", none, 'B', "ISO-2022-JP", TTransfer::iso2022jp),
              "=?ISO-2022-JP?B?GyRCJCIbKEI=?=");
}

TEST(EncodedWords, LongRunsSplitAtWholeCharacters)
{
    const TByteSet none;
    // 30 Chinese characters: 60 bytes do not fit one word of 75 characters.
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += plat::Gbk("中");
    for (char letter : {'B', 'Q'}) {
        std::string out = EncodeWordsIfNeeded(text, none, letter, "GB2312", TTransfer::bit8);
        const std::string start = std::string("=?GB2312?") + letter + "?";
        auto words = WordsOf(out, start);
        ASSERT_GE(words.size(), 2u) << out;
        std::string joined;
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_LE(words[i].size(), 75u) << words[i];
            std::string one = DecodeWordsToGbk(words[i], TWordScope::Every);   // GB2312 bytes as they stand
            EXPECT_EQ(one.size() % 2, 0u) << "word " << i << " ends inside a character";
            joined += one;
        }
        EXPECT_EQ(joined, text);
        EXPECT_NE(out.find("?=\r\n\t=?"), std::string::npos);
    }
    // Where the cut falls between characters the words stay full: 42 bytes.
    std::string high(90, '\xE9');
    auto words = WordsOf(EncodeWordsIfNeeded(high, none, 'B', "ISO-8859-1", TTransfer::bit8), "=?ISO-8859-1?B?");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].size(), 15u + 56u + 2u);
    EXPECT_EQ(words[2].size(), 15u + 8u + 2u);
}

TEST(HeaderCharset, FollowsTheLocale)
{
    THeaderCharset cs = DefaultHeaderCharset();
    EXPECT_EQ(LocaleCharsetCode(), 0);
    EXPECT_EQ(cs.CharSet, "GB2312");
    EXPECT_EQ(cs.HeaderEncoding, 'B');
    EXPECT_EQ(cs.TransferHeader, TTransfer::bit8);
    EXPECT_EQ(HeaderCharsetForCode(1).CharSet, "Big5");
    EXPECT_EQ(HeaderCharsetForCode(2).TransferHeader, TTransfer::iso2022jp);
    EXPECT_EQ(HeaderCharsetForCode(3).CharSet, "EUC-KR");
    EXPECT_EQ(HeaderCharsetForCode(4).CharSet, "ISO-8859-1");
    EXPECT_EQ(HeaderCharsetForCode(4).HeaderEncoding, 'Q');
}

// ---- text routines ---------------------------------------------------------------

TEST(TextRoutines, SearchSkipsSecondBytes)
{
    // 0x81 0x40 and 0x95 0x5C are GBK characters whose second byte is "@"
    // and "\".
    EXPECT_EQ(TextPos("@", "\x81\x40"), 0u);
    EXPECT_EQ(TextPos("\\", "\x95\x5C\\"), 3u);
    EXPECT_EQ(TextPos("@", "a\x81\x40@"), 4u);
    EXPECT_EQ(BytePos("@", "\x81\x40"), 2u);
    EXPECT_EQ(TextPos("b", std::string("a\0b", 3)), 0u);   // the text ends at NUL
    EXPECT_EQ(TextPos("", "abc"), 0u);
}

TEST(TextRoutines, AHighByteBeforeANonTrailByteIsOneCharacter)
{
    // 0xE9 is a GBK lead byte, but a quote, a blank, a comma, a colon, 0x7F
    // and 0xFF can never be its second byte.
    struct Case {
        const char* sub;
        std::string text;
        std::size_t pos;
    };
    const Case cases[] = {
        {"\"", "Jos\xE9\"", 5},   {"<", "Jos\xE9<j@x>", 5}, {",", "\xE9,", 2},     {":", "X\xE9: a", 3},
        {"\x7F", "\xE9\x7F", 2},  {"\xFF", "\xE9\xFF", 2},  {"@", "\xE9\x40@", 3}, {"a", "\xE9" "a", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextPos(c.sub, c.text), c.pos) << c.text;

    std::string s = "Jos\xE9;rest";
    EXPECT_EQ(SplitOff(s, ";", true), "Jos\xE9");
    EXPECT_EQ(s, "rest");
    EXPECT_EQ(CommaText({"a\xE9,b", "c"}), "\"a\xE9,b\",c");

    // Folding: the blank after a high byte is a break, and a quote after one
    // closes the quoted string.
    EXPECT_EQ(WrapHeaderText("Sender: abcd\xE9 efgh", "\r\n ", "\t ,", 14), "Sender: abcd\xE9 \r\n efgh");
    EXPECT_EQ(WrapHeaderText("Sender: \"ab\xE9\" cd efgh", "\r\n ", "\t ,", 18),
              "Sender: \"ab\xE9\" cd \r\n efgh");
}

TEST(TextRoutines, SplitOffAndLists)
{
    std::string s = "a;b";
    EXPECT_EQ(SplitOff(s, ";", true), "a");
    EXPECT_EQ(s, "b");
    s = "ab";
    EXPECT_EQ(SplitOff(s, ";", true), "ab");
    EXPECT_EQ(s, "");
    s = "a;b";
    EXPECT_EQ(SplitOff(s, ";", false), "a");
    EXPECT_EQ(s, "a;b");

    EXPECT_EQ(IndexInList("b", {"a", "b", "b"}), 1);
    EXPECT_EQ(IndexInList("B", {"a", "b"}), -1);

    std::vector<std::string> items{"old"};
    SplitCommaList(" comp.lang.c , ,alt.test,\"a,b\" x,\"c\",d\"e,f\"", items);
    EXPECT_EQ(items, (std::vector<std::string>{"comp.lang.c", "alt.test", "\"a,b\" x", "\"c\"", "d\"e,f\""}));
    SplitCommaList("", items);
    EXPECT_TRUE(items.empty());

    EXPECT_EQ(CommaText({"a", "b c", "d,e", "f\"g"}), "a,\"b c\",\"d,e\",\"f\"\"g\"");
    EXPECT_EQ(CommaText({""}), "\"\"");
    EXPECT_EQ(CommaText({}), "");
}

TEST(TextRoutines, TempFiles)
{
    EXPECT_EQ(WithTrailingDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(WithTrailingDelimiter("/tmp/"), "/tmp/");
    const std::string folder = TempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    std::string a = NewTempFile();
    std::string b = NewTempFile();
    EXPECT_NE(a, b);
    for (const std::string& path : {a, b}) {
        EXPECT_TRUE(plat::FileExists(path)) << path;
        std::string name = path.substr(folder.size());
        EXPECT_EQ(name.substr(0, 3), "Wdk") << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
        std::string bytes = "x";
        EXPECT_TRUE(plat::ReadWholeFile(path, bytes));
        EXPECT_TRUE(bytes.empty());
        plat::DeleteFileAt(path);
    }
}

} // namespace
