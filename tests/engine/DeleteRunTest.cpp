// A delete run after a check: ticked rows go from the server, everything
// else stays, and the account's result files are rewritten from the rows.
#include "tests/engine/RunTestKit.h"

#include "protocol/IdPOP3.h"
#include "tests/servers/Dovecot.h"

using namespace runtest;

namespace {

TEST(DeleteRun, TickedRowsOnlyAndFilesRewritten)
{
    std::string why;
    if (!testsrv::DovecotServer::Available(&why))
        GTEST_SKIP() << why;
    testsrv::DovecotServer s;
    s.AddUser("dela", "pw");
    s.AddUser("delb", "pw");
    const std::string shared = Mail("x@bad.example", "u@h", "shared spam", "<shared@x>");
    s.AddMessage("dela", shared);
    s.AddMessage("dela", Mail("y@bad.example", "u@h", "spam two", "<two@x>"));
    s.AddMessage("dela", Mail("z@ok.example", "u@h", "suspicious", "<three@x>"));
    s.AddMessage("dela", Mail("v@ok.example", "u@h", "kept spam", "<four@x>", "", "x\n"));
    s.AddMessage("delb", shared);

    AppFolder app;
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
        RecordFile f(kMailListRecordSize);
        ASSERT_TRUE(f.OpenAppend(app.Dir() + "tmp/dela2127.0.0.1.new"));
        f.Append(EncodeMailListRecord(hidden).data());
    }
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
    ASSERT_TRUE(h.rows.Row(rowOf("dela[127.0.0.1]", "<two@x>")).Checked);

    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_EQ(h.port.deleteEnabled, 1);

    auto left = s.Messages("dela");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NE(left[0].find("<three@x>"), std::string::npos);
    EXPECT_NE(left[1].find("<four@x>"), std::string::npos);
    EXPECT_EQ(s.Messages("delb").size(), 1u);

    const MailListRow& two = h.rows.Row(rowOf("dela[127.0.0.1]", "<two@x>"));
    EXPECT_EQ(two.SubItems[siDeleteState], "Deleted");
    EXPECT_EQ(two.SubItems[siSize].back(), '!');
    EXPECT_EQ(h.rows.Row(rowOf("delb[127.0.0.1]", "<shared@x>")).SubItems[siDeleteState], "");

    auto del = app.Records("tmp/deleted/dela2127.0.0.1.del");
    ASSERT_EQ(del.size(), 2u);
    EXPECT_EQ(del[0].MessageKey, "<shared@x>");
    EXPECT_TRUE(app.Exists("tmp/deleted/_two@x_.msg"));
    EXPECT_FALSE(app.Exists("tmp/_two@x_.msg"));
    auto news = app.Records("tmp/dela2127.0.0.1.new");
    ASSERT_EQ(news.size(), 2u);   // the hidden record, then the kept spam
    EXPECT_EQ(news[0].MessageKey, "<hidden@x>");
    EXPECT_EQ(news[1].MessageKey, "<four@x>");
    EXPECT_EQ(news[1].Verdict, "");
    auto sha = app.Records("tmp/dela2127.0.0.1.sha");
    ASSERT_EQ(sha.size(), 1u);
    EXPECT_EQ(sha[0].MessageKey, "<three@x>");
    EXPECT_TRUE(app.Records("tmp/dela2127.0.0.1.spa").empty());
    EXPECT_TRUE(app.Records("tmp/deleted/delb2127.0.0.1.del").empty());
    EXPECT_EQ(app.Records("tmp/all.rec").size(), 5u);

    // A second delete run deletes nothing more and files nothing twice.
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_EQ(app.Records("tmp/deleted/dela2127.0.0.1.del").size(), 2u);
    EXPECT_EQ(s.Messages("dela").size(), 2u);
}

// After a check and a delete run over two mailboxes whose list the user
// sorted and ticked by hand, every message still on the server is listed
// once, under its own category and in message order, and the tree counts
// what each file lists.
TEST(DeleteRun, EveryKeptMessageStaysInItsOwnCategory)
{
    std::string why;
    if (!testsrv::DovecotServer::Available(&why))
        GTEST_SKIP() << why;
    // The list as the check left it, and as the tree's root shows it.
    for (bool fromAllRec : {false, true}) {
        SCOPED_TRACE(fromAllRec ? "list read back from all.rec" : "list of the check");
        testsrv::DovecotServer s;
        const std::vector<std::string> users = {"cata", "catb"};
        constexpr int kEach = 16;
        // By i % 4: trusted, suspicious, spam left ticked, spam the user keeps.
        auto key = [](const std::string& user, int i) { return "<" + user + std::to_string(i) + "@x>"; };
        for (const auto& u : users) {
            s.AddUser(u, "pw");
            for (int i = 0; i < kEach; ++i) {
                const char* from[] = {"f@friend.example", "s@plain.example", "x@bad.example", "y@bad.example"};
                s.AddMessage(u, Mail(from[i % 4], u + "@h", "m" + std::to_string(i), key(u, i)));
            }
        }
        AppFolder app;
        app.WriteSettings({{"cata", "127.0.0.1", "pw"}, {"catb", "127.0.0.1", "pw"}},
                          {{"RMail_addr", {"bad.example"}}, {"RMail_trust", {"friend.example"}}});
        int port = s.Port();
        Harness h(app, [port](const std::string&) { return port; });
        h.port.SetAccounts({"cata[127.0.0.1]", "catb[127.0.0.1]"});
        h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle());
        ASSERT_EQ(h.rows.RowCount(), 2u * kEach);
        if (fromAllRec) {
            // Choosing the tree's root reads the list back from all.rec,
            // which keeps no suspicious verdict.
            h.rows.LoadMailList(app.Dir() + "tmp/all.rec", true);
            ASSERT_EQ(h.rows.RowCount(), 2u * kEach);
        }

        // Newest first, as a user might sort it; then the ticks.
        h.rows.SortRows([](const MailListRow& a, const MailListRow& b) {
            return a.SubItems[siMessageKey] > b.SubItems[siMessageKey];
        });
        std::map<std::string, std::size_t> rowOf;
        for (std::size_t i = 0; i < h.rows.RowCount(); ++i)
            rowOf[h.rows.Row(i).SubItems[siMessageKey]] = i;
        for (const auto& u : users)
            for (int i = 3; i < kEach; i += 4)
                h.rows.SetChecked(rowOf.at(key(u, i)), false);
        h.rows.SetChecked(rowOf.at(key("cata", 1)), true);   // suspicious, to go
        h.rows.SetChecked(rowOf.at(key("cata", 4)), true);   // trusted, to go
        // A ticked message that someone else took from the server meanwhile.
        {
            TIdPOP3 other;
            other.Host = "127.0.0.1";
            other.Port = port;
            other.Username = "catb";
            other.Password = "pw";
            other.ReadTimeout = 5000;
            other.OpenConnection(-1);
            other.MarkDeleted(7);   // catb's message 6
            other.CloseConnection();
        }

        h.controller->StartDelete();
        ASSERT_TRUE(h.WaitIdle());

        for (std::size_t a = 0; a < users.size(); ++a) {
            const std::string& u = users[a];
            SCOPED_TRACE(u);
            const std::string stem = "tmp/" + u + "2127.0.0.1";
            auto listed = [&](const std::string& ext) {
                std::vector<std::string> out;
                for (const auto& r : app.Records(stem + ext))
                    out.push_back(r.MessageKey + " " + r.Verdict);
                return out;
            };
            std::vector<std::string> news, sha, spa, del;
            for (int i = 0; i < kEach; ++i) {
                const std::string k = key(u, i);
                const bool gone = i % 4 == 2 || (u == "cata" && (i == 1 || i == 4));
                if (u == "catb" && i == 6)
                    spa.push_back(k + " Yes");
                else if (gone)
                    del.push_back(k + " Yes");
                else if (i % 4 == 0)
                    news.push_back(k + " friend");
                else if (i % 4 == 1)
                    sha.push_back(k + " shadiness");
                else
                    news.push_back(k + " ");
            }
            EXPECT_EQ(listed(".new"), news);
            EXPECT_EQ(listed(".sha"), sha);
            EXPECT_EQ(listed(".spa"), spa);
            std::vector<std::string> delListed;
            for (const auto& r : app.Records("tmp/deleted/" + u + "2127.0.0.1.del"))
                delListed.push_back(r.MessageKey + " " + r.Verdict);
            EXPECT_EQ(delListed, del);
            EXPECT_EQ(s.Messages(u).size(), news.size() + sha.size());

            auto caption = [](const char* name, std::size_t n) {
                return U(name) + (n ? " (" + std::to_string(n) + ")" : std::string());
            };
            EXPECT_EQ(h.port.captions.at(a), (std::vector<std::string>{caption("友好邮件", news.size()),
                                                                        caption("可疑邮件", sha.size()),
                                                                        caption("垃圾邮件", spa.size()),
                                                                        caption("已猎杀邮件", del.size())}));
        }
    }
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

// Messages that share a Message-ID (a message delivered twice, or an ID
// forged): each goes or stays by its own row, whichever of them is first
// on the server, and the lists say what happened to each.
TEST(DeleteRun, MessagesSharingAMessageIdGoByTheirOwnRows)
{
    std::string why;
    if (!testsrv::DovecotServer::Available(&why))
        GTEST_SKIP() << why;
    testsrv::DovecotServer s;
    const std::string spam = Mail("a@x.example", "u@h", "FREE MONEY", "<dup@x>");
    const std::string notes = Mail("b@x.example", "u@h", "meeting notes", "<dup@x>", "", "agenda\n");
    struct Case {
        const char* user;
        std::vector<std::string> mailbox;
        const char* tick;   // the number of the row the user ticks; "" keeps the check's ticks
        std::size_t goes;   // the message that leaves the server
    } cases[] = {
        {"dupfirst", {spam, notes}, "", 0},
        {"dupsecond", {notes, spam}, "", 1},
        {"dupcopy", {notes, notes}, "2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        s.AddUser(c.user, "pw");
        for (const auto& m : c.mailbox)
            s.AddMessage(c.user, m);
        AppFolder app;
        app.WriteSettings({{c.user, "127.0.0.1", "pw"}}, {{"RMail_title", {"FREE MONEY"}}});
        const int port = s.Port();
        Harness h(app, [port](const std::string&) { return port; });
        h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle());
        ASSERT_EQ(h.rows.RowCount(), 2u);
        if (*c.tick)
            for (std::size_t i = 0; i < 2; ++i)
                h.rows.SetChecked(i, h.rows.Row(i).SubItems[siSeqNo] == c.tick);
        std::size_t ticked = 0, unticked = 0;
        for (std::size_t i = 0; i < 2; ++i)
            (h.rows.Row(i).Checked ? ticked : unticked) = i;
        ASSERT_NE(h.rows.Row(ticked).Checked, h.rows.Row(unticked).Checked);

        h.controller->StartDelete();
        ASSERT_TRUE(h.WaitIdle());

        const auto left = s.Messages(c.user);
        ASSERT_EQ(left.size(), 1u);
        const std::string& stays = c.mailbox[1 - c.goes];
        EXPECT_NE(left[0].find(stays.substr(stays.find("Subject:"), 20)), std::string::npos) << left[0];
        EXPECT_EQ(h.rows.Row(ticked).SubItems[siDeleteState], "Deleted");
        EXPECT_EQ(h.rows.Row(ticked).SubItems[siSize].back(), '!');
        EXPECT_EQ(h.rows.Row(unticked).SubItems[siDeleteState], "");
        EXPECT_EQ(h.rows.Row(unticked).SubItems[siSize].find('!'), std::string::npos);
        const std::string stem = std::string("tmp/") + c.user + "2127.0.0.1";
        std::size_t kept = 0;
        for (const char* ext : {".new", ".sha", ".spa"})
            kept += app.Records(stem + ext).size();
        EXPECT_EQ(kept, 1u);
        const auto del = app.Records(std::string("tmp/deleted/") + c.user + "2127.0.0.1.del");
        ASSERT_EQ(del.size(), 1u);
        EXPECT_EQ(del[0].SeqNo, h.rows.Row(ticked).SubItems[siSeqNo]);
        // The copy that stays keeps the files it shares with the one gone.
        EXPECT_TRUE(app.Exists("tmp/_dup@x_.msg"));

        // A second run finds nothing more to delete.
        h.controller->StartDelete();
        ASSERT_TRUE(h.WaitIdle());
        EXPECT_EQ(s.Messages(c.user).size(), 1u);
        EXPECT_EQ(app.Records(std::string("tmp/deleted/") + c.user + "2127.0.0.1.del").size(), 1u);
    }
}

} // namespace
