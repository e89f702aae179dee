// SMTP client: against a real aiosmtpd server for the dialogue and what
// arrives, against the scripted fake server for the replies aiosmtpd never
// gives and for the exact bytes the client sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/ByteText.h"
#include "platform/Codecs.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "protocol/IdMessage.h"
#include "protocol/IdSMTP.h"
#include "tests/servers/FakeServer.h"
#include "tests/servers/SmtpServer.h"

namespace {

using testsrv::FakeServer;
using testsrv::SmtpServer;

// The pointer that AddAddress returns is used at once to set the address and is neither kept nor
// freed here.
void AddTo(TIdEMailAddressList& list, const std::string& address)
{
    list.AddAddress()->SetAddress(address);
}

// The message the message window sends: a plain-text reply.
void FillReply(TIdMessage& m)
{
    m.From.SetText("Zhang <zhang@example.com>");
    AddTo(m.Recipients, "to1@example.com");
    AddTo(m.Recipients, "to2@example.com");
    AddTo(m.CCList, "cc1@example.com");
    // The blind copy must turn up among the envelope recipients but nowhere in the header block.
    AddTo(m.BccList, "bcc1@example.com");
    m.Subject = plat::Gbk("回复：关于下周的会议安排");
    m.ContentType = "text/plain;";
    // The lines that begin with a dot would be damaged or end the message early if the client did
    // not double that dot; the empty line and the GBK bytes must pass through as they are.
    m.Body = {plat::Gbk("你好，这是一封测试邮件。"), ".", ".x", "..two", "", plat::Gbk("——张")};
}

// Ends every line with CRLF, the last one too, so {"a", "b"} gives "a\r\nb\r\n". That is the form
// in which a message body arrives at the server.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

// Settings shared by the tests that connect. The fixed HeloName lets scripts and transcripts name
// "EHLO client.test" exactly.
void Configure(TIdSMTP& smtp, int port)
{
    smtp.Host = "127.0.0.1";
    smtp.Port = port;
    smtp.ReadTimeout = 10000;
    smtp.HeloName = "client.test";
}

// The header block as the client builds it, without its Date line (built
// from the current time when the message is sent).
std::vector<std::string> HeaderWithoutDate(const std::string& block)
{
    // Keeps the order of the remaining lines, so comparing two results also checks the order of
    // the headers.
    std::vector<std::string> out;
    for (const auto& l : plat::SplitLines(block))
        if (l.rfind("Date: ", 0) != 0)
            out.push_back(l);
    return out;
}

// The two settings constrain each other: choosing login switches EHLO on, and switching EHLO off
// puts the login type back to none. No connection is made here.
TEST(SmtpSettings, LoginNeedsEhloAndCopyTakesTheSettings)
{
    TIdSMTP smtp;
    EXPECT_EQ(smtp.Port, 25);
    EXPECT_EQ(smtp.AuthenticationType(), atNone);
    // EHLO goes off first, so the check two lines down proves that choosing login switched it back
    // on.
    smtp.StoreUseEhlo(false);
    smtp.StoreAuthenticationType(atLogin);
    EXPECT_TRUE(smtp.UseEhlo());
    smtp.StoreUseEhlo(false);
    EXPECT_EQ(smtp.AuthenticationType(), atNone);

    TIdSMTP source;
    // This order matters: with the two calls swapped, source would end at atNone and the copied
    // login type would prove nothing.
    source.StoreUseEhlo(false);
    source.StoreAuthenticationType(atLogin);
    source.Host = "mail.test";
    source.Port = 2525;
    source.Username = "u";
    source.Password = "p";
    source.MailAgent = "agent";
    // Differs from the empty name in smtp, so the later check for "" shows that a copy leaves the
    // target's own greeting name alone.
    source.HeloName = "not copied";
    smtp.CopyContentFrom(source);
    EXPECT_EQ(smtp.AuthenticationType(), atLogin);
    EXPECT_TRUE(smtp.UseEhlo());
    EXPECT_EQ(smtp.Host, "mail.test");
    EXPECT_EQ(smtp.Port, 2525);
    EXPECT_EQ(smtp.Username, "u");
    EXPECT_EQ(smtp.Password, "p");
    EXPECT_EQ(smtp.MailAgent, "agent");
    EXPECT_EQ(smtp.HeloName, "");
    // A plain connection has no SMTP settings to take, and the copy reports that with an exception
    // instead of copying a part.
    TIdTCPConnection other;
    EXPECT_THROW(smtp.CopyContentFrom(other), plat::EConvertError);
}

TEST(SmtpServerTest, PlainReplyArrivesWithHeaderBlockAndUnchangedBody)
{
    SmtpServer server;
    TIdSMTP smtp;
    Configure(smtp, server.Port());
    TIdMessage m;
    FillReply(m);
    // Built before the send, so its Date may differ from the one that goes out; both sides pass
    // through HeaderWithoutDate before they are compared.
    std::unique_ptr<TIdHeaderList> expected = m.BuildHeaderLines();

    smtp.OpenConnection(-1);
    smtp.SubmitMessage(m);
    smtp.CloseConnection();

    auto envelopes = server.Envelopes();
    // ASSERT rather than EXPECT, because envelopes[0] is read next and must exist.
    ASSERT_EQ(envelopes.size(), 1u);
    const auto& e = envelopes[0];
    EXPECT_EQ(e.mailFrom, "zhang@example.com");
    // Recipients go out in the order To, Cc, Bcc, which is why the list is compared as a sequence
    // and not as a set.
    EXPECT_EQ(e.rcptTos, (std::vector<std::string>{"to1@example.com", "to2@example.com", "cc1@example.com",
                                                    "bcc1@example.com"}));
    // The first empty line ends the header. Taking split + 2 characters keeps the CRLF of the last
    // header line, and split + 4 steps over the empty line: in "A: b\r\n\r\nx" split is 4, the
    // header is "A: b\r\n" and the body is "x".
    const std::size_t split = e.content.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos);
    const std::string header = e.content.substr(0, split + 2);
    const std::string body = e.content.substr(split + 4);
    EXPECT_EQ(body, Joined(m.Body));  // GBK bytes as they stand, "." and ".x" intact

    std::string built;
    for (int i = 0; i < expected->Count(); ++i)
        built += (*expected)[i] + "\r\n";
    EXPECT_EQ(HeaderWithoutDate(header), HeaderWithoutDate(built));
    // The Date line was left out of the comparison above, so its presence is checked separately.
    EXPECT_NE(header.find("\r\nDate: "), std::string::npos);
    EXPECT_EQ(header.find("Bcc"), std::string::npos);
    // MailAgent was left empty, and an empty agent must produce no header line at all.
    EXPECT_EQ(header.find("X-Mailer"), std::string::npos);

    // The subject is GB2312 encoded words that decode to the subject's bytes.
    std::string subject;
    // A long subject is folded over several lines. Continuation lines begin with a space or a tab
    // and are joined on; any other line ends the subject, so the folded lines of later headers are
    // not picked up.
    bool inSubject = false;
    for (const auto& l : plat::SplitLines(header)) {
        if (l.rfind("Subject: ", 0) == 0)
            inSubject = true, subject = l.substr(9);
        else if (inSubject && !l.empty() && (l[0] == ' ' || l[0] == '\t'))
            subject += l;
        else
            inSubject = false;
    }
    std::string decoded;
    std::size_t p = 0;
    // The opening mark is 11 characters long, so the Base64 text starts at p + 11 and runs to the
    // next "?=". The search then goes on behind that mark and passes over the white space between
    // two encoded words.
    while ((p = subject.find("=?GB2312?B?", p)) != std::string::npos) {
        std::size_t end = subject.find("?=", p + 11);
        ASSERT_NE(end, std::string::npos);
        decoded += plat::Base64Decode(subject.substr(p + 11, end - p - 11));
        p = end + 2;
    }
    // Compares raw GBK bytes: each word was decoded by itself and the pieces joined, so a subject
    // split into several words must still come out whole.
    EXPECT_EQ(decoded, m.Subject);
    EXPECT_EQ(server.Count("EHLO"), 1);
    EXPECT_EQ(server.Events()[0].fields[0], "client.test");
    EXPECT_EQ(server.Count("AUTH"), 0);
}

// Sends the same message object twice over one connection, to separate what happens once per
// session from what happens once per message.
TEST(SmtpServerTest, LogsInOnceWhenLoginIsOfferedAndSendsRsetBeforeTheSecondMessage)
{
    SmtpServer server(SmtpServer::Auth::Login, "zhang", "s3cret!");
    TIdSMTP smtp;
    Configure(smtp, server.Port());
    smtp.StoreAuthenticationType(atLogin);
    smtp.Username = "zhang";
    smtp.Password = "s3cret!";
    smtp.MailAgent = "Quillrane";
    TIdMessage m;
    FillReply(m);

    smtp.OpenConnection(-1);
    // The schemes are known as soon as the connection is open, before any message is submitted.
    EXPECT_EQ(smtp.AuthSchemes(), (std::vector<std::string>{"LOGIN", "PLAIN"}));
    // The login takes place inside the first submit and not while connecting, as the event order
    // below shows.
    smtp.SubmitMessage(m);
    EXPECT_TRUE(smtp.AuthDone());
    smtp.MailAgent = "";  // a second send without the agent drops its line
    m.Subject = "second";
    smtp.SubmitMessage(m);
    smtp.CloseConnection();
    // The flag describes the session and not the settings, so closing clears it while the user
    // name and password stay set.
    EXPECT_FALSE(smtp.AuthDone());

    std::vector<std::string> kinds;
    for (const auto& e : server.Events())
        kinds.push_back(e.kind);
    // RSET leads each submit, the first one included, and AUTH comes after the first RSET. The
    // second submit goes straight from RSET to DATA because the session is already logged in.
    EXPECT_EQ(kinds, (std::vector<std::string>{"EHLO", "RSET", "AUTH", "DATA", "RSET", "DATA"}));
    const auto auth = server.Events()[2];
    EXPECT_EQ(auth.fields, (std::vector<std::string>{"LOGIN", "zhang", "s3cret!", "1"}));
    auto envelopes = server.Envelopes();
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_NE(envelopes[0].content.find("\r\nX-Mailer: Quillrane\r\n"), std::string::npos);
    EXPECT_EQ(envelopes[1].content.find("X-Mailer"), std::string::npos);
    EXPECT_NE(envelopes[1].content.find("Subject: second\r\n"), std::string::npos);
    // Submitting the message again must not add to its recipient lists: two To, one Cc and one Bcc
    // still make 4.
    EXPECT_EQ(envelopes[1].rcptTos.size(), 4u);
}

// A wish to log in is not a demand: when the server does not offer LOGIN, the client skips the
// login and still delivers the message.
TEST(SmtpServerTest, NoAuthWhenOnlyPlainIsOfferedOrNoneAtAll)
{
    for (auto mode : {SmtpServer::Auth::PlainOnly, SmtpServer::Auth::None}) {
        SmtpServer server(mode);
        TIdSMTP smtp;
        Configure(smtp, server.Port());
        // Login has to be asked for, or the count of zero AUTH events would hold for a trivial
        // reason.
        smtp.StoreAuthenticationType(atLogin);
        smtp.Username = "user";
        smtp.Password = "secret";
        TIdMessage m;
        FillReply(m);
        smtp.OpenConnection(-1);
        smtp.SubmitMessage(m);
        smtp.CloseConnection();
        EXPECT_EQ(server.Count("AUTH"), 0);
        EXPECT_EQ(server.Envelopes().size(), 1u);
    }
}

TEST(SmtpServerTest, EncodedLinesThatBeginWithADotArriveIntact)
{
    SmtpServer server;
    TIdSMTP smtp;
    Configure(smtp, server.Port());
    smtp.OpenConnection(-1);

    // A quoted-printable soft break that leaves "." at the start of a line.
    TIdMessage qp;
    qp.From.SetAddress("a@b.test");
    AddTo(qp.Recipients, "c@d.test");
    new TIdText(&qp.PartList, std::vector<std::string>{std::string(75, 'a') + ".tail"});
    smtp.SubmitMessage(qp);

    // A uuencoded file whose last line holds 14 bytes: length character ".".
    std::string data;
    for (int i = 0; i < 59; ++i)
        data.push_back(static_cast<char>(i * 7));
    const std::string path = plat::NewTempFile();
    ASSERT_TRUE(plat::WriteFileAtomic(path, data));
    TIdMessage uu;
    uu.SetEncoding(meUU);
    uu.From.SetAddress("a@b.test");
    AddTo(uu.Recipients, "c@d.test");
    (new TIdAttachment(&uu.PartList, path))->AttachName = "a.bin";
    smtp.SubmitMessage(uu);
    smtp.CloseConnection();
    std::remove(path.c_str());

    auto envelopes = server.Envelopes();
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_NE(envelopes[0].content.find("\r\n" + std::string(75, 'a') + "=\r\n.tail\r\n"), std::string::npos)
        << envelopes[0].content;
    const auto lines = plat::SplitLines(envelopes[1].content);
    auto begin = std::find(lines.begin(), lines.end(), "begin 660 a.bin");
    ASSERT_NE(begin, lines.end());
    ASSERT_GE(lines.end() - begin, 5);
    EXPECT_EQ(begin[2][0], '.');
    std::string decoded;
    plat::UuDecodeLine(plat::UuAlphabet::Uue, begin[1], decoded);
    plat::UuDecodeLine(plat::UuAlphabet::Uue, begin[2], decoded);
    EXPECT_EQ(decoded, data);
    EXPECT_EQ(begin[3], "`");
    EXPECT_EQ(begin[4], "end");
}

// ---- scripted server ---------------------------------------------------------

FakeServer& Greet(FakeServer& s, const std::string& ehloReply = "250 fake.test")
{
    // Writes the opening of a script: greeting, EHLO and the reply, whose lines are given with
    // "\n" between them. It returns the server so that the caller can chain the rest before Start.
    s.SendLine("220 fake.test ESMTP").Expect("EHLO client.test");
    for (const auto& l : plat::SplitLines(ehloReply))
        s.SendLine(l);
    return s;
}

// Plays a server that knows only HELO. The client has to try EHLO first, take the 500 as a reason
// to fall back, and go on with the send.
TEST(SmtpFakeTest, EhloRefusedFallsBackToHeloAndSendsWithoutAuth)
{
    FakeServer s;
    // The empty Expect after "354 go" is the blank line between headers and body; it is sent even
    // though there are no headers.
    s.SendLine("220 fake.test ESMTP")
        .Expect("EHLO client.test")
        .SendLine("500 what?")
        .Expect("HELO client.test")
        .SendLine("250 fake.test")
        .Expect("RSET")
        .SendLine("250 OK")
        .Expect("MAIL FROM:<a@b.test>")
        .SendLine("250 OK")
        .Expect("RCPT TO:<c@d.test>")
        .SendLine("250 OK")
        .Expect("DATA")
        .SendLine("354 go")
        .Expect("")
        .Expect("Body")
        .Expect(".")
        .SendLine("250 queued")
        .Expect("QUIT");
    s.Start();
    TIdSMTP smtp;
    Configure(smtp, s.Port());
    // Login is asked for, yet a HELO reply lists no schemes, so the script has no AUTH step and
    // none may be sent.
    smtp.StoreAuthenticationType(atLogin);
    TIdMessage m;
    m.From.SetAddress("a@b.test");
    AddTo(m.Recipients, "c@d.test");
    m.NoEncode = true;  // keeps the transcript short: no header block is built
    m.Body = {"Body"};
    smtp.OpenConnection(-1);
    EXPECT_TRUE(smtp.AuthSchemes().empty());
    smtp.SubmitMessage(m);
    smtp.CloseConnection();
    EXPECT_EQ(s.Received(), "EHLO client.test\r\nHELO client.test\r\nRSET\r\nMAIL FROM:<a@b.test>\r\n"
                            "RCPT TO:<c@d.test>\r\nDATA\r\n\r\nBody\r\n.\r\nQUIT\r\n");
    EXPECT_EQ(s.Mismatches(), std::vector<std::string>{});
}

// A refused greeting counts as a protocol failure that carries the server's code, and the client
// says QUIT before it drops the connection.
TEST(SmtpFakeTest, GreetingOtherThan220FailsAndClosesTheConnection)
{
    FakeServer s;
    s.SendLine("554 no service here").Expect("QUIT");
    s.Start();
    TIdSMTP smtp;
    Configure(smtp, s.Port());
    try {
        smtp.OpenConnection(-1);
        // Without this line the test would pass silently if no exception came.
        FAIL() << "no failure";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyErrorCode, 554);
        // The exception text is the reply without its code, with the line end kept.
        EXPECT_STREQ(e.what(), "no service here\r\n");
    }
    // No CloseConnection was called: the failed OpenConnection did the closing itself.
    EXPECT_FALSE(smtp.IsConnected());
    EXPECT_EQ(s.Received(), "QUIT\r\n");
}

// Which EHLO replies make the client log in.
TEST(SmtpFakeTest, AuthLoginOnlyWhenTheEhloReplyListsLogin)
{
    // Each row holds a whole EHLO reply and whether LOGIN should be found in it. The keyword may
    // be in lower case, stand on the last line or use "=", but "AUTHLOGIN" run together does not
    // count, and neither do other schemes by themselves.
    struct Row {
        const char* ehlo;
        bool login;
    } rows[] = {
        {"250-fake.test\n250-AUTH PLAIN CRAM-MD5\n250 HELP", false},
        {"250-fake.test\n250 AUTH=LOGIN", true},                   // the old form
        {"250-fake.test\n250-SIZE 1000\n250 AUTH LOGIN", true},    // on the last line
        {"250-fake.test\n250-auth plain login\n250 HELP", true},   // lower case
        {"250-fake.test\n250-AUTHLOGIN\n250 HELP", false},
    };
    for (const auto& r : rows) {
        FakeServer s;
        Greet(s, r.ehlo).Expect("RSET").SendLine("250 OK");
        // The script has the login steps only for rows that should log in, so a wrong decision
        // shows up as a mismatch in either direction.
        if (r.login)
            s.Expect("AUTH LOGIN")
                .SendLine("334 VXNlcm5hbWU6")
                .Expect(plat::Base64Encode("user"))
                .SendLine("334 UGFzc3dvcmQ6")
                .Expect(plat::Base64Encode("pw"))
                .SendLine("235 ok");
        // Refusing the sender ends the run early: by then the login decision has been made, and
        // the message needs no recipients.
        s.Expect("MAIL FROM:<a@b.test>").SendLine("550 stop here").Expect("QUIT");
        s.Start();
        TIdSMTP smtp;
        Configure(smtp, s.Port());
        smtp.StoreAuthenticationType(atLogin);
        smtp.Username = "user";
        smtp.Password = "pw";
        TIdMessage m;
        m.From.SetAddress("a@b.test");
        smtp.OpenConnection(-1);
        // The login type is atLogin in every row, so NeedsLogin reflects what the server offers as
        // well as the setting.
        EXPECT_EQ(smtp.NeedsLogin(), r.login) << r.ehlo;
        EXPECT_THROW(smtp.SubmitMessage(m), EIdProtocolReplyError);
        EXPECT_TRUE(smtp.IsConnected());  // the caller closes after a failure
        smtp.CloseConnection();
        EXPECT_EQ(s.Mismatches(), std::vector<std::string>{}) << r.ehlo;
        EXPECT_EQ(s.Received().find("AUTH") != std::string::npos, r.login) << r.ehlo;
    }
}

TEST(SmtpFakeTest, LongCredentialsGoOutAsOneBase64LineEach)
{
    // 120 bytes become 160 Base64 characters, well above the 76 at which MIME text is wrapped. A
    // line break inside would reach the server as two separate answers.
    const std::string user(120, 'u');
    // The two bytes above 127 check that the password is encoded byte for byte.
    const std::string password = "p\xC4\xE3" + std::string(90, 'w');
    FakeServer s;
    Greet(s, "250-fake.test\n250 AUTH LOGIN")
        .Expect("RSET")
        .SendLine("250 OK")
        .Expect("AUTH LOGIN")
        .SendLine("334 VXNlcm5hbWU6")
        .Expect(plat::Base64Encode(user))
        .SendLine("334 UGFzc3dvcmQ6")
        .Expect(plat::Base64Encode(password))
        .SendLine("535 bad credentials")
        .Expect("QUIT");
    s.Start();
    TIdSMTP smtp;
    Configure(smtp, s.Port());
    smtp.StoreAuthenticationType(atLogin);
    smtp.Username = user;
    smtp.Password = password;
    // Left empty on purpose: the login comes before MAIL FROM, and its failure ends the submit
    // before sender or recipients matter.
    TIdMessage m;
    smtp.OpenConnection(-1);
    try {
        smtp.SubmitMessage(m);
        FAIL() << "no failure";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyErrorCode, 535);
    }
    EXPECT_FALSE(smtp.AuthDone());
    smtp.CloseConnection();
    EXPECT_EQ(s.Mismatches(), std::vector<std::string>{});
    // Guards the test itself: with a shorter user name it would still pass but no longer cover
    // wrapping.
    EXPECT_GT(plat::Base64Encode(user).size(), 76u);
}

// A 251 reply means the server will forward the mail, so the send goes on. One refused recipient
// stops the whole message, so nobody receives it, not even those already accepted.
TEST(SmtpFakeTest, Recipient251IsAcceptedAnd550StopsTheSendBeforeData)
{
    FakeServer s;
    Greet(s)
        .Expect("RSET")
        .SendLine("250 OK")
        .Expect("MAIL FROM:<a@b.test>")
        .SendLine("250 OK")
        .Expect("RCPT TO:<far@x.test>")
        .SendLine("251 User not local; will forward")
        .Expect("RCPT TO:<gone@x.test>")
        .SendLine("550 No such user")
        .Expect("QUIT");
    s.Start();
    TIdSMTP smtp;
    Configure(smtp, s.Port());
    TIdMessage m;
    m.From.SetAddress("a@b.test");
    AddTo(m.Recipients, "far@x.test");
    AddTo(m.CCList, "gone@x.test");
    // Comes after the refused address in sending order, so it must never appear in the transcript.
    AddTo(m.BccList, "never@x.test");
    smtp.OpenConnection(-1);
    try {
        smtp.SubmitMessage(m);
        FAIL() << "no failure";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyErrorCode, 550);
        EXPECT_STREQ(e.what(), "No such user\r\n");
    }
    // The failure left the connection open, so an orderly QUIT still goes out here, as the
    // transcript shows.
    smtp.CloseConnection();
    EXPECT_EQ(s.Received(), "EHLO client.test\r\nRSET\r\nMAIL FROM:<a@b.test>\r\nRCPT TO:<far@x.test>\r\n"
                            "RCPT TO:<gone@x.test>\r\nQUIT\r\n");
}

// A timeout while opening leaves the client disconnected, and the transcript ends with EHLO:
// unlike a refused greeting, it is not followed by QUIT.
TEST(SmtpFakeTest, StallRaisesReadTimeoutAndNoQuitFollows)
{
    FakeServer s;
    s.SendLine("220 fake.test").Expect("EHLO client.test").Stall(1500);
    s.Start();
    TIdSMTP smtp;
    Configure(smtp, s.Port());
    // Far below the 1500 of the stall, so the client gives up first; the default from Configure
    // would outlast the stall.
    smtp.ReadTimeout = 300;
    EXPECT_THROW(smtp.OpenConnection(-1), EIdReadTimeout);
    EXPECT_FALSE(smtp.IsConnected());
    EXPECT_EQ(s.Received(), "EHLO client.test\r\n");
}

// Every byte comes within the read limit, so only the bound on the whole
// session ends the dialogue: in the greeting, or in a reply whose bytes come
// in time for a bound of its own but too late for the session's, after
// quick ones.
TEST(SmtpFakeTest, ATricklingServerPassesTheSessionBound)
{
    for (const bool inGreeting : {true, false}) {
        SCOPED_TRACE(inGreeting ? "greeting" : "after the greeting");
        FakeServer s;
        if (inGreeting) {
            s.Drip("220 " + std::string(100, 'x') + "\r\n", 50);
        } else {
            s.SendLine("220 fake.test")
                .Expect("EHLO client.test")
                .Drip("250 fake.test\r\n", 30)   // about half the session
                .Expect("RSET")
                .Drip("250 OK, and more words than it needs\r\n", 30);
        }
        s.Start();
        TIdSMTP smtp;
        Configure(smtp, s.Port());
        smtp.ReadTimeout = 1000;
        smtp.MaxSessionTime = 800;
        TIdMessage m;
        FillReply(m);
        EXPECT_THROW(
            {
                smtp.OpenConnection(-1);
                smtp.SubmitMessage(m);
            },
            EIdReadTimeout);
        EXPECT_FALSE(smtp.IsConnected());
        smtp.CloseConnection();
        // Nothing was sent after the reply that passed the bound.
        EXPECT_EQ(s.Received(), inGreeting ? "" : "EHLO client.test\r\nRSET\r\n");
    }
}

// A server may hang up right after accepting a message. Closing then has to work without an
// exception, send nothing more and still reset the login flag.
TEST(SmtpFakeTest, ServerThatClosedGetsNoQuitAndAuthDoneIsCleared)
{
    FakeServer s;
    // The texts after 334 are arbitrary here, which shows that the client goes by the reply code
    // and not by the prompt. From is never set, so the sender goes out as "<>".
    Greet(s, "250-fake.test\n250 AUTH LOGIN")
        .Expect("RSET")
        .SendLine("250 OK")
        .Expect("AUTH LOGIN")
        .SendLine("334 x")
        .Expect(plat::Base64Encode("u"))
        .SendLine("334 y")
        .Expect(plat::Base64Encode("p"))
        .SendLine("235 ok")
        .Expect("MAIL FROM:<>")
        .SendLine("250 OK")
        .Expect("RCPT TO:<c@d.test>")
        .SendLine("250 OK")
        .Expect("DATA")
        .SendLine("354 go")
        .Expect("")
        .Expect(".")
        .SendLine("250 queued")
        .Close();
    s.Start();
    TIdSMTP smtp;
    Configure(smtp, s.Port());
    smtp.StoreAuthenticationType(atLogin);
    smtp.Username = "u";
    smtp.Password = "p";
    TIdMessage m;
    m.NoEncode = true;
    AddTo(m.Recipients, "c@d.test");
    smtp.OpenConnection(-1);
    smtp.SubmitMessage(m);
    EXPECT_TRUE(smtp.AuthDone());
    s.Received();  // the server has closed
    smtp.CloseConnection();
    EXPECT_FALSE(smtp.AuthDone());
    EXPECT_EQ(s.Received().find("QUIT"), std::string::npos);
    EXPECT_EQ(s.Mismatches(), std::vector<std::string>{});
}

// A line break inside an argument would let one address or name carry a command of its own, so the
// send is refused as a whole before its first command.
TEST(SmtpFakeTest, ArgumentsWithLineBreaksOrNulAreRefusedBeforeAnythingIsSent)
{
    // The length 5 is needed for the third text: without it the string would end at the NUL and
    // become the harmless "a@b".
    const std::string bad[] = {"a@b.test\r\nRCPT TO:<x@evil.test>", "a@b.test\nDATA", std::string("a@b\0x", 5),
                               "a@b.test\r"};
    // The bad text goes into one place at a time with good values in the others, so 4 texts and 5
    // places make 20 runs.
    enum Where { Sender, To, Cc, Bcc, User };
    for (const auto& text : bad) {
        for (Where w : {Sender, To, Cc, Bcc, User}) {
            FakeServer s;
            Greet(s).Expect("QUIT");
            s.Start();
            TIdSMTP smtp;
            Configure(smtp, s.Port());
            TIdMessage m;
            m.From.SetAddress(w == Sender ? text : "a@b.test");
            AddTo(m.Recipients, w == To ? text : "c@d.test");
            AddTo(m.CCList, w == Cc ? text : "e@f.test");
            AddTo(m.BccList, w == Bcc ? text : "g@h.test");
            if (w == User) {
                // The user name is checked because login is asked for, even though this server's
                // EHLO reply offers no LOGIN.
                smtp.StoreAuthenticationType(atLogin);
                smtp.Username = text;
            }
            smtp.OpenConnection(-1);
            EXPECT_THROW(smtp.SubmitMessage(m), EIdSMTPInvalidArgument);
            smtp.CloseConnection();
            // Not even RSET was sent, so the check covers all recipients before the dialogue
            // begins, and the connection can still be closed normally.
            EXPECT_EQ(s.Received(), "EHLO client.test\r\nQUIT\r\n");
        }
    }
    // The greeting name is checked before the connection is made: nothing
    // listens on this port, so a connect would fail differently.
    TIdSMTP smtp;
    Configure(smtp, testsrv::FreeLocalPort());
    smtp.HeloName = "client\r\nMAIL FROM:<x@evil.test>";
    EXPECT_THROW(smtp.OpenConnection(-1), EIdSMTPInvalidArgument);
    EXPECT_THROW(smtp.VerifyAddress("a\r\nb"), EIdSMTPInvalidArgument);
}

// Compares the lines as they travel, before a server takes the extra dots off again.
TEST(SmtpFakeTest, MessageBytesAreDotStuffedOnceExactly)
{
    FakeServer s;
    Greet(s)
        .Expect("RSET")
        .SendLine("250 OK")
        .Expect("MAIL FROM:<a@b.test>")
        .SendLine("250 OK")
        .Expect("RCPT TO:<c@d.test>")
        .SendLine("250 OK")
        .Expect("DATA")
        .SendLine("354 go");
    // Lines beginning with a dot gain one more: "." becomes "..", ".x" becomes "..x" and ".."
    // becomes "...". "a." and " ." stay as they are, since only the first character counts. The
    // last "." is the end mark and is not doubled.
    for (const char* line : {"Subject: dots", "", "..", "..x", "...", "a.", " .", "line", "..", "QUIT", "."})
        s.Expect(line);
    s.SendLine("250 queued").Expect("QUIT");
    s.Start();
    TIdSMTP smtp;
    Configure(smtp, s.Port());
    TIdMessage m;
    m.From.SetAddress("a@b.test");
    AddTo(m.Recipients, "c@d.test");
    m.NoEncode = true;
    m.RawHeaders.Add("Subject: dots");
    // The last entry holds three lines in one string. It must be split before the dots are
    // doubled; otherwise its middle "." would end the message and QUIT would be taken as a
    // command.
    m.Body = {".", ".x", "..", "a.", " .", "line\n.\nQUIT"};
    smtp.OpenConnection(-1);
    smtp.SubmitMessage(m);
    smtp.CloseConnection();
    EXPECT_EQ(s.Mismatches(), std::vector<std::string>{});
    EXPECT_EQ(s.Received(), "EHLO client.test\r\nRSET\r\nMAIL FROM:<a@b.test>\r\nRCPT TO:<c@d.test>\r\nDATA\r\n"
                            "Subject: dots\r\n\r\n..\r\n..x\r\n...\r\na.\r\n .\r\nline\r\n..\r\nQUIT\r\n.\r\nQUIT\r\n");
}

} // namespace
