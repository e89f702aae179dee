// Answering a message from the window through a real SMTP server (aiosmtpd):
// the envelope and the bytes it received, read back as a mail reader reads
// them, the authentication cases, the status texts in order, and the
// failures that keep the reply page. A server that stops answering is the
// scripted fake server.
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

#include "tests/servers/FakeServer.h"
#include "tests/servers/SmtpServer.h"
#include "tests/ui/letter/LetterTestKit.h"
#include "ui/LetterReply.h"

namespace {

using namespace lettertest;
using testsrv::FakeServer;
using testsrv::SmtpServer;
using uitest::Fake;

// Drives a filled message window through a reply and checks both what the server received and what
// the window shows. SetUp fixes the date, fills the window and opens the reply page; a test then
// starts a server, writes its port to the settings file and calls Send, which clicks the button
// and waits for SendFinished. The settings must be written before the click, since each send reads
// them anew. Status texts gather in one list across sends, so a test that compares them after a
// second send clears it first.
class LetterSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake().Reset();
        Fake().now = QDateTime(QDate(2026, 12, 21), QTime(9, 30, 0));
        window = std::make_unique<ui::TfrmMailprop>(nullptr, app.Dir());
        Fill(*window, G("张三 <zhang@example.com>"), G("关于会议"),
             {G("你好："), G(".开头是点的一行"), G("会议改到周五。")});
        // Connected before the button click, so texts shown from the reply page on are recorded in
        // order.
        QObject::connect(window.get(), &ui::TfrmMailprop::StatusShown,
                         [this](const QString& t) { statuses << t; });
        window->show();
        // The reply is built from the captions and the text, so the window has to be filled before
        // this click.
        QTest::mouseClick(window->FlatSpeedButton2, Qt::LeftButton);
    }
    void TearDown() override { Fake().Reset(); }

    // Clicks "发送回复" and waits for the send to end; false when it did not
    // start or end.
    bool Send(int waitMs = 30000)
    {
        // The spy is made before the click so that the end of even a very quick send is not
        // missed.
        QSignalSpy done(window.get(), &ui::TfrmMailprop::SendFinished);
        QTest::mouseClick(window->btnSmtp, Qt::LeftButton);
        // A send that is refused at once, as with a bad port, never reaches the sending state.
        // Waiting for its end would only run into the time limit.
        if (!window->Sending())
            return false;
        EXPECT_FALSE(window->btnSmtp->isEnabled());
        EXPECT_FALSE(window->memWrite->isEnabled());
        // The wait keeps the event loop running, which the window needs to show statuses and
        // report the end.
        if (!QTest::qWaitFor([&] { return done.count() > 0; }, waitMs))
            return false;
        // The signal's first argument is true for a failed send. The field keeps its former value
        // when this function returns false.
        failed = done.at(0).at(0).toBool();
        return true;
    }

    // The window's own status texts, in the order shown.
    QStringList OwnStatuses() const
    {
        QStringList own;
        // The window's texts begin with a Chinese character, above 0x7f, while the connection's,
        // such as "Connected.", begin with an ASCII letter. The size test comes first because
        // at(0) needs a character.
        for (const QString& s : statuses)
            if (s.size() && s.at(0).unicode() > 0x7f)
                own << s;
        return own;
    }

    AppFolder app;
    std::unique_ptr<ui::TfrmMailprop> window;
    QStringList statuses;
    bool failed = false;
};

// Both lists are compared as a whole, so a missing, repeated or reworded status fails the test.
const QStringList kSentStatuses = {U("正在连接服务器!"), U("连接成功!"), U("正在发送!"), U("发送完毕器!"),
                                   U("断开服务器!")};
// A failure after connecting differs only in the fourth text; the connection is still closed and
// reported so.
const QStringList kFailedAfterConnect = {U("正在连接服务器!"), U("连接成功!"), U("正在发送!"), U("发送失败！"),
                                         U("断开服务器!")};

TEST_F(LetterSend, ReplyArrivesLabelledAndReadsBackAsWritten)
{
    SmtpServer server;
    SmtpKeys k;
    // The port is known only once the server runs, so the server is made before the settings.
    k.port = std::to_string(server.Port());
    WriteSmtpSettings(app, k);
    // Lines the user adds that begin with a dot, one of them the end-of-data line's text.
    window->memWrite->appendPlainText(QStringLiteral(".\n..two\n.sig"));
    // Taken before sending, as the yardstick for the body the server receives.
    const QString replyText = window->memWrite->toPlainText();

    ASSERT_TRUE(Send());
    EXPECT_FALSE(failed);
    EXPECT_EQ(PageOf(window->Notebook2), "Default");
    EXPECT_TRUE(window->btnSmtp->isEnabled());
    EXPECT_TRUE(window->memWrite->isEnabled());
    EXPECT_EQ(window->StaticText1->text(), U("断开服务器!"));
    EXPECT_FALSE(window->IdSMTP1.IsConnected());

    // Every status in order: the window's own, the connection's between them.
    EXPECT_EQ(OwnStatuses(), kSentStatuses);
    // indexOf gives -1 for a text that never came. Each of the connection's three texts stands
    // once on the right side of a comparison, where -1 fails.
    auto at = [&](const QString& s) { return statuses.indexOf(s); };
    EXPECT_LT(at(U("正在连接服务器!")), at("Connected."));
    EXPECT_LT(at("Connected."), at(U("连接成功!")));
    EXPECT_LT(at(U("正在发送!")), at("Encoding text"));
    EXPECT_LT(at("Encoding text"), at(U("发送完毕器!")));
    EXPECT_LT(at(U("发送完毕器!")), at("Disconnected."));
    EXPECT_EQ(statuses.last(), U("断开服务器!"));

    // The settings leave the authentication at "0", so no login may be tried.
    EXPECT_EQ(server.Count("AUTH"), 0);
    const auto envelopes = server.Envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_EQ(envelopes[0].mailFrom, "me@example.com");
    EXPECT_EQ(envelopes[0].rcptTos, std::vector<std::string>{"zhang@example.com"});

    const auto mail = ReadMail(app, envelopes[0].content);
    EXPECT_EQ(mail.at("from"), "me@example.com");
    EXPECT_EQ(mail.at("to"), "zhang@example.com");
    EXPECT_EQ(mail.at("cc"), "");
    EXPECT_EQ(mail.at("subject"), "Re: 关于会议");
    EXPECT_EQ(mail.at("mime-version"), "1.0");
    EXPECT_EQ(mail.at("content-type"), "text/plain");
    EXPECT_EQ(mail.at("charset"), "gb2312");
    EXPECT_FALSE(mail.at("date").empty());
    EXPECT_EQ(mail.at("defects"), "0") << envelopes[0].content;
    // The exact list also shows that an empty Cc box adds no header field.
    EXPECT_EQ(mail.at("names"), "From,Subject,To,Content-Type,Date,X-Priority,X-Library,MIME-Version");

    QString body = QString::fromStdString(mail.at("body"));
    // The mail has CRLF line ends and the edit box gives plain line feeds, so they are made alike
    // before comparing.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(body, replyText + "\n");
    EXPECT_TRUE(body.startsWith(U("张三 , 您好！\n")));
    EXPECT_TRUE(body.contains(QString(30, QLatin1Char(' ')) + U("2026年12月21日\n")));
    EXPECT_TRUE(body.contains(U("| .开头是点的一行\n")));
    // In SMTP a line with a single dot ends the data. The client has to double a leading dot and
    // the server takes one away, so these lines must arrive as typed.
    EXPECT_TRUE(body.endsWith(QStringLiteral("\n.\n..two\n.sig\n")));
}

TEST_F(LetterSend, LoginIsUsedWhenOfferedAndLeftOutWhenNot)
{
    for (const auto auth : {SmtpServer::Auth::Login, SmtpServer::Auth::PlainOnly}) {
        SCOPED_TRACE(auth == SmtpServer::Auth::Login ? "LOGIN offered" : "PLAIN only");
        // Each round has a server of its own with the same account, so its event list starts
        // empty.
        SmtpServer server(auth, "user", "s3cret");
        SmtpKeys k;
        k.authType = "1";
        k.port = std::to_string(server.Port());
        k.account = "user";
        k.password = "s3cret";
        WriteSmtpSettings(app, k);
        statuses.clear();
        ASSERT_TRUE(Send());
        EXPECT_FALSE(failed);
        EXPECT_EQ(OwnStatuses(), kSentStatuses);
        std::vector<testsrv::SmtpEvent> auths;
        for (const auto& e : server.Events())
            if (e.kind == "AUTH")
                auths.push_back(e);
        if (auth == SmtpServer::Auth::Login) {
            ASSERT_EQ(auths.size(), 1u);
            EXPECT_EQ(auths[0].fields, (std::vector<std::string>{"LOGIN", "user", "s3cret", "1"}));
        } else {
            // The settings ask for a login, but this server does not offer LOGIN; the reply must
            // go out without one and not fail.
            EXPECT_TRUE(auths.empty());
        }
        ASSERT_EQ(server.Envelopes().size(), 1u);
        EXPECT_EQ(server.Envelopes()[0].mailFrom, "me@example.com");
        // A sent reply goes back to the Default page, so the reply page is opened again for the
        // next round.
        QTest::mouseClick(window->FlatSpeedButton2, Qt::LeftButton);
    }
}

TEST_F(LetterSend, SenderAddressDefaultsToAccountAtServerAndCcNeedsAnAt)
{
    SmtpServer server;
    SmtpKeys k;
    k.port = std::to_string(server.Port());
    k.account = " me ";
    k.myEmail = nullptr;
    WriteSmtpSettings(app, k);

    window->edtCC->setText("boss@example.com");
    ASSERT_TRUE(Send());
    // Preparing a reply clears the Cc box, so the new Cc text has to be set after this call.
    window->FlatSpeedButton2Click();
    window->edtCC->setText("not an address");
    ASSERT_TRUE(Send());

    const auto envelopes = server.Envelopes();
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[0].mailFrom, "me@127.0.0.1");
    // A Cc address is a recipient of the envelope too, after the one in the To box.
    EXPECT_EQ(envelopes[0].rcptTos, (std::vector<std::string>{"zhang@example.com", "boss@example.com"}));
    EXPECT_EQ(ReadMail(app, envelopes[0].content).at("cc"), "boss@example.com");
    EXPECT_EQ(envelopes[1].rcptTos, std::vector<std::string>{"zhang@example.com"});
    EXPECT_EQ(ReadMail(app, envelopes[1].content).at("cc"), "");
}

TEST_F(LetterSend, LineBreaksTypedIntoTheBoxesAddNoHeaderLine)
{
    SmtpServer server;
    SmtpKeys k;
    k.port = std::to_string(server.Port());
    WriteSmtpSettings(app, k);
    window->edtSubject->setText(QStringLiteral("Re: x\r\nBcc: spy@example.com"));
    window->edtSendto->setText(QStringLiteral(" zhang@example.com\n"));
    ASSERT_TRUE(Send());
    EXPECT_FALSE(failed);
    const auto envelopes = server.Envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_EQ(envelopes[0].rcptTos, std::vector<std::string>{"zhang@example.com"});
    const auto mail = ReadMail(app, envelopes[0].content);
    // The break is dropped and nothing put in its place, so "x" and "Bcc:" run together in one
    // subject.
    EXPECT_EQ(mail.at("subject"), "Re: xBcc: spy@example.com");
    EXPECT_EQ(mail.at("names").find("Bcc"), std::string::npos);
}

TEST_F(LetterSend, RefusedRecipientFailsAndKeepsTheReplyPage)
{
    SmtpServer server;
    SmtpKeys k;
    k.port = std::to_string(server.Port());
    WriteSmtpSettings(app, k);
    window->edtSendto->setText("x@@y");   // the server refuses it: 553 malformed address
    const QString replyText = window->memWrite->toPlainText();
    ASSERT_TRUE(Send());
    EXPECT_TRUE(failed);
    EXPECT_EQ(OwnStatuses(), kFailedAfterConnect);
    EXPECT_EQ(PageOf(window->Notebook2), "writeletter");
    EXPECT_EQ(window->memWrite->toPlainText(), replyText);
    EXPECT_TRUE(window->btnSmtp->isEnabled());
    EXPECT_TRUE(server.Envelopes().empty());

    // The user mends the address and sends again from the same page.
    window->edtSendto->setText("zhang@example.com");
    statuses.clear();
    ASSERT_TRUE(Send());
    EXPECT_FALSE(failed);
    // One envelope in all: the refused attempt delivered nothing.
    EXPECT_EQ(server.Envelopes().size(), 1u);
}

TEST_F(LetterSend, ServerThatStopsAnsweringTimesOutWhileTheWindowStaysUsable)
{
    FakeServer fake;
    // The script is played in order. The silence begins after the 354 answer, so the client can
    // send the whole text and then waits in vain for the reply to it.
    fake.SendLine("220 fake ESMTP")
        .Expect("")   // EHLO
        .SendLine("250 fake")
        .Expect("RSET")
        .SendLine("250 OK")
        .Expect("MAIL FROM:<me@example.com>")
        .SendLine("250 OK")
        .Expect("RCPT TO:<zhang@example.com>")
        .SendLine("250 OK")
        .Expect("DATA")
        .SendLine("354 go ahead")
        .Stall(2000);
    fake.Start();
    SmtpKeys k;
    k.port = std::to_string(fake.Port());
    WriteSmtpSettings(app, k);
    // Shorter than the 2000 ms of silence, so the client gives up while the server is still
    // holding the connection.
    window->IdSMTP1.ReadTimeout = 700;

    // Send() would block until the end, and this test has to act while the sending runs.
    QSignalSpy done(window.get(), &ui::TfrmMailprop::SendFinished);
    QTest::mouseClick(window->btnSmtp, Qt::LeftButton);
    ASSERT_TRUE(window->Sending());
    // While it runs: the window keeps its events going, refuses to close and
    // starts no second send.
    EXPECT_TRUE(QTest::qWaitFor([&] { return statuses.contains(U("正在发送!")); }, 5000));
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // Called directly because the disabled button would swallow a click; the handler itself must
    // refuse. The single connecting status counted below proves it.
    window->btnSmtpClick();
    QTest::mouseClick(window->FlatSpeedButton4, Qt::LeftButton);
    EXPECT_EQ(PageOf(window->Notebook2), "Default");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() > 0; }, 10000));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(OwnStatuses(), kFailedAfterConnect);
    EXPECT_EQ(statuses.count(U("正在连接服务器!")), 1);
    EXPECT_EQ(window->StaticText1->text(), U("断开服务器!"));
    EXPECT_TRUE(window->btnSmtp->isEnabled());
    EXPECT_FALSE(window->IdSMTP1.IsConnected());
    // The whole message went out before the server fell silent; a connection
    // that timed out in a reply is closed without a QUIT.
    const std::string sent = fake.Received();
    EXPECT_NE(sent.find("\r\n.\r\n"), std::string::npos);
    EXPECT_EQ(sent.find("QUIT"), std::string::npos);
    // The refusal to close ends with the send.
    EXPECT_TRUE(window->close());
}

TEST_F(LetterSend, BadPortTextShowsTheErrorBoxAndSendsNothing)
{
    for (const char* port : {"25x", "", "port"}) {
        SCOPED_TRACE(port);
        SmtpKeys k;
        k.port = port;
        WriteSmtpSettings(app, k);
        Fake().boxes.clear();
        // The port text is converted before the sending begins, so the click ends in the error box
        // and nothing has to be undone.
        EXPECT_FALSE(Send());
        ASSERT_EQ(Fake().boxes.size(), 1u);
        EXPECT_EQ(Fake().boxes[0].kind, "error");
        EXPECT_TRUE(Fake().boxes[0].text.contains("is not a valid integer value")) << Fake().boxes[0].text.toStdString();
        EXPECT_TRUE(statuses.isEmpty());
        // Still the text set when the reply page was prepared.
        EXPECT_EQ(window->StaticText1->text(), U("发信状态"));
        EXPECT_TRUE(window->btnSmtp->isEnabled());
        EXPECT_TRUE(window->memWrite->isEnabled());
        EXPECT_EQ(PageOf(window->Notebook2), "writeletter");
    }
}

TEST_F(LetterSend, WindowFreedRightAfterASendEndsCleanly)
{
    FakeServer fake;
    fake.SendLine("220 fake ESMTP").Stall(1200);
    fake.Start();
    SmtpKeys k;
    k.port = std::to_string(fake.Port());
    WriteSmtpSettings(app, k);
    // After the greeting the client waits for an answer that does not come; the short limit keeps
    // the freeing of the window from waiting long.
    window->IdSMTP1.ReadTimeout = 300;
    QTest::mouseClick(window->btnSmtp, Qt::LeftButton);
    ASSERT_TRUE(window->Sending());
    // The application ends while the send runs: the window is freed, waits
    // for the thread and nothing it posts reaches a freed window.
    window.reset();
    // Running the event loop gives an event left over from the send its chance to arrive, so a
    // late one would show up here.
    QTest::qWait(50);
    SUCCEED();
}

} // namespace
