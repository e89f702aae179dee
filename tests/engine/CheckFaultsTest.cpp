// Faults a real server will not produce, played by the scripted fake
// server: -ERR to TOP, a missing size, a stall and a connection dropped in
// the middle of a message.
#include "tests/engine/RunTestKit.h"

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
