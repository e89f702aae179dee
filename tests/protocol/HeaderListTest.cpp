// Raw header lines: lookups, joined values, storing and folding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "protocol/IdHeaderList.h"

namespace {

TIdHeaderList ListOf(const std::vector<std::string>& lines)
{
    TIdHeaderList h;
    h.SetLines(lines);
    return h;
}

TEST(HeaderList, FindsFieldsByName)
{
    TIdHeaderList h = ListOf({"SUBJECT: x", "Subject : y", "No colon here", "subject: second"});
    EXPECT_EQ(h.NameAt(0), "SUBJECT");
    EXPECT_EQ(h.NameAt(1), "SUBJECT ");
    EXPECT_EQ(h.NameAt(2), "");
    EXPECT_EQ(h.IndexOfField("subject"), 0);
    EXPECT_EQ(h.ValueOf("subject"), "x");
    EXPECT_EQ(h.ValueOf("Subject "), "y");   // a blank before the colon is part of the name
    EXPECT_EQ(h.ValueOf("From"), "");
    EXPECT_EQ(h.ValueAt(-1), "");
    EXPECT_EQ(h.ValueAt(9), "");
    h.MatchCase = true;
    EXPECT_EQ(h.NameAt(3), "subject");
}

TEST(HeaderList, JoinsContinuationLines)
{
    TIdHeaderList h = ListOf({"Subject: a", " b", "\tc", "X: 1", "Y:   spaced  ", "", " not a continuation"});
    EXPECT_EQ(h.ValueOf("Subject"), "a b c");
    EXPECT_EQ(h.ValueOf("Y"), "spaced");
    h.JoinContinuations = false;
    EXPECT_EQ(h.ValueOf("Subject"), "a");
}

TEST(HeaderList, StoresReplacesAndRemoves)
{
    TIdHeaderList h = ListOf({"Received: one", "Subject: first", " folded", "Subject: second", "X: y"});
    h.StoreValue("Subject", "new");
    EXPECT_EQ(h.Lines(), (std::vector<std::string>{"Received: one", "Subject: new", "Subject: second", "X: y"}));

    h.StoreValue("Absent", "");
    EXPECT_EQ(h.Count(), 4);
    h.StoreValue("subject", "");
    EXPECT_EQ(h.Lines(), (std::vector<std::string>{"Received: one", "Subject: second", "X: y"}));

    h.StoreValue("To", "a@host");
    EXPECT_EQ(h[h.Count() - 1], "To: a@host");

    h = ListOf({"A: 1", " cont", "B: 2"});
    h.StoreValue("A", "");
    EXPECT_EQ(h.Lines(), (std::vector<std::string>{"B: 2"}));

    h.FoldOnStore = false;
    h.StoreValue("B", std::string(100, 'x') + " " + std::string(10, 'y'));
    EXPECT_EQ(h.Count(), 1);
}

std::vector<std::string> Fold(const std::string& line)
{
    TIdHeaderList h;
    return h.FoldForStore(line);
}

TEST(HeaderList, FoldsAtTheWidth)
{
    std::string subject = "Subject:";
    for (int i = 1; i <= 24; ++i) {
        char w[8];
        std::snprintf(w, sizeof w, " word%02d", i);
        subject += w;
    }
    auto lines = Fold(subject);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 71u);
    EXPECT_EQ(lines[1].size(), 77u);
    EXPECT_EQ(lines[2].size(), 28u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 6), "word09");
    EXPECT_EQ(lines[1].substr(0, 7), " word10");
    EXPECT_EQ(lines[2], " word21 word22 word23 word24");

    // Stored into a list, the pieces stand in order where the field was.
    TIdHeaderList h = ListOf({"A: 1", "Subject: old", " old too", "B: 2"});
    h.StoreValue("Subject", subject.substr(9));
    EXPECT_EQ(h.Count(), 5);
    EXPECT_EQ(h[1], lines[0]);
    EXPECT_EQ(h[3], lines[2]);
    EXPECT_EQ(h[4], "B: 2");
    EXPECT_EQ(h.ValueOf("Subject"), subject.substr(9));
}

TEST(HeaderList, FoldsOnlyWhereItMay)
{
    // A word longer than the width stays whole on a line of its own.
    const std::string word(120, 'a');
    EXPECT_EQ(Fold("X-Long: " + word), (std::vector<std::string>{"X-Long:", " " + word}));

    // A quoted string is never broken.
    const std::string quoted = "\"" + std::string(40, 'n') + " " + std::string(40, 'm') + "\"";
    EXPECT_EQ(Fold("To: " + quoted + " <a@host>"), (std::vector<std::string>{"To:", " " + quoted, " <a@host>"}));

    // A comma stays at the end of its line; the next one starts with a blank.
    std::string list = "To: " + std::string(35, 'a') + "@host," + std::string(35, 'b') + "@host," + "c@host";
    auto l = Fold(list);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].back(), ',');
    EXPECT_EQ(l[1], " " + std::string(35, 'b') + "@host,c@host");

    // Double-byte characters count as one unit and are never cut.
    std::string chinese = "Subject:";
    for (int i = 0; i < 30; ++i)
        chinese += " " + plat::Gbk("中文");
    for (const std::string& piece : Fold(chinese)) {
        EXPECT_LE(piece.size(), 78u);
        std::string body = plat::Trim(piece.substr(piece[0] == 'S' ? 8 : 0));
        for (std::size_t i = 0; i < body.size(); i += 5)
            EXPECT_EQ(body.substr(i, 4), plat::Gbk("中文")) << piece;
    }
}

TEST(HeaderList, KeepsExistingFoldsAndNeverMakesEmptyLines)
{
    // A CR LF TAB already in the value is a break of its own.
    EXPECT_EQ(Fold("Content-Type: text/plain;\r\n\tcharset=\"GB2312\""),
              (std::vector<std::string>{"Content-Type: text/plain;", "\tcharset=\"GB2312\""}));
    EXPECT_EQ(Fold("Subject: a\r\n b"), (std::vector<std::string>{"Subject: a", " b"}));

    // A long encoded word before a CR LF TAB used to leave a line holding
    // only the TAB, which ends a header block.
    std::string word1 = "=?GB2312?B?" + std::string(60, 'A') + "?=";
    std::string word2 = "=?GB2312?B?" + std::string(24, 'B') + "?=";
    auto pieces = Fold("Subject: " + word1 + "\r\n\t" + word2);
    EXPECT_EQ(pieces, (std::vector<std::string>{"Subject:", " " + word1, "\t" + word2}));

    // Folds of nothing but white space disappear.
    EXPECT_EQ(Fold("Subject: a\r\n \r\n\t\r\n b"), (std::vector<std::string>{"Subject: a", " b"}));
    for (const auto& p : Fold("X: " + std::string(80, 'x') + " , \t ,  " + std::string(80, 'y') + "  "))
        EXPECT_FALSE(plat::Trim(p).empty());
}

TEST(HeaderList, WrapsWithAnyBreakText)
{
    EXPECT_EQ(WrapHeaderText("aaa bbb ccc", "|", " ", 5), "aaa |bbb |ccc");
    EXPECT_EQ(WrapHeaderText("short", "|", " ", 78), "short");
    EXPECT_EQ(WrapHeaderText("", "|", " ", 78), "");
}

} // namespace

TEST(HeaderList, NameIndexFindsWhatTheListFinds)
{
    // Duplicates, case, a blank before the colon, continuation lines that
    // look like fields, lines without a colon, empty pieces in a fold, and
    // enough lines that the index's probes collide.
    std::vector<std::string> lines = {
        "Received: from a", "\tby b", "received: from c", "SUBJECT: first", " Subject: not a field",
        "Subject : spaced name", "subject: second", "No colon here", "To:", "  ", " x ", "Cc:  a ,", "",
        "\tb", ":empty name", "X-\xB0\xA1: gbk name",
    };
    for (int i = 0; i < 40; ++i)
        lines.push_back("X-Filler-" + std::to_string(i) + ": " + std::to_string(i));
    const TIdHeaderList h = ListOf(lines);
    const TIdHeaderIndex index(h);
    const char* names[] = {"Received", "RECEIVED", "subject", "Subject ", " Subject", "To", "Cc", "",
                           "No colon here", "X-\xB0\xA1", "x-filler-7", "X-Filler-39", "X-Filler-40", "From"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(h.IndexOfField(name), index.IndexOfField(name));
        EXPECT_EQ(h.ValueOf(name), index.ValueOf(name));
    }
    EXPECT_EQ(index.ValueOf("received"), "from a by b");
    EXPECT_EQ(index.ValueOf("Cc"), "a ,");
}
