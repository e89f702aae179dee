// A connection that breaks, trickles or is stopped inside a mailbox, played
// by the scripted fake server: what was read whole is judged, what was cut
// is listed unexamined, what was never read is not listed, and nothing is
// committed on the server.
#include "tests/engine/RunTestKit.h"

#include "tests/engine/FakeMailbox.h"
#include "tests/servers/FakeServer.h"

using namespace runtest;

namespace {

int Ports(testsrv::FakeServer& s, const std::string&) { return s.Port(); }

std::vector<std::string> Keys(const std::vector<MailListRecord>& v)
{
    std::vector<std::string> out;
    for (const auto& r : v)
        out.push_back(r.MessageKey + " " + r.Verdict + " " + r.SeqNo);
    return out;
}

// A reply to RETR that breaks inside the header block leaves raw header
// lines but no parsed field: the message was not read, and is listed
// unexamined in a content check as in a summary check, never judged.
TEST(CheckBreak, AHeaderCutShortIsNeverJudged)
{
    for (bool content : {false, true}) {
        SCOPED_TRACE(content ? "content check" : "summary check");
        testsrv::FakeServer fake;
        Login(fake, "h1", 2);
        fake.Expect("LIST 1").SendLine("+OK 1 100")
            .Expect(content ? "RETR 1" : "TOP 1 0").SendLine("+OK")
            .SendLine("From: x@bad.example").SendLine("To: h1@h").Close();
        fake.Start();
        AppFolder app;
        app.WriteSettings({{"h1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
        Harness h(app, [&](const std::string& host) { return Ports(fake, host); }, 2000);
        h.plan.DeleteRubbish = true;
        h.plan.checkNoMsg = true;
        if (content)
            h.controller->StartContentCheck();
        else
            h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle(20000));

        EXPECT_EQ(fake.Received().find("DELE"), std::string::npos);
        ASSERT_EQ(h.rows.RowCount(), 1u);
        EXPECT_EQ(h.rows.Row(0).SubItems[siVerdict], "shadiness");
        EXPECT_FALSE(h.rows.Row(0).Checked);
        EXPECT_EQ(app.Records("tmp/h12127.0.0.1.sha").size(), 1u);
        EXPECT_TRUE(app.Records("tmp/h12127.0.0.1.spa").empty());
        EXPECT_TRUE(app.Records("tmp/deleted/h12127.0.0.1.del").empty());
        std::string report = app.Read("tmp/mailMsg1.tmp") + app.Read("tmp/mailMsg2.tmp") + app.Read("tmp/mailMsg3.tmp");
        EXPECT_NE(report.find("?? "), std::string::npos);
        EXPECT_EQ(report.find("!! "), std::string::npos);
    }
}

// Once the connection is broken inside a mailbox, the mailbox ends: the
// message being read when it broke is listed unexamined (when its reply had
// begun), later messages are never listed, the account fails, nothing goes
// to the server any more, and a deletion held back is filed as kept spam.
TEST(CheckBreak, ABrokenConnectionEndsTheMailbox)
{
    struct Case {
        const char* name;
        // The script from the reply to "LIST 2" on; empty: the mailbox's
        // own listing breaks.
        std::function<void(testsrv::FakeServer&)> tail;
        bool secondListed;
    } cases[] = {
        {"garbage for a size", [](testsrv::FakeServer& s) { s.SendLine("*garbage*"); }, false},
        {"drop in a header",
         [](testsrv::FakeServer& s) {
             s.SendLine("+OK 2 100").Expect("DELE 1").SendLine("+OK").Expect("TOP 2 0").SendLine("+OK")
                 .SendLine("From: a@ok.example").Close();
         },
         true},
        {"stall in a header",
         [](testsrv::FakeServer& s) {
             s.SendLine("+OK 2 100").Expect("DELE 1").SendLine("+OK").Expect("TOP 2 0").SendLine("+OK")
                 .SendLine("From: a@ok.example").Stall(1500);
         },
         true},
        {"listing cut by an empty line", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsrv::FakeServer fake;
        if (c.tail) {
            Login(fake, "b1", 4);
            fake.Expect("LIST 1").SendLine("+OK 1 100")
                .Expect("TOP 1 0").SendLine("+OK").Send(Header("spam@bad.example", "<b1@x>"))
                .Expect("LIST 2");
            c.tail(fake);
        } else {
            fake.SendLine("+OK ready")
                .Expect("USER b1").SendLine("+OK")
                .Expect("PASS pw").SendLine("+OK")
                .Expect("STAT").SendLine("+OK 4 400")
                .Expect("LIST").SendLine("+OK").SendLine("1 100").SendLine("").SendLine("2 100").SendLine(".")
                .Stall(300);
        }
        fake.Start();
        AppFolder app;
        app.WriteSettings({{"b1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
        Harness h(app, [&](const std::string& host) { return Ports(fake, host); }, 400);
        h.plan.DeleteRubbish = true;
        h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle(30000));

        std::string sent = fake.Received();
        EXPECT_EQ(sent.find("QUIT"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("LIST 3"), std::string::npos);
        EXPECT_EQ(sent.find("TOP 3"), std::string::npos);
        EXPECT_TRUE(h.port.SawStatus(U("b1[127.0.0.1]检查新邮件信息失败!")));
        EXPECT_FALSE(h.port.SawStatus(U("邮箱 b1[127.0.0.1]已被检查完毕。")));
        EXPECT_TRUE(app.Records("tmp/deleted/b12127.0.0.1.del").empty());

        std::vector<std::string> rows;
        for (const auto& row : h.rows.Rows())
            rows.push_back(row.SubItems[siMessageKey] + " " + row.SubItems[siVerdict] + " " +
                           row.SubItems[siDeleteState]);
        if (!c.tail) {
            EXPECT_TRUE(rows.empty()) << ::testing::PrintToString(rows);
            continue;
        }
        // The spam message was read whole: kept on the server, filed as
        // kept spam, ticked again.
        ASSERT_GE(rows.size(), 1u);
        EXPECT_EQ(rows[0], "<b1@x> Yes ");
        EXPECT_TRUE(h.rows.Row(0).Checked);
        EXPECT_EQ(Keys(app.Records("tmp/b12127.0.0.1.spa")), (std::vector<std::string>{"<b1@x> Yes 1"}));
        ASSERT_EQ(rows.size(), c.secondListed ? 2u : 1u) << ::testing::PrintToString(rows);
        if (c.secondListed) {
            EXPECT_EQ(h.rows.Row(1).SubItems[siVerdict], "shadiness");
            EXPECT_EQ(app.Records("tmp/b12127.0.0.1.sha").size(), 1u);
        }
    }
}

// Stop cuts a message short whatever the server does: a server that drips
// its reply a byte at a time, each in time, no longer holds the run until
// the message is in, and nothing of the session is committed.
TEST(CheckBreak, StopCutsATrickleShort)
{
    const std::string trickle = "From: a@ok.example\r\nSubject: late\r\nMessage-ID: <d1@x>\r\n\r\n.\r\n";
    for (bool deleteRun : {false, true}) {
        SCOPED_TRACE(deleteRun ? "delete run" : "check run");
        testsrv::FakeServer fake;
        Login(fake, "d1", 2);
        fake.Expect("LIST 1").SendLine("+OK 1 100").Expect("TOP 1 0").SendLine("+OK").Drip(trickle, 300);
        fake.Start();
        AppFolder app;
        app.WriteSettings({{"d1", "127.0.0.1", "pw"}});
        Harness h(app, [&](const std::string& host) { return Ports(fake, host); });
        const std::string first = deleteRun ? U("正在检查第 1 封邮件。") : U("正在检查第 1 封邮件！");
        if (deleteRun) {
            MailListRecord r;
            r.Verdict = "Yes";
            r.Mailbox = "d1[127.0.0.1]";
            r.MessageKey = "<d1@x>";
            h.rows.AddMailRow(r);
            h.controller->StartDelete();
        } else {
            h.controller->StartSummaryCheck();
        }
        ASSERT_TRUE(h.main.PumpUntil([&] { return h.port.SawStatus(first); }, 10000));
        h.main.PumpUntil([] { return false; }, 400);   // the worker waits on the trickle
        h.controller->Stop();
        ASSERT_TRUE(h.WaitIdle(30000));

        std::string sent = fake.Received();
        EXPECT_EQ(sent.find("DELE"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("TOP 2"), std::string::npos) << sent;
        for (const auto& row : h.rows.Rows()) {
            EXPECT_NE(row.SubItems[siSubject], "late");
            EXPECT_NE(row.SubItems[siDeleteState], "Deleted");
        }
        if (deleteRun) {
            EXPECT_TRUE(h.port.SawStatus(U("邮箱127.0.0.1[d1] 已被检测完毕！")));
        } else {
            // Ended as a stopped mailbox ends: its end texts, no failure.
            EXPECT_TRUE(h.port.SawStatus(U("邮箱 d1[127.0.0.1]已被检查完毕。")));
            EXPECT_FALSE(h.port.SawStatus(U("d1[127.0.0.1]检查新邮件信息失败!")));
        }
    }
}

// Without a Stop, a trickling message is given up after a bound of its own,
// although each byte came in time: it is listed unexamined.
TEST(CheckBreak, ATrickleHasAnOverallBound)
{
    testsrv::FakeServer fake;
    Login(fake, "t1", 1);
    fake.Expect("LIST 1").SendLine("+OK 1 100").Expect("TOP 1 0").SendLine("+OK")
        .Drip("From: spam@bad.example\r\nMessage-ID: <t1@x>\r\nSubject: " + std::string(100, 's') + "\r\n\r\n.\r\n", 100);
    fake.Start();
    AppFolder app;
    app.WriteSettings({{"t1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    Harness h(app, [&](const std::string& host) { return Ports(fake, host); }, 300);
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle(60000));
    ASSERT_EQ(h.rows.RowCount(), 1u);
    EXPECT_EQ(h.rows.Row(0).SubItems[siVerdict], "shadiness");
    EXPECT_EQ(fake.Received().find("QUIT"), std::string::npos);
}

} // namespace
