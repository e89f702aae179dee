// How a mailbox ends when the server will not do what the check asked (a
// session end it never confirms, a deletion it refuses), and that a long
// line or an unreadable message costs only that message: played by the
// scripted fake server.
#include "tests/engine/RunTestKit.h"

#include <set>

#include "engine/WinReg.h"
#include "tests/engine/FakeMailbox.h"
#include "tests/servers/FakeServer.h"

using namespace runtest;

namespace {

std::vector<std::string> RowTexts(const MailListModel& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows.Rows())
        out.push_back(row.SubItems[siMessageKey] + " " + row.SubItems[siVerdict] + " " + row.SubItems[siDeleteState] +
                      (row.Checked ? "ticked" : ""));
    return out;
}

std::vector<std::string> Keys(const std::vector<MailListRecord>& v)
{
    std::vector<std::string> out;
    for (const auto& r : v)
        out.push_back(r.MessageKey);
    return out;
}

// Spam marked for deletion at once stays on the server when the server does
// not confirm the session's end: the rows are kept spam, and the mailbox is
// reported as failed, not as checked with its counts.
TEST(MailboxEnd, AnUnconfirmedCommitIsAFailedCheck)
{
    struct Case {
        const char* name;
        std::function<void(testsrv::FakeServer&)> quit;
        bool committed;
    } cases[] = {
        {"+OK", [](testsrv::FakeServer& s) { s.SendLine("+OK bye"); }, true},
        {"-ERR", [](testsrv::FakeServer& s) { s.SendLine("-ERR cannot commit"); }, false},
        {"drop", [](testsrv::FakeServer& s) { s.Close(); }, false},
        {"no reply", [](testsrv::FakeServer& s) { s.Stall(1500); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsrv::FakeServer fake;
        Login(fake, "q1", 2);
        fake.Expect("LIST 1").SendLine("+OK 1 100")
            .Expect("TOP 1 0").SendLine("+OK").Send(Header("spam@bad.example", "<q1@x>"))
            .Expect("LIST 2").SendLine("+OK 2 100")
            .Expect("DELE 1").SendLine("+OK")
            .Expect("TOP 2 0").SendLine("+OK").Send(Header("a@ok.example", "<q2@x>"))
            .Expect("QUIT");
        c.quit(fake);
        fake.Start();
        AppFolder app;
        app.WriteSettings({{"q1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
        const int port = fake.Port();
        Harness h(app, [port](const std::string&) { return port; }, 500);
        h.port.SetAccounts({"q1[127.0.0.1]"});
        h.plan.DeleteRubbish = true;
        h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle(20000));
        for (const auto& m : fake.Mismatches())
            ADD_FAILURE() << m;

        EXPECT_EQ(h.port.SawStatus(U("邮箱 q1[127.0.0.1]已被检查完毕。")), c.committed);
        EXPECT_EQ(h.port.SawStatus(U("q1[127.0.0.1] 共有 2 封新邮件等待您接收!")), c.committed);
        EXPECT_EQ(h.port.SawStatus(U("q1[127.0.0.1]检查新邮件信息失败!")), !c.committed);
        const std::string killed = c.committed ? U("已猎杀邮件 (1)") : std::string();
        EXPECT_EQ(h.port.captions.at(0).at(3), killed);
        if (c.committed) {
            EXPECT_EQ(Keys(app.Records("tmp/deleted/q12127.0.0.1.del")), std::vector<std::string>{"<q1@x>"});
            continue;
        }
        EXPECT_EQ(RowTexts(h.rows), (std::vector<std::string>{"<q1@x> Yes ticked", "<q2@x> shadiness "}));
        EXPECT_EQ(Keys(app.Records("tmp/q12127.0.0.1.spa")), std::vector<std::string>{"<q1@x>"});
        EXPECT_TRUE(app.Records("tmp/deleted/q12127.0.0.1.del").empty());
    }
}

// A deletion the server refuses ends the mailbox as a failed one, but the
// message itself is listed as kept spam, ticked; the deletions before it
// are committed, and later messages are not looked at.
TEST(MailboxEnd, ARefusedDeletionListsItsMessageAsKeptSpam)
{
    testsrv::FakeServer fake;
    Login(fake, "r1", 3);
    fake.Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("TOP 1 0").SendLine("+OK").Send(Header("spam@bad.example", "<r1@x>"))
        .Expect("LIST 2").SendLine("+OK 2 100")
        .Expect("DELE 1").SendLine("+OK")
        .Expect("TOP 2 0").SendLine("+OK").Send(Header("spam@bad.example", "<r2@x>"))
        .Expect("LIST 3").SendLine("+OK 3 100")
        .Expect("DELE 2").SendLine("-ERR message locked")
        .Expect("QUIT").SendLine("+OK");
    fake.Start();
    AppFolder app;
    app.WriteSettings({{"r1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    const int port = fake.Port();
    Harness h(app, [port](const std::string&) { return port; });
    h.plan.DeleteRubbish = true;
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle(20000));
    for (const auto& m : fake.Mismatches())
        ADD_FAILURE() << m;

    EXPECT_TRUE(h.port.SawStatus(U("r1[127.0.0.1]检查新邮件信息失败!")));
    EXPECT_EQ(RowTexts(h.rows), (std::vector<std::string>{"<r1@x> Yes Deleted", "<r2@x> Yes ticked"}));
    EXPECT_EQ(Keys(app.Records("tmp/deleted/r12127.0.0.1.del")), std::vector<std::string>{"<r1@x>"});
    EXPECT_EQ(Keys(app.Records("tmp/r12127.0.0.1.spa")), std::vector<std::string>{"<r2@x>"});
    EXPECT_TRUE(app.Exists("tmp/_r2@x_.msg"));
    std::string report = app.Read("tmp/mailMsg1.tmp") + app.Read("tmp/mailMsg2.tmp") + app.Read("tmp/mailMsg3.tmp");
    EXPECT_NE(report.find("!! " + U("发件人地址特征串")), std::string::npos);
}

// A header line longer than the line limit is only bytes of the reply: the
// message is judged by it, a header past the header bound is listed
// unexamined, and the mailbox goes on, in the check and in the delete run.
TEST(MailboxEnd, LongHeaderLinesCostOnlyTheirMessage)
{
    const std::string longSubject = "Subject: " + std::string(20000, 'a') + " casino";
    const std::string pastBound = [] {
        std::string h = "From: huge@bad.example\r\n";
        const std::string pad = "X-Pad: " + std::string(1000, 'p') + "\r\n";
        while (h.size() < (5u << 20))
            h += pad;
        return h + "Message-ID: <huge@x>\r\n\r\n.\r\n";
    }();
    const std::string first = "From: a@ok.example\r\nTo: l1@h\r\n" + longSubject + "\r\nMessage-ID: <long@x>\r\n\r\n.\r\n";
    auto mailbox = [&](testsrv::FakeServer& s, bool deleting) {
        Login(s, "l1", 3);
        // The delete run removes the two ticked spam messages, 1 and 3.
        s.Expect("LIST 1").SendLine("+OK 1 100").Expect("TOP 1 0").SendLine("+OK").Send(first);
        if (deleting)
            s.Expect("DELE 1").SendLine("+OK");
        s.Expect("LIST 2").SendLine("+OK 2 100").Expect("TOP 2 0").SendLine("+OK").Send(pastBound)
            .Expect("LIST 3").SendLine("+OK 3 100").Expect("TOP 3 0").SendLine("+OK")
            .Send(Header("z@bad.example", "<three@x>"));
        if (deleting)
            s.Expect("DELE 3").SendLine("+OK");
        s.Expect("QUIT").SendLine("+OK");
    };
    testsrv::FakeServer check, del;
    mailbox(check, false);
    mailbox(del, true);
    check.Start();
    del.Start();
    AppFolder app;
    app.WriteSettings({{"l1", "127.0.0.1", "pw"}},
                      {{"RMail_addr", {"bad.example"}}, {"RMail_title", {"casino"}}});
    int port = check.Port();
    Harness h(app, [&port](const std::string&) { return port; });
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle(30000));
    for (const auto& m : check.Mismatches())
        ADD_FAILURE() << m;
    EXPECT_TRUE(h.port.SawStatus(U("邮箱 l1[127.0.0.1]已被检查完毕。")));
    // The Message-ID of the second lies past the bound: its key is its own.
    const std::string huge = "huge@bad.example1899/12/30 #2 l1[127.0.0.1]";
    EXPECT_EQ(RowTexts(h.rows), (std::vector<std::string>{"<long@x> Yes ticked", huge + " shadiness ",
                                                          "<three@x> Yes ticked"}));
    EXPECT_EQ(h.rows.Row(1).SubItems[siFrom], "huge@bad.example");
    EXPECT_EQ(app.Read("tmp/_long@x_.msg").find(longSubject), std::string("From: a@ok.example\r\nTo: l1@h\r\n").size());

    port = del.Port();
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle(30000));
    for (const auto& m : del.Mismatches())
        ADD_FAILURE() << m;
    EXPECT_TRUE(h.port.SawStatus(U("邮箱127.0.0.1[l1] 已被检测完毕！")));
    EXPECT_EQ(Keys(app.Records("tmp/deleted/l12127.0.0.1.del")), (std::vector<std::string>{"<long@x>", "<three@x>"}));
    EXPECT_EQ(Keys(app.Records("tmp/l12127.0.0.1.sha")), std::vector<std::string>{huge});
}

// Messages that could not be read have neither sender nor date nor
// Message-ID: each still gets a key and files of its own, in one mailbox
// and across mailboxes.
TEST(MailboxEnd, EveryUnexaminedMessageHasAKeyOfItsOwn)
{
    auto mailbox = [](testsrv::FakeServer& s, const std::string& user) {
        Login(s, user, 2);
        s.Expect("LIST 1").SendLine("+OK 1 100").Expect("TOP 1 0").SendLine("-ERR no such message")
            .Expect("LIST 2").SendLine("+OK 2 100").Expect("TOP 2 0").SendLine("-ERR no such message")
            .Expect("QUIT").SendLine("+OK");
    };
    testsrv::FakeServer a, b;
    mailbox(a, "k1");
    mailbox(b, "k2");
    a.Start();
    b.Start();
    AppFolder app;
    app.WriteSettings({{"k1", "127.0.0.1", "pw"}, {"k2", "localhost", "pw"}});
    const int pa = a.Port(), pb = b.Port();
    Harness h(app, [pa, pb](const std::string& host) { return host == "localhost" ? pb : pa; });
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle(20000));
    ASSERT_EQ(h.rows.RowCount(), 4u);
    std::set<std::string> keys, stems;
    for (const auto& row : h.rows.Rows()) {
        const std::string& key = row.SubItems[siMessageKey];
        keys.insert(key);
        stems.insert(MakeFileStem(key));
        EXPECT_TRUE(app.Exists("tmp/" + MakeFileStem(key) + ".msg")) << key;
    }
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_EQ(stems.size(), 4u);
    EXPECT_EQ(keys.count("1899/12/30"), 0u);
}

// Keys that would name the same files: a Message-ID that is the backup
// folder's name, and readable messages with neither Message-ID nor date in
// two mailboxes. The content check reads each through, files each under a
// name of its own, and the mailboxes end as checked.
TEST(MailboxEnd, MessagesWithClashingKeysKeepFilesOfTheirOwn)
{
    testsrv::FakeServer a, b;
    Login(a, "c1", 2);
    a.Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("RETR 1").SendLine("+OK")
        .Send("From: a@ok.example\r\nSubject: one\r\nMessage-ID: deleted\r\n\r\nbody of one\r\n.\r\n")
        .Expect("LIST 2").SendLine("+OK 2 100")
        .Expect("RETR 2").SendLine("+OK").Send("Subject: c1\r\n\r\nbody of c1\r\n.\r\n")
        .Expect("QUIT").SendLine("+OK");
    Login(b, "c2", 1);
    b.Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("RETR 1").SendLine("+OK").Send("Subject: c2\r\n\r\nbody of c2\r\n.\r\n")
        .Expect("QUIT").SendLine("+OK");
    a.Start();
    b.Start();
    AppFolder app;
    app.WriteSettings({{"c1", "127.0.0.1", "pw"}, {"c2", "localhost", "pw"}});
    const int pa = a.Port(), pb = b.Port();
    Harness h(app, [pa, pb](const std::string& host) { return host == "localhost" ? pb : pa; });
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle(20000));
    EXPECT_TRUE(a.Mismatches().empty());
    EXPECT_TRUE(b.Mismatches().empty());
    for (const auto& s : h.port.statusTexts)
        EXPECT_EQ(s.find(plat::Gbk("失败")), std::string::npos) << plat::GbkToUtf8(s);

    ASSERT_EQ(h.rows.RowCount(), 3u);
    std::set<std::string> stems;
    for (const auto& row : h.rows.Rows()) {
        const std::string stem = MakeFileStem(row.SubItems[siMessageKey]);
        stems.insert(stem);
        const std::string subject = row.SubItems[siSubject];
        EXPECT_NE(app.Read("tmp/" + stem).find("body of " + subject), std::string::npos) << subject;
    }
    EXPECT_EQ(stems.size(), 3u);
    EXPECT_TRUE(std::filesystem::is_directory(app.Dir() + "tmp/deleted"));
}

} // namespace
