// The message window's byte-text work on its own: the reply's address,
// greeting, subject and template, the saved text, the SMTP settings, and the
// reply message as it is built for sending.
#include <gtest/gtest.h>

#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "protocol/IdMessage.h"
#include "protocol/IdSMTP.h"
#include "tests/ui/letter/LetterTestKit.h"
#include "ui/LetterReply.h"

namespace {

using namespace lettertest;
using namespace ui::letter;

// Hands hand-made captions, text lines and settings straight to the reply functions and compares
// the results byte for byte in GBK, with no window involved. PrepareReply turns captions into a
// draft, FillReplyMessage turns boxes and settings into a mail message, and settings written to a
// temporary settings file are read back and passed on to ConfigureSmtp. The draft tests share this
// fixed day, so the date line in the template can be predicted. Its fraction 0.75 is 18:00, a time
// of day that must not show in that line.
const plat::TDateTime kToday = plat::EncodeDate(2026, 3, 7) + 0.75;

TEST(LetterReply, SenderCaptionGivesAddressAndGreeting)
{
    struct Case {
        const char* sender;     // UTF-8, after "发件人："
        const char* address;
        const char* greeting;   // the first reply line
    };
    // The name ends at "<" and keeps the space before it, which is why the first greeting reads
    // "Zhang San , 您好！". Without brackets the whole text is the address and the name ends at "@",
    // giving "li.si,". With neither sign the name is empty, though "nobody" still becomes the
    // address.
    const Case cases[] = {
        {"Zhang San <zhang@example.com>", "zhang@example.com", "Zhang San , 您好！"},
        {"张三 <zs@example.cn>", "zs@example.cn", "张三 , 您好！"},
        {"<only@example.com>", "only@example.com", ", 您好！"},
        {"li.si@example.com", "li.si@example.com", "li.si, 您好！"},
        {"nobody", "nobody", ", 您好！"},
        {"", "", ", 您好！"},
        // The first ">" before the first "<": no address, the name still ends at "<".
        {"a>b <c@d", "", "a>b , 您好！"},
        {"x <y@z", "", "x , 您好！"},
    };
    for (const Case& c : cases) {
        const ReplyDraft d = PrepareReply(G("发件人：") + G(c.sender), G("标题：x"), {}, kToday);
        EXPECT_EQ(d.sendTo, G(c.address)) << c.sender;
        // An empty draft has to end the test here, because indexing an empty vector is undefined.
        ASSERT_FALSE(d.lines.empty());
        EXPECT_EQ(d.lines[0], G(c.greeting)) << c.sender;
    }
}

TEST(LetterReply, SubjectIsReAndTheTrimmedSubject)
{
    // The blanks are trimmed from the subject before "Re: " is put in front, so an empty subject
    // still keeps the blank after the colon.
    EXPECT_EQ(PrepareReply(G("发件人：a@b"), G("标题：") + "  Hello ", {}, kToday).subject, "Re: Hello");
    EXPECT_EQ(PrepareReply(G("发件人：a@b"), G("标题：会议"), {}, kToday).subject, "Re: " + G("会议"));
    EXPECT_EQ(PrepareReply(G("发件人：a@b"), G("标题："), {}, kToday).subject, "Re: ");
}

TEST(LetterReply, TemplateLinesAreExact)
{
    const ReplyDraft d = PrepareReply(G("发件人：Zhang <z@example.com>"), G("标题：hi"),
                                      {G("第一行"), ".dot line", ""}, kToday);
    // Indexes 0 to 13 come before the quote and three lines follow it; the tests below count on
    // these positions. An empty source line is quoted as "| " and not skipped.
    const std::vector<std::string> expected = {
        G("Zhang , 您好！"),
        "", "", "", "", "",
        G("         此致"),
        G("敬礼！"),
        "",
        std::string(30, ' ') + G("2026年03月07日"),
        "",
        std::string(62, '-'),
        G(" 以下是您的来信摘要：") + std::string(41, ' '),
        std::string(62, '-'),
        G("| 第一行"),
        "| .dot line",
        "| ",
        std::string(61, '-'),
        G(" 您的来信摘要完毕") + std::string(44, ' '),
        std::string(61, '-'),
    };
    EXPECT_EQ(d.lines, expected);
    // Widths are counted in GBK bytes, two for each Chinese character. The opening title has 1 +
    // 10 * 2 + 41 = 62 bytes and the closing one 1 + 8 * 2 + 44 = 61, each as wide as its rules.
    EXPECT_EQ(d.lines[12].size(), 62u);
    EXPECT_EQ(d.lines[18].size(), 61u);
}

TEST(LetterReply, QuoteTakesAtMostElevenLinesAndStopsAtThePropertyMarker)
{
    auto numbered = [](int n) {
        std::vector<std::string> v;
        for (int i = 1; i <= n; ++i)
            v.push_back("line " + std::to_string(i));
        return v;
    };
    const std::string more = G("|     …… ……");
    struct Case {
        const char* what;
        std::vector<std::string> text;
        std::size_t quoted;
        bool more;
    };
    std::vector<std::string> marked = numbered(5);
    // The marker stands in the middle of the line, so it has to be found anywhere in it. The line
    // holding it is not quoted either, which leaves two of the five.
    marked[2] = G("x ########### 属性 ########## y");
    const Case cases[] = {
        {"empty text", {}, 0, false},
        {"3 lines", numbered(3), 3, false},
        {"10 lines", numbered(10), 10, false},
        {"11 lines", numbered(11), 11, true},
        {"20 lines", numbered(20), 11, true},
        {"marker on the third line", marked, 2, false},
    };
    for (const Case& c : cases) {
        const ReplyDraft d = PrepareReply(G("发件人：a@b"), G("标题：s"), c.text, kToday);
        const std::size_t extra = c.more ? 1 : 0;
        // The 17 are the 14 lines before the quote and the 3 after it. Ten text lines give 27;
        // eleven give 17 + 11 + 1 = 29, as the dotted line appears once the eleventh is taken.
        ASSERT_EQ(d.lines.size(), 17 + c.quoted + extra) << c.what;
        for (std::size_t i = 0; i < c.quoted; ++i)
            EXPECT_EQ(d.lines[14 + i], "| " + c.text[i]) << c.what;
        // Without the dotted line this index holds the closing rule, so both outcomes are checked
        // by one comparison.
        EXPECT_EQ(d.lines[14 + c.quoted] == more, c.more) << c.what;
        EXPECT_EQ(d.lines[14 + c.quoted + extra], std::string(61, '-')) << c.what;
    }
}

TEST(LetterReply, SavedTextAndItsName)
{
    const PropertyCaptions captions = {G("标题：会议"), G("发件人：张三"), G("组织："), G("收件人：me"),
                                       G("地址：→北京"), G("优先级：普通"), G("时间：t")};
    const std::string expected = G("标题：会议\r\n发件人：张三\r\n组织：\r\n收件人：me\r\n地址：→北京\r\n"
                                   "优先级：普通\r\n时间：t\r\n\r\n\r\n") +
                                 std::string(48, '-') + "\r\n" + G("正文\r\n\r\nend\r\n") + "\r\n";
    EXPECT_EQ(SavedTextBytes(captions, {G("正文"), "", "end"}), expected);
    // With no text the result ends after the rule: 48 dashes and 2 bytes of line break make the
    // 50, and the closing empty line follows.
    EXPECT_EQ(SavedTextBytes(captions, {}), expected.substr(0, expected.find(std::string(48, '-')) + 50) + "\r\n");

    // The ending is added even when the name has it already. Only outer blanks are trimmed, and a
    // blank name gives an empty path.
    EXPECT_EQ(SavedTextPath("/home/u/x.txt"), "/home/u/x.txt.txt");
    EXPECT_EQ(SavedTextPath("  /home/u/a b \t"), "/home/u/a b.txt");
    EXPECT_EQ(SavedTextPath(" \t "), "");
    EXPECT_EQ(SavedTextPath(""), "");
}

TEST(LetterReply, ReplyMessageIsLabelledAndKeepsBoxesToOneLine)
{
    TIdMessage m;
    SmtpSettings s;
    s.account = "me";
    s.myEmail = "me@example.com";
    ReplyInput in;
    in.sendTo = " to@example.com\r\n";
    in.cc = "a@x.com, b@y.com";
    in.subject = std::string("Re: a\r\nBcc: evil@example.com\0x", 31);
    in.body = {"line"};
    FillReplyMessage(m, s, in);
    EXPECT_EQ(m.From.Address(), "me@example.com");
    ASSERT_EQ(m.Recipients.Count(), 1);
    EXPECT_EQ(m.Recipients.AddressAt(0)->Address(), "to@example.com");
    // The Cc text is one mailbox, taken whole.
    ASSERT_EQ(m.CCList.Count(), 1);
    EXPECT_EQ(m.CCList.AddressAt(0)->Address(), "a@x.com,b@y.com");
    EXPECT_EQ(m.Subject, "Re: aBcc: evil@example.comx");

    const auto block = m.BuildHeaderLines();
    std::string text;
    for (const std::string& line : block->Lines())
        text += line + "\n";
    EXPECT_EQ(block->IndexOfField("Bcc"), -1) << text;
    EXPECT_NE(text.find("Content-Type: text/plain;\n\tcharset=\"GBK\"\n"), std::string::npos) << text;
    EXPECT_EQ(block->ValueOf("Content-Transfer-Encoding"), "base64") << text;
    EXPECT_EQ(block->ValueOf("MIME-Version"), "1.0") << text;

    // A second reply from the same window: one MIME-Version line, no Cc without "@".
    in.cc = "nobody";
    FillReplyMessage(m, s, in);
    EXPECT_EQ(m.CCList.Count(), 0);
    const auto again = m.BuildHeaderLines();
    int versions = 0;
    for (const std::string& line : again->Lines())
        versions += line.rfind("MIME-Version:", 0) == 0;
    EXPECT_EQ(versions, 1);
}

// A box holds a mailbox: its display name goes into the header as a GBK
// encoded word (ASCII names quoted), its address alone to the envelope.
TEST(LetterReply, DisplayNamesAreEncodedAndAddressesKeptApart)
{
    TIdMessage m;
    SmtpSettings s;
    s.account = "me";
    s.myEmail = "me@example.com";
    ReplyInput in;
    in.sendTo = G(" 張三們 <zhang@example.com> ");
    in.cc = "Li Si <li@example.com>";
    in.subject = G("Re: 镕");
    FillReplyMessage(m, s, in);
    ASSERT_EQ(m.Recipients.Count(), 1);
    EXPECT_EQ(m.Recipients.AddressAt(0)->Address(), "zhang@example.com");
    ASSERT_EQ(m.CCList.Count(), 1);
    EXPECT_EQ(m.CCList.AddressAt(0)->Address(), "li@example.com");
    const auto block = m.BuildHeaderLines();
    EXPECT_EQ(block->ValueOf("To"), "=?GBK?B?" + plat::Base64Encode(G("張三們")) + "?= <zhang@example.com>");
    EXPECT_EQ(block->ValueOf("Cc"), "\"Li Si\" <li@example.com>");
    EXPECT_EQ(block->ValueOf("Subject"), "Re: =?GBK?B?" + plat::Base64Encode(G("镕")) + "?=");
    for (const std::string& line : block->Lines())
        for (char c : line)
            EXPECT_LT(static_cast<unsigned char>(c), 0x80) << line;
}

TEST(LetterReply, ABoxWithoutAMailAddressKeepsTheReplyFromBeingSent)
{
    struct Case {
        const char* to;   // UTF-8
        const char* cc;
        AddressFault fault;
    };
    const Case cases[] = {
        {"zhang@example.com", "", AddressFault::None},
        {"张三 <zhang@example.com>", "李四 <li@example.com>", AddressFault::None},
        {"zhang@example.com", "no address here", AddressFault::None},   // no "@": no Cc at all
        {"", "", AddressFault::Recipient},
        {"   ", "", AddressFault::Recipient},
        {"张三", "", AddressFault::Recipient},
        {"张三 <>", "", AddressFault::Recipient},
        {"zhang", "", AddressFault::Recipient},
        {"张三@例子.中国", "", AddressFault::Recipient},
        {"zhang@example.com", "李四@例子.中国", AddressFault::Cc},
        // Two addresses in one box, or a separator left over.
        {"a@b.com, c@d.com", "", AddressFault::Recipient},
        {"a@b.com,c@d.com", "", AddressFault::Recipient},
        {"a@b.com;", "", AddressFault::Recipient},
        {"a@b.com; c@d.com", "", AddressFault::Recipient},
        {"a@b.com>", "", AddressFault::Recipient},
        {"a@b.com c@d.com", "", AddressFault::Recipient},   // the parser drops the blank
        {"张三 <a@b.com> 李四 <c@d.com>", "", AddressFault::Recipient},
        {"x@@y", "", AddressFault::Recipient},
        {"a(x)@b.com", "", AddressFault::Recipient},   // the parser leaves "@b.com"
        {"@b.com", "", AddressFault::Recipient},
        {"a@", "", AddressFault::Recipient},
        {"zhang@example.com", "a@x.com, b@y.com", AddressFault::Cc},
        {"zhang@example.com", "a@x.com;", AddressFault::Cc},
        {"first.last+tag@sub.example.com", "", AddressFault::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.to) + " / " + c.cc);
        ReplyInput in;
        in.sendTo = G(c.to);
        in.cc = G(c.cc);
        EXPECT_EQ(CheckReplyAddresses(in), c.fault);
    }
    EXPECT_EQ(AddressFaultText(AddressFault::Recipient), G("收件人地址不正确！"));
    EXPECT_EQ(AddressFaultText(AddressFault::Cc), G("抄送地址不正确！"));
}

TEST(LetterReply, TheSendsTimeBoundGrowsWithTheReply)
{
    ReplyInput in;
    EXPECT_EQ(SendTimeLimit(in, 60000), 60000);
    in.body = {std::string(1022, 'x')};   // with its line end: one KiB
    EXPECT_EQ(SendTimeLimit(in, 60000), 61000);
    in.body.push_back("y");
    EXPECT_EQ(SendTimeLimit(in, 60000), 62000);
    in.body = std::vector<std::string>(3000, std::string(1022, 'x'));
    EXPECT_EQ(SendTimeLimit(in, 500), 3000500);
}

TEST(LetterReply, SmtpSettingsAndTheirDefaults)
{
    AppFolder app;
    SmtpSettings s = ReadSmtpSettings(app.IniPath());
    EXPECT_EQ(s.authType, 0);
    EXPECT_EQ(s.portText, "");
    // The default is account, "@" and server; with both empty only the sign is left.
    EXPECT_EQ(s.myEmail, "@");

    SmtpKeys k;
    k.authType = "1";
    k.server = "smtp.example.com";
    k.port = "2525";
    k.account = "user";
    k.password = "pa ss";
    k.myEmail = nullptr;
    WriteSmtpSettings(app, k);
    EXPECT_NE(ReadFile(app.IniPath()).find("password="), std::string::npos);
    // The password may not stand readable in the file, yet must come back unchanged when read.
    EXPECT_EQ(ReadFile(app.IniPath()).find("pa ss"), std::string::npos);
    s = ReadSmtpSettings(app.IniPath());
    EXPECT_EQ(s.authType, 1);
    EXPECT_EQ(s.password, "pa ss");
    EXPECT_EQ(s.myEmail, "user@smtp.example.com");

    TIdSMTP smtp;
    ConfigureSmtp(smtp, s);
    EXPECT_EQ(smtp.AuthenticationType(), atLogin);
    EXPECT_TRUE(smtp.UseEhlo());
    EXPECT_EQ(smtp.Host, "smtp.example.com");
    EXPECT_EQ(smtp.Port, 2525);
    EXPECT_EQ(smtp.Username, "user");
    EXPECT_EQ(smtp.Password, "pa ss");

    // Another number leaves the authentication as it was; a bad port changes nothing.
    s.authType = 7;
    s.portText = "25x";
    // A new server name is set along with the bad port, so a half-done change would show in Host.
    s.server = "other";
    EXPECT_THROW(ConfigureSmtp(smtp, s), plat::EConvertError);
    EXPECT_EQ(smtp.Host, "smtp.example.com");
    s.portText = "26";
    ConfigureSmtp(smtp, s);
    EXPECT_EQ(smtp.AuthenticationType(), atLogin);
    s.authType = 0;
    ConfigureSmtp(smtp, s);
    EXPECT_EQ(smtp.AuthenticationType(), atNone);
}

} // namespace
