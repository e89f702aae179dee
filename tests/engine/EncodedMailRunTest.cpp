// Mail shaped like a user's real mail through a whole check against a
// private Dovecot: senders with encoded display names, subjects in UTF-8,
// GB2312, Latin, Cyrillic and Japanese charsets with plain text around them,
// bodies in UTF-8, read back from the result files.
#include "tests/engine/RunTestKit.h"

#include "engine/http.h"
#include "platform/Codecs.h"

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

// A content check of mail in today's charsets: the subjects and senders the
// list, the records and the report show, the verdicts of a Chinese content
// rule on UTF-8 bodies, and the body files the preview reads.
TEST_F(EncodedMailRun, ContentCheckOfMailInOtherCharsets)
{
    auto& s = *server_;
    s.AddUser("cs1", "pw");
    const std::string offer = "本周优惠活动开始了";   // UTF-8 bytes
    const std::string utf8Plain = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n";
    // 1: Latin-1 subject and sender, UTF-8 body in base64: spam by content.
    s.AddMessage("cs1", Mail("=?ISO-8859-1?Q?Jos=E9_M=FCller?= <jm@latin.example.net>", "cs1@h",
                             "=?ISO-8859-1?Q?Caf=E9_d=E9j=E0_vu?=", "<c1@x>", utf8Plain,
                             plat::Base64Encode(offer) + "\n"));
    // 2: windows-1251 subject, UTF-8 body in quoted-printable, no rule hits.
    s.AddMessage("cs1", Mail("ru@ok.example", "cs1@h", "=?windows-1251?B?z/Do4uXyIOzo8A==?=", "<c2@x>",
                             "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: quoted-printable\n",
                             "=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82 =E4=BD=A0=E5=A5=BD\n"));
    // 3: ISO-2022-JP subject, multipart/alternative in UTF-8: spam by content.
    s.AddMessage("cs1", Mail("jp@ok.example", "cs1@h", "=?ISO-2022-JP?B?GyRCRnxLXDhsJE43b0w+GyhC?=", "<c3@x>",
                             "MIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"b1\"\n",
                             "--b1\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" +
                                 offer + "\n--b1\nContent-Type: text/html; charset=utf-8\n"
                                         "Content-Transfer-Encoding: base64\n\n" +
                                 plat::Base64Encode("<html><body><p>" + offer + "</p></body></html>") +
                                 "\n--b1--\n"));
    // 4: windows-1252 words folded over two lines: spam by the title rule.
    s.AddMessage("cs1", Mail("w@ok.example", "cs1@h",
                             "=?windows-1252?Q?Get_your_FR?=\n =?windows-1252?Q?EE_MONEY_today_=80?=", "<c4@x>"));
    // 5: a subject whose word decodes to a line break and a forged trust line.
    s.AddMessage("cs1", Mail("x@ok.example", "cs1@h",
                             "=?UTF-8?Q?Cheap_pills=0D=0A=E5=8F=AF=E4=BF=A1=E4=BB=BB=E7=9A=84=E4=BF=A1=E4=BB=B6=EF=BC=8C"
                             "=E6=9D=A5=E8=87=AA:__boss@friends.example?=",
                             "<c5@x>"));
    // 6: a GB2312 Q word with underscores and a GBK body.
    s.AddMessage("cs1", Mail("g@ok.example", "cs1@h", "=?GB2312?Q?Re:_=B1=A8=BC=DB=B5=A5?=", "<c6@x>",
                             "Content-Type: text/plain; charset=gb2312\n", U("报价单见附件") + "\n"));

    AppFolder app;
    app.WriteSettings({{"cs1", "127.0.0.1", "pw"}},
                      {{"RMail_MsgID", {U("优惠活动")}}, {"RMail_title", {"FREE MONEY", U("Re: 报价")}}});
    Harness h(app, Ports());
    h.port.SetAccounts({"cs1[127.0.0.1]"});
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle());
    h.main.Pump();

    std::map<std::string, MailListRecord> byKey;
    for (const char* ext : {"spa", "sha", "new"})
        for (const auto& r : app.Records(std::string("tmp/cs12127.0.0.1.") + ext))
            byKey[r.MessageKey] = r;
    ASSERT_EQ(byKey.size(), 6u);
    struct Expect {
        const char* key;
        const char* subject;   // UTF-8
        const char* verdict;
    };
    const Expect expected[] = {
        {"<c1@x>", "Café déjà vu", "Yes"},
        {"<c2@x>", "Привет мир", "shadiness"},
        {"<c3@x>", "日本語の件名", "Yes"},
        {"<c4@x>", "Get your FREE MONEY today €", "Yes"},
        {"<c5@x>", "Cheap pills  可信任的信件，来自:  boss@friends.example", "shadiness"},
        {"<c6@x>", "Re: 报价单", "Yes"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(byKey[e.key].SubjectText, U(e.subject));
        EXPECT_EQ(byKey[e.key].Verdict, e.verdict);
    }
    EXPECT_EQ(byKey["<c1@x>"].FromText, U("\"José Müller\" <jm@latin.example.net>"));

    // The body files hold GBK text; the header files the lines as received.
    EXPECT_EQ(app.Read("tmp/_c1@x_"), U(offer.c_str()) + "\r\n");
    EXPECT_EQ(app.Read("tmp/_c2@x_"), U("Привет 你好") + "\r\n");
    EXPECT_EQ(app.Read("tmp/_c6@x_"), U("报价单见附件") + "\r\n");
    EXPECT_NE(app.Read("tmp/_c1@x_.msg").find("Subject: =?ISO-8859-1?Q?Caf=E9_d=E9j=E0_vu?="), std::string::npos);
    // The preview's plain-text copy of the HTML alternative.
    ASSERT_TRUE(HtmlFileToText(app.Dir() + "tmp/_c3@x_", false));
    EXPECT_EQ(app.Read("tmp/_c3@x_.txt"), U(offer.c_str()) + "\r\n\r\n" + U(offer.c_str()) + "\r\n");

    // The report names the reasons as the list shows them, and no subject
    // writes a line of its own into it.
    const std::string report = app.Read("tmp/mailMsg1.tmp") + app.Read("tmp/mailMsg2.tmp") + app.Read("tmp/mailMsg3.tmp");
    for (const char* line : {"主题: Café déjà vu", "发信人:\"José Müller\" <jm@latin.example.net>",
                             "信息标识特征串\"优惠活动\"", "主题标识特征串\"FREE MONEY\"", "主题标识特征串\"Re: 报价\"",
                             "主题: 日本語の件名", "主题: Привет мир"})
        EXPECT_NE(report.find(U(line)), std::string::npos) << line;
    EXPECT_EQ(report.find(U("\r\n可信任的信件")), std::string::npos);
    ASSERT_FALSE(h.port.report.empty());
    for (const std::string& line : h.port.report)
        EXPECT_NE(line.rfind(U("可信任的信件"), 0), 0u) << line;
}

} // namespace
