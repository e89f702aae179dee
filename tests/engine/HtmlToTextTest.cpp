// The HTML line stripper and the plain-text copy of a body file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/http.h"
#include "tests/engine/EngineDataScratch.h"
#include "tests/engine/HtmlStripReference.h"

namespace {

// One call of the stripper: the line and the block flag as they go in, then both as they must come
// out.
struct StripCase {
    std::string in;
    bool inBlock;
    std::string out;
    bool inBlockAfter;
};

TEST(StripHtmlLineTest, Cases)
{
    const StripCase cases[] = {
        {"<P>word<BR>second", false, "\r\nword\r\nsecond", false},
        {"<p class=x>a<br/>b", false, "ab", false},   // only the exact forms break the line
        {"a<style>x{}</style>b", false, "ab", false},
        {"a<STYLE type=text/css>x</Style>b<style>y</style>c", false, "abc", false},
        {"text<style>", false, "", true},              // text before an unclosed block is lost too
        {"more</STYLE>after", true, "after", false},
        {"still inside", true, "", true},
        {"in</script>out", true, "out", false},        // either end tag ends either block
        {"a<script>x</script>b<script>", false, "", true},
        {"x</style>y<style>z", false, "xyz", false},   // end before start: tags only
        {"<a href=\"x\"", false, "", false},           // a tag that goes on in the next line
        {"href=x>text", false, "text", false},         // the end of a tag of an earlier line
        {"a>b<i>c>d", false, "d", false},
        {"<b>bold</b> and <i>it", false, "bold and it", false},
        {"1 &gt; 2", false, "1 > 2", false},
        {"a&nbsp;b&NBSPc", false, "a b c", false},
        {"<b>&lt;info&gt;</b>", false, "<info>", false}, // references are read after the tags go
        {"<sty<style>x</style>le>", false, "", true},   // a start tag made by a removal
        {"", false, "", false},
    };
    for (const auto& c : cases) {
        std::string line = c.in;
        bool inBlock = c.inBlock;
        StripHtmlLine(line, inBlock);
        EXPECT_EQ(line, c.out) << ::testing::PrintToString(c.in);
        EXPECT_EQ(inBlock, c.inBlockAfter) << ::testing::PrintToString(c.in);
    }
}

TEST(DecodeHtmlEntitiesTest, Cases)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;info&gt; &quot;q&quot; &apos;a&apos;", "<info> \"q\" 'a'"},
        {"&AMP;&Lt;&GT", "&<>"},                         // letter case and the old forms without ";"
        {"&amp;lt; &&gtgt;", "&lt; &>gt;"},             // what a reference gives is not read again
        {"&apos &amp x &copy; AT&T &", "&apos & x &copy; AT&T &"},   // others stay
        {"a&nbsp;b&nbspc", "a b c"},
        {"&#65;&#x42;&#X43&#0068;", "ABCD"},
        {"a&#160;b&#xA0;c", "a b c"},                    // GBK has no no-break space
        {"&#20320;&#x597D;", "\xC4\xE3\xBA\xC3"},        // 你好 in GBK
        {"&#x1F600; &#0; &#xD800; &#1114112; &#99999999999999999999;", "? ? ? ? ?"},
        {"&#150;&#x93;", "\xA8\x43\xA1\xB0"},            // the web's reading of 128 to 159: – “
        {"&#; &#x; &#a;", "&#; &#x; &#a;"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string line = in;
        DecodeHtmlEntities(line);
        EXPECT_EQ(line, out) << ::testing::PrintToString(in);
    }
}

// Lines built from the pieces the stripper looks for, in random order; the
// one-pass stripper must agree with the step-by-step one on every line.
TEST(StripHtmlLineTest, AgreesWithTheStepByStepStripper)
{
    // Besides whole tags the list holds halves such as "</sty" and "le>", or "&" and "gt", so that
    // a tag or entity can also arise where two pieces meet or where a removal brings them
    // together.
    const char* pieces[] = {"<",      ">",      "<p>",    "<BR>",   "<style", "</style>", "<script", "</SCRIPT>",
                            "</sty",  "le>",    "<sty",   "&",      "gt",     "&gt",      "&lt;",    "&quot",
                            "&nbsp",  ";",      "a",      " ",      "\xc4\xe3", "scr",    "ipt>",    "/"};
    // The fixed seed makes a run repeatable with the same standard library, so a failing line
    // turns up again at the same i.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 14);
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        for (int n = length(rng); n > 0; --n)
            line += pieces[pick(rng)];
        // Every third line starts inside a block, which also covers the search for an end tag
        // without a start tag before it.
        bool startInBlock = (i % 3) == 0;
        std::string a = line, b = line;
        bool ba = startInBlock, bb = startInBlock;
        StripHtmlLine(a, ba);
        htmlref::Strip(b, bb);
        // An assertion, not an expectation: the test stops at the first line that differs and
        // prints it, instead of reporting thousands of followers.
        ASSERT_EQ(a, b) << ::testing::PrintToString(line) << " in block " << startInBlock;
        ASSERT_EQ(ba, bb) << ::testing::PrintToString(line);
    }
}

class HtmlFileToTextTest : public ::testing::Test {
protected:
    EngineDataScratch dir;
};

TEST_F(HtmlFileToTextTest, ExtensionlessBodyGetsItsCopyBesideIt)
{
    std::string body = dir.Path("_a1@example_com_");
    EngineDataScratch::Write(body, "\r\n\r\n<html><body>\r\nfirst\r\n\r\n\r\n\r\nsecond<br>third\r\n"
                                   "<style>\r\nhidden\r\n</style>shown\n  \t\nlast");
    HtmlFileToText(body, false);
    // Blank lines at the start are dropped and later runs shrink to one. The style line and the
    // hidden line come out empty and count as such a run, so one blank line stands between "third"
    // and "shown". The line of blanks and a tab counts as empty too, bare LF ends become CR LF,
    // and the unended last line gets an end.
    EXPECT_EQ(EngineDataScratch::Read(body + ".txt"), "first\r\n\r\nsecond\r\nthird\r\n\r\nshown\r\n\r\nlast\r\n");
    EXPECT_TRUE(EngineDataScratch::Exists(body));
}

TEST_F(HtmlFileToTextTest, AnUnclosedBlockEmptiesTheRestOfTheFile)
{
    std::string body = dir.Path("body");
    EngineDataScratch::Write(body, "a\r\n<script>\r\nb\r\nc\r\n");
    HtmlFileToText(body, false);
    // The script line and the lines after it all come out empty and shrink to the one blank line
    // at the end.
    EXPECT_EQ(EngineDataScratch::Read(body + ".txt"), "a\r\n\r\n");
}

TEST_F(HtmlFileToTextTest, WebPagesOnly)
{
    std::string body = dir.Path("body");
    EngineDataScratch::Write(body, "x");
    HtmlFileToText(body, true);   // no web-page extension: not converted
    EXPECT_FALSE(EngineDataScratch::Exists(body + ".txt"));
    EXPECT_TRUE(EngineDataScratch::Exists(body));

    // The extension matches in upper case as well, and ".txt" takes its place instead of being
    // added behind it.
    std::string page = dir.Path("page.HTM");
    EngineDataScratch::Write(page, "<b>x</b>");
    HtmlFileToText(page, true);
    EXPECT_EQ(EngineDataScratch::Read(dir.Path("page.txt")), "x\r\n");
    EXPECT_FALSE(EngineDataScratch::Exists(page));   // the source goes
}

TEST_F(HtmlFileToTextTest, TheExtensionComesFromTheFileName)
{
    // The only dot in this part of the path belongs to the folder. Looking for the last dot in the
    // whole path would cut there and write "tmp.txt", which the last check on this body rules out.
    std::filesystem::create_directory(dir.Path("tmp.d"));
    std::string body = dir.Path("tmp.d/body");
    EngineDataScratch::Write(body, "x");
    HtmlFileToText(body, false);
    EXPECT_EQ(EngineDataScratch::Read(body + ".txt"), "x\r\n");
    EXPECT_FALSE(EngineDataScratch::Exists(dir.Path("tmp.txt")));

    std::string named = dir.Path("mail.eml");
    EngineDataScratch::Write(named, "y");
    HtmlFileToText(named, false);
    EXPECT_EQ(EngineDataScratch::Read(dir.Path("mail.txt")), "y\r\n");
}

TEST_F(HtmlFileToTextTest, RefusesToWriteOverItsSourceAndFailsQuietly)
{
    // The copy of "note.txt" would be named "note.txt" as well, so converting it would destroy the
    // source. The tags still being there shows that nothing was written.
    std::string text = dir.Path("note.txt");
    EngineDataScratch::Write(text, "<b>keep</b>");
    HtmlFileToText(text, false);
    EXPECT_EQ(EngineDataScratch::Read(text), "<b>keep</b>");

    HtmlFileToText(dir.Path("missing"), false);
    EXPECT_FALSE(EngineDataScratch::Exists(dir.Path("missing.txt")));

    // A target that cannot be created leaves the older copy alone.
    std::string body = dir.Path("body");
    EngineDataScratch::Write(body, "new");
    // A folder that bears the target's name makes creating the file fail; the call has to return
    // normally and leave the folder in place.
    std::filesystem::create_directory(dir.Path("body.txt"));
    HtmlFileToText(body, false);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("body.txt")));
}

TEST(FolderTest, FolderExistsAndWindowsDir)
{
    EngineDataScratch dir;
    EXPECT_TRUE(FolderExists(dir.Dir()));
    EngineDataScratch::Write(dir.Path("file"), "");
    EXPECT_FALSE(FolderExists(dir.Path("file")));
    EXPECT_FALSE(FolderExists(dir.Path("missing")));
    EXPECT_FALSE(FolderExists(""));
    std::string windows = GetWindowsDir();
    // An empty result is accepted, so the test also passes where there is no Windows folder; a
    // result that is not empty must name an existing folder.
    EXPECT_TRUE(windows.empty() || FolderExists(windows));
}

} // namespace
