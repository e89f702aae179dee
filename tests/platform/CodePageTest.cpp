#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <vector>

using namespace plat;

TEST(CodePage, Utf8LiteralsBecomeGbkBytes)
{
    struct Row { const char* utf8; std::string gbk; } rows[] = {
        {"你好", "\xC4\xE3\xBA\xC3"},
        {"Re: 你好", "Re: \xC4\xE3\xBA\xC3"},
        {"垃圾邮件", "\xC0\xAC\xBB\xF8\xD3\xCA\xBC\xFE"},
        {"plain ASCII\r\n", "plain ASCII\r\n"},
        {"", ""},
        // Outside GBK, or no UTF-8 at all: one "?" per character, the rest kept.
        {"a\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x80", "a?b?"},
        {"a\xFF" "b\xE4\xBD", "a?b?"},
    };
    for (auto& r : rows)
        EXPECT_EQ(Gbk(r.utf8), r.gbk) << r.utf8;
}

// Each bad byte becomes one U+FFFD, and reading goes on at the very next byte. A lead byte without
// a valid second byte therefore does not take the blank or the 0x7F after it along.
TEST(CodePage, GbkToUtf8ToleratesCutAndInvalidBytes)
{
    const std::string ni = "\xE4\xBD\xA0", hao = "\xE5\xA5\xBD", bad = "\xEF\xBF\xBD";
    struct Row { std::string gbk, utf8; } rows[] = {
        {"\xC4\xE3\xBA\xC3", ni + hao},
        {"\xC4\xE3\xBA", ni + bad},            // cut after a lead byte
        {"\xC4", bad},
        {"\xC4 \xC4\xE3", bad + " " + ni},   // a stray lead byte keeps the blank after it
        {"\xC4\x7F", bad + "\x7F"},
        {"x\xFFz", "x" + bad + "z"},
        {"\x80", "\xE2\x82\xAC"},            // the euro sign, as code page 936 has it
        {"", ""},
    };
    for (auto& r : rows)
        EXPECT_EQ(GbkToUtf8(r.gbk), r.utf8);
}

TEST(CodePage, ConvertCharsetBetweenNamedCharsets)
{
    std::string out = "unchanged";
    ASSERT_TRUE(ConvertCharset("BIG5", "GBK", "\xA7\x41\xA6\x6E", out));
    EXPECT_EQ(out, "\xC4\xE3\xBA\xC3");
    ASSERT_TRUE(ConvertCharset("GBK", "UTF-8", "\xC4\xE3", out));
    EXPECT_EQ(out, "\xE4\xBD\xA0");
    out = "unchanged";
    EXPECT_FALSE(ConvertCharset("NO-SUCH-CHARSET", "GBK", "abc", out));
    // The "a" before the bad byte could be converted, yet nothing of it may reach the output: a
    // failed call leaves out as it was.
    EXPECT_FALSE(ConvertCharset("UTF-8", "GBK", "a\xFF" "b", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_STREQ(LocaleCharset(), "gb2312");
}

TEST(CodePage, CharsetToGbkMarksWhatItCannotHave)
{
    struct Row {
        const char* charset;
        std::string in, out;
    };
    const Row rows[] = {
        {"big5", "\xA7\x41\xA6\x6E", "\xC4\xE3\xBA\xC3"},
        {"utf8", "a\xFF" "b\xE4\xBD", "a?b?"},
        {"GB18030", "\x81\x30\x81\x30\xC4\xE3", "?\xC4\xE3"},   // U+0080 is no GBK character
        {"ISO-2022-JP", "\x1B$B$\"\x1B(B!", "\xA4\xA2!"},           // あ, a stateful charset
    };
    for (const Row& r : rows) {
        std::string out;
        ASSERT_TRUE(CharsetToGbk(r.charset, r.in, out)) << r.charset;
        EXPECT_TRUE(TextToGbk(r.charset, r.in, out)) << r.charset;
        EXPECT_EQ(out, r.out) << r.charset;
        EXPECT_TRUE(KnownCharset(r.charset)) << r.charset;
    }
    for (const char* unknown : {"NO-SUCH-CHARSET", "UTF-8//TRANSLIT", "", "UTF 8"}) {
        std::string out = "unchanged";
        EXPECT_FALSE(CharsetToGbk(unknown, "abc", out)) << unknown;
        EXPECT_EQ(out, "unchanged");
        EXPECT_FALSE(KnownCharset(unknown)) << unknown;
        EXPECT_FALSE(TextToGbk(unknown, "abc", out)) << unknown;
    }
    // GBK under its names, and ASCII, stand as they are: a GB2312 label on
    // GBK-only characters loses nothing, and bytes a strict decoder refuses stay.
    for (const char* own : {"GBK", "gb2312", "X-GBK", "cp936", "EUC-CN", "us-ascii"}) {
        std::string out;
        EXPECT_TRUE(TakenAsGbk(own)) << own;
        EXPECT_TRUE(TextToGbk(own, "\x88\x40\xFF", out)) << own;
        EXPECT_EQ(out, "\x88\x40\xFF") << own;
    }
    for (const char* other : {"UTF-8", "GB18030", "BIG5", "", "GBKX"})
        EXPECT_FALSE(TakenAsGbk(other)) << other;
}

// A text that names many charsets in turn opens each converter once: a
// closed one costs far more to open again than a word costs to decode.
TEST(CodePage, EachCharsetIsOpenedOncePerThread)
{
    const char* const names[] = {"ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
                                 "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-9",   "ISO-8859-10",
                                 "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "WINDOWS-1250", "WINDOWS-1251",
                                 "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255", "WINDOWS-1256",
                                 "KOI8-R"};
    std::thread([&] {
        const std::size_t before = ConvertersOpenedOnThisThread();
        for (int round = 0; round < 5; ++round)
            for (const char* name : names) {
                std::string out;
                EXPECT_TRUE(CharsetToGbk(name, "abc", out)) << name;
                EXPECT_EQ(out, "abc");
            }
        EXPECT_EQ(ConvertersOpenedOnThisThread() - before, std::size(names));
    }).join();
}

TEST(CodePage, ConvertsInSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // One counter for each thread, so no lock is needed. They are checked only after all threads
    // have been joined.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                if (Gbk("你好") != "\xC4\xE3\xBA\xC3" || GbkToUtf8("\xC4\xE3\xBA") != "\xE4\xBD\xA0\xEF\xBF\xBD")
                    ++failures[t];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}
