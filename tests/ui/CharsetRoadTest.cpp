// Mail written in other charsets, through the window as a user meets it: a
// content check against a private Dovecot of a message with a Latin-1
// subject and sender and a UTF-8 body; the list, the preview, the message
// window and a reply sent to a real SMTP server (aiosmtpd) read as written.
#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "engine/SettingsFile.h"
#include "platform/Codecs.h"
#include "platform/IniFile.h"
#include "tests/servers/SmtpServer.h"
#include "tests/ui/WindowTestKit.h"
#include "tests/ui/letter/LetterTestKit.h"
#include "ui/MailListView.h"
#include "ui/letter.h"

using namespace uitest;
using runtest::Mail;

namespace {

// Takes its Dovecot server from the base suite as server_ and adds the window side: the fakes are
// reset around each test, and screenshots can be saved on request.
class CharsetRoad : public runtest::DovecotSuite<CharsetRoad> {
protected:
    void SetUp() override
    {
        runtest::DovecotSuite<CharsetRoad>::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be asked for
        // here.
        if (IsSkipped())
            return;
        Fake().Reset();
    }
    // The test's onModalForm handler refers to its local variables, which are gone by now.
    void TearDown() override { Fake().Reset(); }
    // Does nothing unless QR_UI_GRABS names a folder; a picture that cannot be saved does not fail
    // the test.
    static void Grab(QWidget& w, const char* name)
    {
        if (const char* dir = std::getenv("QR_UI_GRABS"))
            w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    }
};

TEST_F(CharsetRoad, LatinHeaderAndUtf8BodyReadAsWrittenUpToTheReply)
{
    auto& s = *server_;
    s.AddUser("latin", "pw");
    // In the encoded words "_" is a blank and =E9 the Latin-1 byte of "é", so "Caf=E9_d=E9j=E0_vu"
    // must read "Café déjà vu". The body is UTF-8 under base64, so one message needs two charsets.
    s.AddMessage("latin", Mail("=?ISO-8859-1?Q?Jos=E9_M=FCller?= <jm@latin.example.net>", "latin@h",
                               "=?ISO-8859-1?Q?Caf=E9_d=E9j=E0_vu?=", "<cafe@x>",
                               "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                               "Content-Transfer-Encoding: base64\n",
                               plat::Base64Encode("本周优惠活动开始了\nsecond line\n") + "\n"));
    // Started before the settings are written, because its port is known only then.
    testsrv::SmtpServer smtp;
    ProgramFolder folder;
    folder.WriteSettings({{"latin", "127.0.0.1", "pw"}});
    {
        // The block ends the IniFile before the window is made on this folder.
        plat::IniFile ini(folder.Dir() + "wendrake.ini");
        ini.WriteString(settings::kSmtp, settings::kAuthType, "0");
        ini.WriteString(settings::kSmtp, settings::kSmtpServer, "127.0.0.1");
        ini.WriteString(settings::kSmtp, settings::kSmtpPort, std::to_string(smtp.Port()));
        ini.WriteString(settings::kSmtp, settings::kMyEmail, "me@example.com");
    }
    auto w = MakeWindow(folder, {}, Ports());
    QTest::mouseClick(w->sbtnCheckBody, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle(*w));
    ASSERT_EQ(w->Rows().RowCount(), 1u);
    EXPECT_EQ(w->Rows().Row(0).SubItems[siSubject], G("Café déjà vu"));
    // Collects the whole row, so the checks do not depend on which column holds the subject or the
    // sender.
    QStringList cells;
    for (int c = 0; c < w->lvMailList->model()->columnCount(); ++c)
        cells << w->lvMailList->model()->index(0, c).data().toString();
    EXPECT_TRUE(cells.contains(Q("Café déjà vu"))) << cells.join('|').toStdString();
    EXPECT_TRUE(cells.contains(Q("\"José Müller\" <jm@latin.example.net>"))) << cells.join('|').toStdString();

    // The preview.
    ui::TMailListView& list = *w->lvMailList;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(0, 7)).center());
    EXPECT_TRUE(w->memText->toPlainText().contains(Q("本周优惠活动开始了"))) << w->memText->toPlainText().toStdString();
    Grab(*w, "charset-preview");

    // The message window, its reply page and the reply as it arrives.
    bool shown = false;
    // Called with the message window while the click on sbtnProp below is being handled. An ASSERT
    // in here leaves only the handler, so the test goes on to the envelope checks. The cast by
    // reference throws if another form comes up.
    Fake().onModalForm = [&](QWidget& form) {
        auto& m = dynamic_cast<ui::TfrmMailprop&>(form);
        shown = true;
        EXPECT_EQ(m.lbSubject->text(), Q("标题：Café déjà vu"));
        EXPECT_EQ(m.lbFrom->text(), Q("发件人：\"José Müller\" <jm@latin.example.net>"));
        EXPECT_EQ(m.memText->toPlainText(), Q("本周优惠活动开始了\nsecond line"));
        Grab(m, "charset-message-window");
        QTest::mouseClick(m.FlatSpeedButton2, Qt::LeftButton);
        Grab(m, "charset-reply-page");
        // The reply takes the sender apart: the bare address goes into the recipient box, the name
        // into the greeting of the draft.
        EXPECT_EQ(m.edtSubject->text(), Q("Re: Café déjà vu"));
        EXPECT_EQ(m.edtSendto->text(), Q("jm@latin.example.net"));
        const QString draft = m.memWrite->toPlainText();
        EXPECT_TRUE(draft.startsWith(Q("\"José Müller\" , 您好！\n"))) << draft.toStdString();
        EXPECT_TRUE(draft.contains(Q("| 本周优惠活动开始了\n"))) << draft.toStdString();
        // The spy must be listening before the click, or an early SendFinished would be missed.
        QSignalSpy done(&m, &ui::TfrmMailprop::SendFinished);
        QTest::mouseClick(m.btnSmtp, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() > 0; }, 30000));
        EXPECT_FALSE(done.at(0).at(0).toBool());
    };
    QTest::mouseClick(w->sbtnProp, Qt::LeftButton);
    // Without this the test could pass the window by: the checks in the handler count only if it
    // ran.
    ASSERT_TRUE(shown);

    // The server records a message before it replies, so once the sending has finished the
    // envelope is there to read.
    const auto envelopes = smtp.Envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    lettertest::AppFolder scratch;
    // Parses the received bytes as a mail, so the checks compare decoded text and not the encoding
    // the program chose.
    const auto mail = lettertest::ReadMail(scratch, envelopes[0].content);
    EXPECT_EQ(mail.at("subject"), "Re: Café déjà vu");
    EXPECT_EQ(mail.at("defects"), "0") << envelopes[0].content;
    const std::string body = mail.at("body");
    // rfind from position 0 finds the text only at the very start: the greeting must open the
    // body.
    EXPECT_EQ(body.rfind("\"José Müller\" , 您好！", 0), 0u) << body;
    EXPECT_NE(body.find("| 本周优惠活动开始了"), std::string::npos) << body;
}

} // namespace
