// Walking the wizard's pages: guide texts, buttons at both ends, the actions
// of leaving pages 0, 1 and 12, cancel and the header picture. Also grabs
// every page to PNG when QUILLRANE_GRAB_DIR names a folder.
#include <QImage>
#include <QLabel>

#include "platform/CodePage.h"

#include "tests/ui/wizard/WizardKit.h"
#include "ui/wizard/HeaderPicture.h"

namespace uitest {
namespace {

TEST_F(WizardTest, PagesRunFromZeroToThirteenWithTheirGuideAndButtons)
{
    Show();
    auto* guide = Find<QLabel>("lbGuide");
    // Each page widget carries its number as object name, so the loop below can check the page
    // really shown as well as the number reported.
    auto* notebook = Find<QStackedWidget>("nbk_sys_step3");
    EXPECT_EQ(W().windowTitle(), QStringLiteral("邮件预检配置"));
    EXPECT_EQ(notebook->count(), 14);
    EXPECT_EQ(guide->text(), ui::TfrmMailCheck::GuideText(0));
    EXPECT_FALSE(Find<QPushButton>("btnPrior")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>("btnNext")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("btnSave")->isVisible());
    // Thirteen steps lead from page 0 to page 13. Save appears from page 1 on, and Next stays
    // enabled until the last page.
    for (int page = 1; page <= 13; ++page) {
        Next();
        EXPECT_EQ(W().PageNumber(), page);
        EXPECT_EQ(notebook->currentWidget()->objectName(), QString::number(page));
        EXPECT_EQ(guide->text(), ui::TfrmMailCheck::GuideText(page));
        EXPECT_TRUE(Find<QPushButton>("btnPrior")->isEnabled());
        EXPECT_EQ(Find<QPushButton>("btnNext")->isEnabled(), page != 13);
        EXPECT_TRUE(Find<QPushButton>("btnSave")->isVisible());
    }
    Next();   // disabled at the end: a click does nothing
    EXPECT_EQ(W().PageNumber(), 13);
    for (int page = 12; page >= 0; --page) {
        Prior();
        EXPECT_EQ(W().PageNumber(), page);
    }
    EXPECT_FALSE(Find<QPushButton>("btnSave")->isVisible());
    // Numbers outside 0 to 13 on either side get the welcome text.
    EXPECT_EQ(ui::TfrmMailCheck::GuideText(14), QStringLiteral("欢迎使用邮件预检向导！"));
    EXPECT_EQ(ui::TfrmMailCheck::GuideText(-1), QStringLiteral("欢迎使用邮件预检向导！"));
    EXPECT_EQ(ui::TfrmMailCheck::GuideText(13), QStringLiteral("以下是IP地址与真实地理位置的对照表。你可以返回上一步加入新的对照关系。"));
}

TEST_F(WizardTest, LeavingAnEmptyAccountListWarnsAndMovesOn)
{
    Show();
    Next();   // page 0 with empty boxes adds nothing and says nothing
    EXPECT_TRUE(Fake().boxes.empty());
    EXPECT_EQ(W().PageNumber(), 1);
    // Only leaving page 1 looks at the account list. The box is a warning and holds nobody back,
    // so the page is 2 afterwards.
    Next();
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].text, QStringLiteral("你的列表中没有POP3邮箱配置，不能使用预检功能！\r请点击“上一步”增加一个新的POP3邮箱！"));
    EXPECT_EQ(Fake().boxes[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(W().PageNumber(), 2);
}

TEST_F(WizardTest, CancelWritesNothingAndEveryShowingStartsOnPageZeroWithTheFile)
{
    // The file gets a known content first, so the comparison after the cancel can be made byte for
    // byte.
    WriteIni("[MailCheck]\r\ncheckTime=010\r\n");
    Show();
    GoTo(3);
    Type("meMmin", "30");
    GoTo(6);
    Type("edtRtitle", "free");
    Click("SpeedButton47");
    Click("btnCancel");
    EXPECT_FALSE(W().isVisible());
    EXPECT_EQ(W().result(), QDialog::Rejected);
    // Neither the 30 typed on page 3 nor the entry from page 6 may reach the file.
    EXPECT_EQ(Ini(), "[MailCheck]\r\ncheckTime=010\r\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("setting/ipuser.dat"))));
    // Shown again: page 0, the file as it stands.
    WriteIni("[MailCheck]\r\ncheckTime=020\r\n");
    Show();
    EXPECT_EQ(W().PageNumber(), 0);
    // The wizard reads the file at each showing: 020 is shown as 20, and the cancelled 30 is gone.
    EXPECT_EQ(Box("meMmin")->text(), QStringLiteral("20"));
    EXPECT_EQ(List("lvRtitle")->topLevelItemCount(), 0);
}

// Enter presses the focused button, as Space does; in a box it presses
// nothing; Escape cancels.
TEST_F(WizardTest, EnterPressesTheFocusedButtonAndEscapeCancels)
{
    Show();
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    auto* next = Find<QPushButton>("btnNext");
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Return);
    EXPECT_EQ(W().PageNumber(), 1);
    QTest::keyClick(next, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(W().PageNumber(), 2);
    auto* prior = Find<QPushButton>("btnPrior");
    prior->setFocus();
    QTest::keyClick(prior, Qt::Key_Return);
    EXPECT_EQ(W().PageNumber(), 1);
    // A page's own button: 加入 on the subject rules.
    GoTo(6);
    Type("edtRtitle", "free");
    auto* add = Find<QPushButton>("SpeedButton47");
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Return);
    EXPECT_EQ(List("lvRtitle")->topLevelItemCount(), 1);
    GoTo(3);
    Box("meMmin")->setFocus();
    QTest::keyClick(Box("meMmin"), Qt::Key_Return);
    EXPECT_EQ(W().PageNumber(), 3) << "Enter in a box presses no button";
    EXPECT_TRUE(W().isVisible());
    QTest::keyClick(Box("meMmin"), Qt::Key_Escape);
    EXPECT_FALSE(W().isVisible());
    EXPECT_EQ(W().result(), QDialog::Rejected);
}

TEST_F(WizardTest, HeaderPictureIsTheProgramsOwnJpegDecodedByLibjpeg)
{
    QImage picture = ui::WizardHeaderPicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(64, 64));
    Make();
    EXPECT_FALSE(Find<QLabel>("imgHeader")->pixmap().isNull());
    // libjpeg's default error handler ends the process, so the null image also shows that bad data
    // comes back as an ordinary result.
    EXPECT_TRUE(ui::DecodeJpeg(QByteArray("not a jpeg")).isNull());
    EXPECT_TRUE(ui::DecodeJpeg(QByteArray()).isNull());
    QFile f(QStringLiteral(":/wizard/header.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray cut = f.readAll().left(300);
    ui::DecodeJpeg(cut);   // a cut picture: no crash, whatever it decodes
}

TEST_F(WizardTest, GrabsEveryPage)
{
    // Runs only on request. It checks nothing itself; the pictures are there to be looked at.
    const char* out = std::getenv("QUILLRANE_GRAB_DIR");
    if (!out)
        GTEST_SKIP() << "QUILLRANE_GRAB_DIR not set";
    // The settings file holds GBK bytes, so the Chinese rules are converted before they are
    // written.
    WriteIni(plat::Gbk("[account]\r\nzhang3{0}=pop.163.com[]\r\n[RMail_title]\r\n免费=\r\n赚钱=\r\n"));
    Show();
    GoTo(12);
    Box("meIPstart")->SetText(QStringLiteral("61.139.1.1"));
    Box("meIPstop")->SetText(QStringLiteral("61.141.255.255"));
    Box("edtArea")->setText(QStringLiteral("四川"));
    Box("edtPlace")->setText(QStringLiteral("成都电信169用户"));
    // Next on page 12 adds the typed range, which gives page 13 a row to show in its picture.
    Next();
    GoTo(0);
    Find<QComboBox>("cboAuthType")->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    emit Find<QComboBox>("cboAuthType")->activated(1);
    for (int page = 0; page <= 13; ++page) {
        GoTo(page);
        // The number is padded to two digits, so page 3 becomes wizard-page-03.png and the files
        // sort in page order.
        W().grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/wizard-page-%1.png").arg(page, 2, 10, QLatin1Char('0')));
    }
}

} // namespace
} // namespace uitest
