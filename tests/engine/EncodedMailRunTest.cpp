// Mail shaped like a user's real mail through a whole check against a
// private Dovecot: senders with encoded display names, subjects in UTF-8 and
// GB2312 with plain text around them, read back from the result files.
#include "tests/engine/RunTestKit.h"

#include "tests/servers/Dovecot.h"

using namespace runtest;

namespace {

class EncodedMailRun : public DovecotSuite<EncodedMailRun> {};

TEST_F(EncodedMailRun, SendersAndSubjectsAreDecodedAndJudged)
{
    auto& s = *server_;
    s.AddUser("enc1", "pw");
    // 张三 in GB2312 before its address: the sender rule must see the address.
    s.AddMessage("enc1", Mail("=?GB2312?B?1cXI/Q==?= <s7@sender7.example.com>", "enc1@h", "hello", "<m1@x>"));
    // A trusted sender with a UTF-8 name and a UTF-8 subject (会议).
    s.AddMessage("enc1", Mail("=?UTF-8?B?5byg5LiJ?= <boss@friends.example>", "enc1@h", "=?UTF-8?B?5Lya6K6u?=",
                              "<m2@x>"));
    // 李四 in UTF-8 Q; a reply subject with a GB2312 word (发票) inside text.
    s.AddMessage("enc1", Mail("=?utf-8?q?=E6=9D=8E=E5=9B=9B?= <li@ok.example>", "enc1@h",
                              "Re: =?GB2312?B?t6LGsQ==?= 2024", "<m3@x>"));
    // Two UTF-8 words folded onto two lines (你好 世界 joined: 你好世界).
    s.AddMessage("enc1", Mail("a@ok.example", "enc1@h", "=?UTF-8?B?5L2g5aW9?=\n =?UTF-8?B?5LiW55WM?=", "<m4@x>"));

    AppFolder app;
    app.WriteSettings({{"enc1", "127.0.0.1", "pw"}}, {{"RMail_addr", {"sender7.example.com"}},
                                                       {"RMail_title", {U("发票")}},
                                                       {"RMail_trust", {"friends.example"}}});
    Harness h(app, Ports());
    h.port.SetAccounts({"enc1[127.0.0.1]"});
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    h.main.Pump();

    const auto spa = app.Records("tmp/enc12127.0.0.1.spa");
    const auto news = app.Records("tmp/enc12127.0.0.1.new");
    const auto sha = app.Records("tmp/enc12127.0.0.1.sha");
    ASSERT_EQ(spa.size(), 2u);
    EXPECT_EQ(spa[0].MessageKey, "<m1@x>");
    EXPECT_EQ(spa[0].FromText, U("张三 <s7@sender7.example.com>"));
    EXPECT_EQ(spa[0].SubjectText, "hello");
    EXPECT_EQ(spa[0].Verdict, "Yes");
    EXPECT_EQ(spa[1].MessageKey, "<m3@x>");
    EXPECT_EQ(spa[1].FromText, U("李四 <li@ok.example>"));
    EXPECT_EQ(spa[1].SubjectText, U("Re: 发票 2024"));
    EXPECT_EQ(spa[1].Verdict, "Yes");
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].MessageKey, "<m2@x>");
    EXPECT_EQ(news[0].FromText, U("张三 <boss@friends.example>"));
    EXPECT_EQ(news[0].SubjectText, U("会议"));
    EXPECT_EQ(news[0].Verdict, "friend");
    ASSERT_EQ(sha.size(), 1u);
    EXPECT_EQ(sha[0].MessageKey, "<m4@x>");
    EXPECT_EQ(sha[0].SubjectText, U("你好世界"));
    EXPECT_EQ(sha[0].Verdict, "shadiness");

    // The report names the reasons and the trusted sender as the list shows them.
    const std::string report = app.Read("tmp/mailMsg1.tmp") + app.Read("tmp/mailMsg2.tmp") + app.Read("tmp/mailMsg3.tmp");
    for (const char* line : {"发件人地址特征串\"sender7.example.com\"", "主题标识特征串\"发票\"",
                             "可信任的信件，来自:  张三 <boss@friends.example>"})
        EXPECT_NE(report.find(U(line)), std::string::npos) << line;
    EXPECT_EQ(report.find("=?"), std::string::npos);
    EXPECT_EQ(h.port.captions[0][0], U("友好邮件 (1)"));
    EXPECT_EQ(h.port.captions[0][2], U("垃圾邮件 (2)"));
}

} // namespace
