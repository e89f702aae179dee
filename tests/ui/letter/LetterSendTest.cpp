// Answering a message from the window through a real SMTP server (aiosmtpd):
// the envelope and the bytes it received, read back as a mail reader reads
// them, the authentication cases, the status texts in order, and the
// failures that keep the reply page. A server that stops answering is the
// scripted fake server.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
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

    // The settings send the reply to a server on this port, with no login.
    void UsePort(int port)
    {
        SmtpKeys k;
        k.port = std::to_string(port);
        WriteSmtpSettings(app, k);
    }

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
    UsePort(server.Port());
    // Lines the user adds that begin with a dot, one of them the end-of-data line's text.
    window->memWrite->appendPlainText(QStringLiteral(".\n..two\n.sig"));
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
    auto at = [&](const QString& s) { return statuses.indexOf(s); };
    EXPECT_LT(at(U("正在连接服务器!")), at("Connected."));
    EXPECT_LT(at("Connected."), at(U("连接成功!")));
    EXPECT_LT(at(U("正在发送!")), at("Encoding text"));
    EXPECT_LT(at("Encoding text"), at(U("发送完毕器!")));
    EXPECT_LT(at(U("发送完毕器!")), at("Disconnected."));
    EXPECT_EQ(statuses.last(), U("断开服务器!"));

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
    EXPECT_EQ(mail.at("charset"), "gbk");
    EXPECT_FALSE(mail.at("date").empty());
    EXPECT_EQ(mail.at("defects"), "0") << envelopes[0].content;
    EXPECT_EQ(mail.at("names"),
              "From,Subject,To,Content-Type,Content-Transfer-Encoding,Date,X-Priority,X-Library,MIME-Version");

    QString body = QString::fromStdString(mail.at("body"));
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(body, replyText + "\n");
    EXPECT_TRUE(body.startsWith(U("张三 , 您好！\n")));
    EXPECT_TRUE(body.contains(QString(30, QLatin1Char(' ')) + U("2026年12月21日\n")));
    EXPECT_TRUE(body.contains(U("| .开头是点的一行\n")));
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
    UsePort(server.Port());
    window->edtSubject->setText(QStringLiteral("Re: x\r\nBcc: spy@example.com"));
    window->edtSendto->setText(QStringLiteral(" zhang@example.com\n"));
    ASSERT_TRUE(Send());
    EXPECT_FALSE(failed);
    const auto envelopes = server.Envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_EQ(envelopes[0].rcptTos, std::vector<std::string>{"zhang@example.com"});
    const auto mail = ReadMail(app, envelopes[0].content);
    EXPECT_EQ(mail.at("subject"), "Re: xBcc: spy@example.com");
    EXPECT_EQ(mail.at("names").find("Bcc"), std::string::npos);
}

TEST_F(LetterSend, RefusedRecipientFailsAndKeepsTheReplyPage)
{
    SmtpServer server;
    UsePort(server.Port());
    window->edtSendto->setText(QString::fromLatin1(testsrv::kRefusedRecipient));   // the server has no such user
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
    EXPECT_EQ(server.Envelopes().size(), 1u);
}

TEST_F(LetterSend, ServerThatStopsAnsweringTimesOutWhileTheWindowStaysUsable)
{
    FakeServer fake;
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
    UsePort(fake.Port());
    window->IdSMTP1.ReadTimeout = 700;

    QSignalSpy done(window.get(), &ui::TfrmMailprop::SendFinished);
    QTest::mouseClick(window->btnSmtp, Qt::LeftButton);
    ASSERT_TRUE(window->Sending());
    // While it runs: the window keeps its events going and starts no second
    // send.
    EXPECT_TRUE(QTest::qWaitFor([&] { return statuses.contains(U("正在发送!")); }, 5000));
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
    EXPECT_TRUE(window->close());
}

// Every line of the received message, its line end not counted.
std::vector<std::string> ContentLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos)
            end = content.size();
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The memo wraps on screen, so a paragraph is one line of the reply,
// however long: it arrives whole, in lines a server takes, 7-bit only.
TEST_F(LetterSend, AParagraphOfAnyLengthArrivesWhole)
{
    SmtpServer server;
    UsePort(server.Port());
    const std::string digits = "0123456789";
    QString ascii;
    for (int i = 0; i < 120; ++i)
        ascii += QString::fromStdString(digits);
    const QString chinese = U("中文段落").repeated(150);
    const QString mixed = U("们們镕€ ..").repeated(100);
    for (const QString& paragraph : {ascii, chinese, mixed}) {
        SCOPED_TRACE(paragraph.left(8).toStdString() + " x" + std::to_string(paragraph.size()));
        QTest::mouseClick(window->FlatSpeedButton2, Qt::LeftButton);
        window->memWrite->appendPlainText(paragraph);
        const QString replyText = window->memWrite->toPlainText();
        const std::size_t before = server.Envelopes().size();
        ASSERT_TRUE(Send());
        EXPECT_FALSE(failed);
        const auto envelopes = server.Envelopes();
        ASSERT_EQ(envelopes.size(), before + 1);
        const std::string& content = envelopes.back().content;
        for (const std::string& line : ContentLines(content)) {
            EXPECT_LE(line.size(), 76u) << line;
            for (char c : line)
                ASSERT_LT(static_cast<unsigned char>(c), 0x80) << line;
        }
        const auto mail = ReadMail(app, content);
        EXPECT_EQ(mail.at("defects"), "0");
        QString body = QString::fromStdString(mail.at("body"));
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(body, replyText + "\n");
        // It came back as one line of its own, longer than any on the wire.
        EXPECT_TRUE(body.split(QLatin1Char('\n')).contains(paragraph)) << body.toStdString();
    }
}

// Characters that GBK has and GB2312 has not, in the subject, the display
// names of both boxes and the text, read back by a mail reader; the
// envelope gets the addresses alone.
TEST_F(LetterSend, CharactersBeyondGb2312AreLabelledWithTheirCharset)
{
    SmtpServer server;
    UsePort(server.Port());
    window->edtSendto->setText(U("張們 <zhang@example.com>"));
    window->edtCC->setText(U("朱镕 <zhu@example.com>"));
    window->edtSubject->setText(U("Re: 們镕€"));
    window->memWrite->appendPlainText(U("价格：100€，們，镕。"));
    const QString replyText = window->memWrite->toPlainText();
    ASSERT_TRUE(Send());
    EXPECT_FALSE(failed);
    const auto envelopes = server.Envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_EQ(envelopes[0].rcptTos, (std::vector<std::string>{"zhang@example.com", "zhu@example.com"}));
    const auto mail = ReadMail(app, envelopes[0].content);
    EXPECT_EQ(mail.at("charset"), "gbk");
    EXPECT_EQ(mail.at("subject"), "Re: 們镕€");
    EXPECT_EQ(mail.at("to"), "張們 <zhang@example.com>");
    EXPECT_EQ(mail.at("cc"), "朱镕 <zhu@example.com>");
    EXPECT_EQ(mail.at("defects"), "0") << envelopes[0].content;
    QString body = QString::fromStdString(mail.at("body"));
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(body, replyText + "\n");
    EXPECT_NE(envelopes[0].content.find("=?GBK?B?"), std::string::npos);
}

TEST_F(LetterSend, ABoxWithoutAnAddressShowsTheErrorBoxAndSendsNothing)
{
    SmtpServer server;
    UsePort(server.Port());
    const struct {
        const char* to;
        const char* cc;
        const char* box;
    } cases[] = {
        {"张三", "", "收件人地址不正确！"},
        {"", "", "收件人地址不正确！"},
        {"zhang@example.com", "李四@例子.中国", "抄送地址不正确！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        window->edtSendto->setText(U(c.to));
        window->edtCC->setText(U(c.cc));
        Fake().boxes.clear();
        EXPECT_FALSE(Send());
        ASSERT_EQ(Fake().boxes.size(), 1u);
        EXPECT_EQ(Fake().boxes[0].kind, "error");
        EXPECT_EQ(Fake().boxes[0].text, U(c.box));
        EXPECT_TRUE(statuses.isEmpty());
        EXPECT_TRUE(window->btnSmtp->isEnabled());
        EXPECT_TRUE(window->memWrite->isEnabled());
        EXPECT_EQ(PageOf(window->Notebook2), "writeletter");
    }
    EXPECT_TRUE(server.Events().empty());
}

// A server that greets and then says nothing for 20 s, unless the client
// goes; the settings send the reply there.
void StallAfterTheGreeting(FakeServer& fake, AppFolder& app)
{
    fake.SendLine("220 fake ESMTP").Expect("").Drip(std::string(400, 'x'), 50);
    fake.Start();
    SmtpKeys k;
    k.port = std::to_string(fake.Port());
    WriteSmtpSettings(app, k);
}

// Each byte comes within the read limit, so only the bound on the whole
// send ends it.
TEST_F(LetterSend, AServerThatTricklesItsRepliesEndsInAFailure)
{
    FakeServer fake;
    fake.Drip("220 " + std::string(200, 'x') + "\r\n", 100);
    fake.Start();
    UsePort(fake.Port());
    window->IdSMTP1.ReadTimeout = 1000;
    window->SendTimeLimitMs = 1200;
    ASSERT_TRUE(Send(10000));
    EXPECT_TRUE(failed);
    EXPECT_EQ(OwnStatuses(), (QStringList{U("正在连接服务器!"), U("发送失败！"), U("断开服务器!")}));
    EXPECT_EQ(PageOf(window->Notebook2), "writeletter");
    EXPECT_TRUE(window->btnSmtp->isEnabled());
}

// A server that takes the connection and then says nothing: the user may
// close the window all the same, which cuts the send short.
TEST_F(LetterSend, ClosingTheWindowCutsAWaitingSendShort)
{
    FakeServer fake;
    StallAfterTheGreeting(fake, app);
    window->IdSMTP1.ReadTimeout = 60000;
    QSignalSpy done(window.get(), &ui::TfrmMailprop::SendFinished);
    QTest::mouseClick(window->btnSmtp, Qt::LeftButton);
    ASSERT_TRUE(window->Sending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.contains("Connected."); }, 5000));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() > 0; }, 5000));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(fake.Received().find("QUIT"), std::string::npos);
}

// Escape during a send would cut it short and lose the reply: it asks.
TEST_F(LetterSend, EscapeWhileASendRunsAsksFirst)
{
    FakeServer fake;
    StallAfterTheGreeting(fake, app);
    window->IdSMTP1.ReadTimeout = 60000;
    QSignalSpy done(window.get(), &ui::TfrmMailprop::SendFinished);
    Fake().okCancelAnswers = {false, true};
    QTest::mouseClick(window->btnSmtp, Qt::LeftButton);
    ASSERT_TRUE(window->Sending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.contains("Connected."); }, 5000));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].kind, "okcancel");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Sending());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() > 0; }, 5000));
    EXPECT_TRUE(done.at(0).at(0).toBool());
}

// A reply that went out is no longer a draft: Escape closes at once.
TEST_F(LetterSend, AfterASentReplyEscapeClosesWithoutAsking)
{
    SmtpServer server;
    UsePort(server.Port());
    QTest::keyClicks(window->memWrite, "typed");
    ASSERT_TRUE(Send());
    ASSERT_FALSE(failed);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(Fake().boxes.empty());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(LetterSend, FreeingTheWindowWhileASendWaitsReturnsAtOnce)
{
    FakeServer fake;
    StallAfterTheGreeting(fake, app);
    window->IdSMTP1.ReadTimeout = 60000;
    QTest::mouseClick(window->btnSmtp, Qt::LeftButton);
    ASSERT_TRUE(window->Sending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.contains("Connected."); }, 5000));
    QElapsedTimer t;
    t.start();
    window.reset();
    // A wait for the thread would last until the server's stall ends.
    EXPECT_LT(t.elapsed(), 5000);
    fake.Received();
    QTest::qWait(50);
}

// Exit closes every window, as the application's quit does, while the
// message window is shown modally by the program's own services: the
// display ends and the window is freed without waiting for the send.
TEST(LetterExit, ExitWhileASendWaitsEndsTheWindowAtOnce)
{
    AppFolder app;
    FakeServer fake;
    StallAfterTheGreeting(fake, app);
    uitest::FakeUiServices& services = Fake();
    ui::SetServices(nullptr);
    bool sending = false;
    QElapsedTimer t;
    QTimer::singleShot(50, [&] {
        ASSERT_FALSE(ui::frmMailprop.isNull());
        ui::TfrmMailprop& w = *ui::frmMailprop;
        w.FlatSpeedButton2Click();
        w.edtSendto->setText("zhang@example.com");
        w.IdSMTP1.ReadTimeout = 60000;
        w.btnSmtpClick();
        sending = w.Sending();
        sending = sending && QTest::qWaitFor([&] { return w.StaticText1->text() == "Connected."; }, 5000);
        t.start();
        QApplication::closeAllWindows();
    });
    // Should the display not end, the test ends it rather than hang.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (ui::frmMailprop)
            ui::frmMailprop->hide();
    });
    guard.start(8000);
    MailListRow row;
    ui::OpenMessageWindow(nullptr, row, app.Dir());
    const qint64 elapsed = t.elapsed();
    ui::SetServices(&services);
    EXPECT_TRUE(sending);
    EXPECT_TRUE(ui::frmMailprop.isNull());
    EXPECT_LT(elapsed, 4000);
    fake.Received();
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
    UsePort(fake.Port());
    window->IdSMTP1.ReadTimeout = 300;
    QTest::mouseClick(window->btnSmtp, Qt::LeftButton);
    ASSERT_TRUE(window->Sending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.contains("Connected."); }, 5000));
    // The application ends while the send runs: the window is freed, and
    // nothing the thread posts afterwards reaches it.
    window.reset();
    QTest::qWait(50);
    SUCCEED();
}

} // namespace
