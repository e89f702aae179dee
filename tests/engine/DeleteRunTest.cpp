// A delete run after a check: ticked rows go from the server, everything
// else stays, and the account's result files are rewritten from the rows.
#include "tests/engine/RunTestKit.h"

#include "tests/servers/Dovecot.h"

using namespace runtest;

namespace {

// Checks two accounts, changes some ticks by hand, deletes, and compares server, rows and files. A
// second delete run at the end shows that rows already deleted are passed over.
TEST(DeleteRun, TickedRowsOnlyAndFilesRewritten)
{
    std::string why;
    // Without a usable Dovecot the test is skipped with the reason found, and does not count as
    // failed.
    if (!testsrv::DovecotServer::Available(&why))
        GTEST_SKIP() << why;
    testsrv::DovecotServer s;
    s.AddUser("dela", "pw");
    s.AddUser("delb", "pw");
    // The same message, with the same Message-ID, goes into both mailboxes. Deleting it from dela
    // must leave delb's copy alone, so the ID by itself cannot identify a row.
    const std::string shared = Mail("x@bad.example", "u@h", "shared spam", "<shared@x>");
    s.AddMessage("dela", shared);
    s.AddMessage("dela", Mail("y@bad.example", "u@h", "spam two", "<two@x>"));
    s.AddMessage("dela", Mail("z@ok.example", "u@h", "suspicious", "<three@x>"));
    s.AddMessage("dela", Mail("v@ok.example", "u@h", "kept spam", "<four@x>", "", "x\n"));
    s.AddMessage("delb", shared);

    AppFolder app;
    // dela gets three spam messages this way, two by sender and one by subject; message three
    // matches neither rule.
    app.WriteSettings({{"dela", "127.0.0.1", "pw"}, {"delb", "127.0.0.1", "pw"}},
                      {{"RMail_addr", {"bad.example"}}, {"RMail_title", {"kept spam"}}});
    int port = s.Port();
    Harness h(app, [port](const std::string&) { return port; });
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    ASSERT_EQ(h.rows.RowCount(), 5u);

    // A record of dela that the list no longer shows must survive the rewrite.
    MailListRecord hidden;
    hidden.Verdict = "friend";
    hidden.Mailbox = "dela[127.0.0.1]";
    hidden.MessageKey = "<hidden@x>";
    {
        // The block closes the record file before the delete run opens and rewrites it.
        RecordFile f(kMailListRecordSize);
        ASSERT_TRUE(f.OpenAppend(app.Dir() + "tmp/dela2127.0.0.1.new"));
        f.Append(EncodeMailListRecord(hidden).data());
    }
    // Finds a row by mailbox and key together, since <shared@x> occurs in both accounts. A miss is
    // reported as a failure, and row 0 is returned so that the test can go on.
    auto rowOf = [&](const std::string& box, const std::string& key) {
        for (std::size_t i = 0; i < h.rows.RowCount(); ++i)
            if (h.rows.Row(i).SubItems[siMailbox] == box && h.rows.Row(i).SubItems[siMessageKey] == key)
                return i;
        ADD_FAILURE() << box << key;
        return std::size_t{0};
    };
    // Tick: dela's shared and two; untick dela's four and delb's shared.
    h.rows.SetChecked(rowOf("dela[127.0.0.1]", "<four@x>"), false);
    h.rows.SetChecked(rowOf("delb[127.0.0.1]", "<shared@x>"), false);
    // Not ticked by the test: the check itself ticks the rows it judged to be spam.
    ASSERT_TRUE(h.rows.Row(rowOf("dela[127.0.0.1]", "<two@x>")).Checked);

    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_EQ(h.port.deleteEnabled, 1);

    auto left = s.Messages("dela");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NE(left[0].find("<three@x>"), std::string::npos);
    EXPECT_NE(left[1].find("<four@x>"), std::string::npos);
    EXPECT_EQ(s.Messages("delb").size(), 1u);

    // A deleted message keeps its row; the state column and an exclamation mark after the size
    // show what happened to it.
    const MailListRow& two = h.rows.Row(rowOf("dela[127.0.0.1]", "<two@x>"));
    EXPECT_EQ(two.SubItems[siDeleteState], "Deleted");
    EXPECT_EQ(two.SubItems[siSize].back(), '!');
    EXPECT_EQ(h.rows.Row(rowOf("delb[127.0.0.1]", "<shared@x>")).SubItems[siDeleteState], "");

    auto del = app.Records("tmp/deleted/dela2127.0.0.1.del");
    ASSERT_EQ(del.size(), 2u);
    EXPECT_EQ(del[0].MessageKey, "<shared@x>");
    // The saved message moves to tmp/deleted along with its record.
    EXPECT_TRUE(app.Exists("tmp/deleted/_two@x_.msg"));
    EXPECT_FALSE(app.Exists("tmp/_two@x_.msg"));
    auto news = app.Records("tmp/dela2127.0.0.1.new");
    ASSERT_EQ(news.size(), 3u);   // the hidden record, then three and four
    EXPECT_EQ(news[0].MessageKey, "<hidden@x>");
    EXPECT_EQ(news[1].MessageKey, "<three@x>");
    // Message four was judged spam by its subject, but the user unticked it. The rewrite therefore
    // clears its verdict and files it in .new, which leaves .spa empty.
    EXPECT_EQ(news[2].Verdict, "");
    EXPECT_TRUE(app.Records("tmp/dela2127.0.0.1.spa").empty());
    EXPECT_TRUE(app.Records("tmp/deleted/delb2127.0.0.1.del").empty());
    // The saved list follows the rows, deleted ones included, so it stays at 5 and does not take
    // in the hidden record.
    EXPECT_EQ(app.Records("tmp/all.rec").size(), 5u);

    // A second delete run deletes nothing more and files nothing twice.
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_EQ(app.Records("tmp/deleted/dela2127.0.0.1.del").size(), 2u);
    EXPECT_EQ(s.Messages("dela").size(), 2u);
}

// Five spam messages are ticked by the check, and the delete run is stopped at the second. The
// whole session must then count for nothing.
TEST(DeleteRun, StopUndoesTheSession)
{
    std::string why;
    if (!testsrv::DovecotServer::Available(&why))
        GTEST_SKIP() << why;
    testsrv::DovecotServer s;
    s.AddUser("dstop", "pw");
    for (int i = 0; i < 5; ++i)
        s.AddMessage("dstop", Mail("x@bad.example", "u@h", "spam", "<s" + std::to_string(i) + "@x>"));
    AppFolder app;
    app.WriteSettings({{"dstop", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    int port = s.Port();
    Harness h(app, [port](const std::string&) { return port; });
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    // Set after the check has finished, so it sees the status texts of the delete run alone.
    h.port.onStatus = [&](const std::string& t) {
        if (t == U("正在检查第 2 封邮件。"))
            h.controller->Stop();
    };
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    // POP3 removes marked messages at QUIT, so after a stop even the first message is still on the
    // server, and its row and record must say the same.
    EXPECT_EQ(s.Messages("dstop").size(), 5u);
    for (const auto& row : h.rows.Rows())
        EXPECT_EQ(row.SubItems[siDeleteState], "");
    EXPECT_TRUE(app.Records("tmp/deleted/dstop2127.0.0.1.del").empty());
    EXPECT_EQ(app.Records("tmp/dstop2127.0.0.1.spa").size(), 5u);
}

} // namespace
