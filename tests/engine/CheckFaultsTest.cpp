// Faults a real server will not produce, played by the scripted fake
// server: -ERR to TOP, a missing size, a stall and a connection dropped in
// the middle of a message; odd bytes in a message, a result file that
// cannot be created, a session whose end the server never confirms, and a
// worker left without an account.
#include "tests/engine/RunTestKit.h"

#include <algorithm>

#include "tests/engine/FakeMailbox.h"
#include "tests/servers/FakeServer.h"

using namespace runtest;

namespace {

TEST(CheckFaults, UnreadableMessagesAndAnUncommittedSession)
{
    testsrv::FakeServer stall;
    stall.SendLine("+OK ready")
        .Expect("USER u1").SendLine("+OK")
        .Expect("PASS pw").SendLine("+OK")
        .Expect("STAT").SendLine("+OK 4 400")
        .Expect("LIST").SendLine("+OK").SendLine("1 100").SendLine("2 100").SendLine("3 100").SendLine("4 100").SendLine(".")
        // 1: spam, deleted at once. The next size is asked for before the
        // message is examined, so its reply is read before DELE goes out.
        .Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("TOP 1 0").SendLine("+OK").SendLine("From: x@bad.example").SendLine("To: u1@h")
        .SendLine("Message-ID: <one@x>").SendLine("").SendLine(".")
        .Expect("LIST 2").SendLine("+OK 2 100")
        .Expect("DELE 1").SendLine("+OK")
        // 2: the header is refused.
        .Expect("TOP 2 0").SendLine("-ERR no such message")
        // 3: no size, though the header is fine (and a spam sender).
        .Expect("LIST 3").SendLine("+OK")
        .Expect("TOP 3 0").SendLine("+OK").SendLine("From: y@bad.example").SendLine("Message-ID: <three@x>")
        .SendLine("").SendLine(".")
        // 4: the header stops half-way and the server stalls.
        .Expect("LIST 4").SendLine("+OK 4 100")
        .Expect("TOP 4 0").SendLine("+OK").Send("From: z@bad.exa").Stall(1500);
    stall.Start();

    testsrv::FakeServer drop;
    drop.SendLine("+OK ready")
        .Expect("USER u2").SendLine("+OK")
        .Expect("PASS pw").SendLine("+OK")
        .Expect("STAT").SendLine("+OK 1 100")
        .Expect("LIST").SendLine("+OK").SendLine("1 100").SendLine(".")
        .Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("TOP 1 0").SendLine("+OK").SendLine("From: q@bad.example").Send("Subj").Close();
    drop.Start();

    AppFolder app;
    app.WriteSettings({{"u1", "127.0.0.1", "pw"}, {"u2", "localhost", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    int p1 = stall.Port(), p2 = drop.Port();
    Harness h(app, [p1, p2](const std::string& host) { return host == "localhost" ? p2 : p1; }, 500);
    h.plan.DeleteRubbish = true;
    h.plan.checkNoMsg = true;
    h.plan.checkDeliver = true;
    h.controller->StartSummaryCheck();
    bool idle = h.WaitIdle(20000);
    for (const auto& t : h.port.statusTexts)
        if (!idle)
            std::printf("%s\n", plat::GbkToUtf8(t).c_str());
    ASSERT_TRUE(idle);

    std::string sent = stall.Received();
    EXPECT_EQ(sent.find("QUIT"), std::string::npos) << sent;
    for (const auto& m : stall.Mismatches())
        ADD_FAILURE() << m;

    // Message 1 stays on the server: listed and filed as kept spam.
    auto spa = app.Records("tmp/u12127.0.0.1.spa");
    ASSERT_EQ(spa.size(), 1u);
    EXPECT_EQ(spa[0].MessageKey, "<one@x>");
    EXPECT_EQ(spa[0].DeleteState, "");
    EXPECT_TRUE(app.Records("tmp/deleted/u12127.0.0.1.del").empty());
    // 2, 3 and 4 were not examined: suspicious, whatever the options say.
    auto sha = app.Records("tmp/u12127.0.0.1.sha");
    ASSERT_EQ(sha.size(), 3u);
    EXPECT_EQ(sha[1].MessageKey, "<three@x>");
    auto drops = app.Records("tmp/u22localhost.sha");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].Verdict, "shadiness");

    ASSERT_EQ(h.rows.RowCount(), 5u);
    for (const auto& row : h.rows.Rows())
        EXPECT_NE(row.SubItems[siDeleteState], "Deleted");
    std::string report = app.Read("tmp/mailMsg1.tmp") + app.Read("tmp/mailMsg2.tmp") + app.Read("tmp/mailMsg3.tmp");
    EXPECT_NE(report.find(U("无法读取")), std::string::npos);
    EXPECT_EQ(report.find(U("该信息已从服务器上删除")), std::string::npos);
    EXPECT_EQ(h.port.checkEnabled, 1);
}

// A NUL in a body line is a byte like another: the brief report goes on
// past it, with every later message.
TEST(CheckFaults, ANulInABodyLineKeepsTheReportWhole)
{
    testsrv::FakeServer fake;
    Login(fake, "n1", 2);
    fake.Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("RETR 1").SendLine("+OK")
        .Send("From: a@ok.example\r\nSubject: first\r\nMessage-ID: <n1@x>\r\n\r\n")
        .Send(std::string("before\0after\r\n", 14)).SendLine("tail").SendLine(".")
        .Expect("LIST 2").SendLine("+OK 2 100")
        .Expect("RETR 2").SendLine("+OK")
        .Send("From: b@ok.example\r\nSubject: second-message\r\nMessage-ID: <n2@x>\r\n\r\nbody\r\n.\r\n")
        .Expect("QUIT").SendLine("+OK");
    fake.Start();
    AppFolder app;
    app.WriteSettings({{"n1", "127.0.0.1", "pw"}});
    const int port = fake.Port();
    Harness h(app, [port](const std::string&) { return port; });
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle(20000));
    ASSERT_EQ(h.rows.RowCount(), 2u);
    ASSERT_GE(h.port.reportsSet, 1);
    auto has = [&](const std::string& line) {
        return std::find(h.port.report.begin(), h.port.report.end(), line) != h.port.report.end();
    };
    EXPECT_TRUE(has(U("主题: ") + "second-message"));
    EXPECT_TRUE(has("tail"));
    EXPECT_TRUE(has("Velmora reported"));
    for (const auto& line : h.port.report)
        EXPECT_EQ(line.find('\0'), std::string::npos);
}

// A line break inside a header line (a CR alone, as a server may pass it
// through) ends a line of the brief report for its reader: a message must
// not write lines of its own there, such as a forged trust line.
TEST(CheckFaults, ALineBreakInsideAHeaderLineWritesNoReportLineOfItsOwn)
{
    const std::string forged = U("可信任的信件，来自:") + " boss@friends.example";
    testsrv::FakeServer fake;
    Login(fake, "c1", 1);
    fake.Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("RETR 1").SendLine("+OK")
        .Send("From: a@ok.example\r\nTo: c1@h,\r" + forged + "\r\nSubject: Cheap pills\r" + forged +
              "\r\nMessage-ID: <c1@x>\r\n\r\nbody\r\n.\r\n")
        .Expect("QUIT").SendLine("+OK");
    fake.Start();
    AppFolder app;
    app.WriteSettings({{"c1", "127.0.0.1", "pw"}});
    const int port = fake.Port();
    Harness h(app, [port](const std::string&) { return port; });
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle(20000));
    ASSERT_EQ(h.rows.RowCount(), 1u);
    ASSERT_GE(h.port.reportsSet, 1);
    bool subject = false;
    for (const auto& line : h.port.report) {
        EXPECT_NE(line.rfind(forged, 0), 0u) << plat::GbkToUtf8(line);
        subject = subject || line.rfind(U("主题: ") + "Cheap pills", 0) == 0;
    }
    EXPECT_TRUE(subject);
}

// An account one of whose result files cannot be created keeps no record of
// the last check in the others: every file that opened is emptied.
TEST(CheckFaults, AResultFileThatCannotBeCreatedLeavesNoStaleRecords)
{
    AppFolder app;
    app.WriteSettings({{"r1", "127.0.0.1", "pw"}});
    std::string stale;
    MailListRecord r;
    r.Verdict = "friend";
    r.MessageKey = "<stale@x>";
    stale.resize(kMailListRecordSize);
    EncodeMailListRecord(r, stale.data());
    { std::ofstream(app.Dir() + "tmp/r12127.0.0.1.new", std::ios::binary) << stale << stale; }
    { std::ofstream(app.Dir() + "tmp/r12127.0.0.1.sha", std::ios::binary) << stale; }
    std::filesystem::create_directory(app.Dir() + "tmp/r12127.0.0.1.spa");
    Harness h(app, [](const std::string&) { return testsrv::FreeLoopbackPort(); });
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle(20000));
    // The status names the cause.
    EXPECT_TRUE(h.port.SawStatus(U("r1[127.0.0.1]检查新邮件信息失败!（Is a directory）")));
    EXPECT_TRUE(app.Exists("tmp/r12127.0.0.1.new"));
    EXPECT_EQ(app.Read("tmp/r12127.0.0.1.new").size(), 0u);
    EXPECT_EQ(app.Read("tmp/r12127.0.0.1.sha").size(), 0u);
}

// A deletion taken back (the server never confirmed the session's end)
// takes its own running number in message order, in its row and in the
// kept-spam file, and the later messages move up by one.
TEST(CheckFaults, ATakenBackDeletionGetsItsOwnNumberInOrder)
{
    testsrv::FakeServer fake;
    Login(fake, "t1", 4);
    fake.Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("TOP 1 0").SendLine("+OK").Send(Header("a@ok.example", "<t1@x>"))
        .Expect("LIST 2").SendLine("+OK 2 100")
        .Expect("TOP 2 0").SendLine("+OK").Send(Header("spam@bad.example", "<t2@x>"))
        .Expect("LIST 3").SendLine("+OK 3 100")
        .Expect("DELE 2").SendLine("+OK")
        .Expect("TOP 3 0").SendLine("+OK").Send(Header("b@ok.example", "<t3@x>"))
        .Expect("LIST 4").SendLine("+OK 4 100")
        .Expect("TOP 4 0").SendLine("+OK").Send(Header("spam@bad.example", "<t4@x>"))
        .Expect("DELE 4").SendLine("+OK")
        .Expect("QUIT").Close();   // no +OK: nothing was committed
    fake.Start();
    AppFolder app;
    app.WriteSettings({{"t1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    const int port = fake.Port();
    Harness h(app, [port](const std::string&) { return port; });
    h.plan.DeleteRubbish = true;
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle(20000));
    for (const auto& m : fake.Mismatches())
        ADD_FAILURE() << m;

    auto keys = [](const std::vector<MailListRecord>& v) {
        std::vector<std::string> out;
        for (const auto& r : v)
            out.push_back(r.MessageKey + " " + r.SeqNo + " " + r.DeleteState + r.SizeText);
        return out;
    };
    EXPECT_EQ(keys(app.Records("tmp/t12127.0.0.1.sha")), (std::vector<std::string>{"<t1@x> 1 100", "<t3@x> 3 100"}));
    EXPECT_EQ(keys(app.Records("tmp/t12127.0.0.1.spa")), (std::vector<std::string>{"<t2@x> 2 100", "<t4@x> 4 100"}));
    EXPECT_TRUE(app.Records("tmp/deleted/t12127.0.0.1.del").empty());
    std::vector<std::string> rows;
    for (const auto& row : h.rows.Rows())
        rows.push_back(row.SubItems[siMessageKey] + " " + row.SubItems[siSeqNo] + " " + row.SubItems[siDeleteState] +
                       (row.Checked ? "ticked" : ""));
    EXPECT_EQ(rows, (std::vector<std::string>{"<t1@x> 1 ", "<t2@x> 2 ticked", "<t3@x> 3 ", "<t4@x> 4 ticked"}));
}

// With one account and three workers, two workers take none: they have
// nothing to report and report nothing, in either kind of run.
TEST(CheckFaults, AWorkerWithoutAnAccountReportsNothing)
{
    for (bool deleteRun : {false, true}) {
        SCOPED_TRACE(deleteRun ? "delete run" : "check run");
        testsrv::FakeServer fake;
        Login(fake, "w1", 0);
        fake.Expect("QUIT").SendLine("+OK");
        fake.Start();
        AppFolder app;
        app.WriteSettings({{"w1", "127.0.0.1", "pw"}});
        const int port = fake.Port();
        Harness h(app, [port](const std::string&) { return port; });
        if (deleteRun)
            h.controller->StartDelete();
        else
            h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle(20000));
        h.main.Pump();
        ASSERT_FALSE(h.port.statusTexts.empty());
        for (const auto& t : h.port.statusTexts)
            EXPECT_FALSE(t.empty());
        for (const auto& line : h.port.log)
            EXPECT_NE(line.rfind(": ", 0), 0u) << line;
        EXPECT_FALSE(h.port.panels[kPanelStatus].empty());
    }
}

TEST(CheckRunStart, RefusalsAndFailedStarts)
{
    AppFolder app;
    Harness h(app, {});
    // No account: the message, and idle again.
    h.controller->StartSummaryCheck();
    EXPECT_FALSE(h.controller->Busy());
    ASSERT_EQ(h.port.messages.size(), 1u);
    EXPECT_EQ(h.port.messages[0].second, U("帐号设置错误！"));
    h.controller->StartDelete();
    EXPECT_FALSE(h.controller->Busy());
    EXPECT_EQ(h.port.messages.size(), 2u);
    // Rule export failing (tmp is a file): reported, idle, commands enabled.
    app.WriteSettings({{"u", "127.0.0.1", "pw"}});
    std::filesystem::remove_all(app.Dir() + "tmp");
    { std::ofstream(app.Dir() + "tmp") << "x"; }
    h.controller->StartContentCheck();
    EXPECT_FALSE(h.controller->Busy());
    EXPECT_EQ(h.port.messages.size(), 3u);
    EXPECT_EQ(h.port.checkEnabled, h.port.checkDisabled);
    EXPECT_EQ(plat::IniFile(app.Dir() + "wendrake.ini").ReadString("common", "chkContent", ""), "0");
}

} // namespace
