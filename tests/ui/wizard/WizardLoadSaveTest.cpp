// The settings file into the controls and back: every control against its
// section, key and default, the bytes the save writes, the kept numbers, the
// sender prompt, a failed write, and the settings lock with a filter merge.
#include <QFile>
#include <atomic>
#include <thread>

#include "engine/SettingsFile.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "tests/ui/wizard/WizardKit.h"

namespace uitest {
namespace {

using plat::Gbk;

// Drives the mail wizard against a real wendrake.ini in the test's temporary folder: write the
// file, show the dialog, work its controls by object name, save, and read the file back. Raw bytes
// are compared where order and line ends matter, and plat::IniFile is used where a single value is
// enough. Show() reuses the fixture's dialog once it exists, so a test that shows it twice also
// checks that the file is loaded afresh. The dialog holds the settings lock while open and a
// successful save closes it, which is when another thread's merge gets its turn.
TEST_F(WizardTest, EveryControlShowsItsKeyOrTheDefault)
{
    struct Case {
        const char* control;
        QString fromFile;      // with the file below
        QString byDefault;     // with no file
    };
    // The texts differ from the defaults, port 587 against 25 for instance, so a control that
    // ignored its key would fail in the round with the file.
    WriteIni(Gbk("[smtp]\r\nauthType=1\r\nSmtpServer=smtp.mine.example\r\nsmtpPort=587\r\naccount=me\r\n"
                 "password=plainpw\r\nMyEmail=me@mine.example\r\n"
                 "[MailCheck]\r\nautocheck=1\r\ncheckTime=15\r\nDeleteRubbish=1\r\ncheckDeliver=1\r\ncheckNoMsg=1\r\n"
                 "ClearMoreRub=0\r\nClearMoreRubNum=300\r\ncheckSkipBytes=1\r\nSkipBytes=64\r\nMailProg=/usr/bin/mutt\r\n"
                 "CheckSummary=0\r\n"));
    const Case texts[] = {
        {"SMTPServer", QStringLiteral("smtp.mine.example"), QStringLiteral("smtp.163.com(网易163)")},
        {"SMTPPort", QStringLiteral("587"), QStringLiteral("25")},
        {"edtAccount", QStringLiteral("me"), QString()},
        {"edtPassword", QStringLiteral("plainpw"), QString()},
        {"edtEmailaddr", QStringLiteral("me@mine.example"), QString()},
        {"meMmin", QStringLiteral("15"), QStringLiteral("05")},
        {"meMoreRub", QStringLiteral("300"), QStringLiteral("250")},
        {"meBytes", QStringLiteral("64"), QStringLiteral("100")},
        {"cbxMailprog", QStringLiteral("/usr/bin/mutt"), QString()},
    };
    // chkSummary is expected ticked in both rounds although the file says CheckSummary=0; the
    // other boxes flip between the rounds.
    struct Tick {
        const char* control;
        bool fromFile;
        bool byDefault;
    } ticks[] = {
        {"chkMauto", true, false},      {"chkDeleteMail", true, false}, {"chkRdeliver", true, false},
        {"chkRnoMsg", true, false},     {"chkMmoreRub", false, true},   {"chkSkipBytes", true, false},
        {"chkSummary", true, true},
    };
    // The combo cast comes first because a combo box is no QLineEdit. The last cast is used
    // without a check, so a name added to the table must belong to one or the other.
    auto shown = [&](const char* name) {
        QWidget* w = W().findChild<QWidget*>(QString::fromLatin1(name));
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->currentText();
        return qobject_cast<QLineEdit*>(w)->text();
    };
    // Both rounds use the same dialog object. The round without a file therefore passes only if
    // showing it again puts the defaults over the values left from the first round.
    for (bool withFile : {true, false}) {
        if (!withFile)
            QFile::remove(QString::fromStdString(Path("wendrake.ini")));
        Show();
        for (const auto& c : texts)
            EXPECT_EQ(shown(c.control), withFile ? c.fromFile : c.byDefault) << c.control << " file " << withFile;
        for (const auto& t : ticks)
            EXPECT_EQ(Find<QCheckBox>(t.control)->isChecked(), withFile ? t.fromFile : t.byDefault) << t.control;
        EXPECT_EQ(Find<QComboBox>("cboAuthType")->currentIndex(), withFile ? 1 : 0);
        // The login boxes start hidden whatever the stored choice.
        GoTo(2);
        // isVisible() is also false for a widget on a page that is not showing, so page 2 has to
        // be in front for this check to mean anything.
        EXPECT_FALSE(Find<QLineEdit>("edtAccount")->isVisible());
        EXPECT_FALSE(Find<QLineEdit>("edtEmailaddr")->isVisible());
        // The dialog must be closed here, since show() on a visible window does nothing and the
        // next round would load nothing.
        W().reject();
    }
    // The user's change of the choice shows and hides them.
    Show();
    GoTo(2);
    auto* auth = Find<QComboBox>("cboAuthType");
    // Qt emits activated() for a user's choice and not for setCurrentIndex(), so the test sends
    // the signal itself after setting the index.
    auth->setCurrentIndex(1);
    emit auth->activated(1);
    EXPECT_TRUE(Find<QLineEdit>("edtPassword")->isVisible());
    auth->setCurrentIndex(0);
    emit auth->activated(0);
    EXPECT_FALSE(Find<QLineEdit>("edtPassword")->isVisible());
}

TEST_F(WizardTest, SaveWritesTheBoxesAsTheFileFixesThem)
{
    // MyEmail holds the prompt text itself as its value. It has to come up as a placeholder over
    // an empty box, so that the save writes "MyEmail=" and not the prompt as an address.
    WriteIni(Gbk("[smtp]\r\nMyEmail=在这里填写您的Email地址\r\npassword=plainpw\r\n[RMail_trust]\r\nboss@x.example=\r\n"));
    Show();
    EXPECT_EQ(Find<QLineEdit>("edtEmailaddr")->text(), QString());
    EXPECT_EQ(Find<QLineEdit>("edtEmailaddr")->placeholderText(), QStringLiteral("在这里填写您的Email地址"));
    Find<QComboBox>("SMTPServer")->setCurrentIndex(4);
    // The blanks around the port are trimmed on saving but the letter stays: " 25x " becomes
    // smtpPort=25x.
    Type("SMTPPort", " 25x ");
    GoTo(6);
    Type("edtRtitle", "Spam");
    Click("SpeedButton47");
    Type("edtRtitle", "spam");
    Click("SpeedButton47");
    // The list tells "Spam" from "spam" and keeps both rows; the two are reduced to one in the
    // file, as checked at the end.
    EXPECT_EQ(List("lvRtitle")->topLevelItemCount(), 2);
    Click("btnSave");
    EXPECT_FALSE(W().isVisible());
    EXPECT_EQ(W().result(), QDialog::Accepted);
    const std::string bytes = Ini();
    // smtp in place, then account and the rule sections anew, MailCheck new
    // at the end; the default "005" written as the box shows it.
    EXPECT_EQ(bytes.substr(0, bytes.find("password=")),
              "[smtp]\r\nMyEmail=\r\n");
    EXPECT_NE(bytes.find("\r\nauthType=0\r\nSmtpServer=smtp.qq.com\r\nsmtpPort=25x\r\naccount=\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("plainpw"), std::string::npos);   // stored protected now
    // RMail_title lands before RMail_trust although the file had only the latter, because the rule
    // sections are written again in the wizard's own order.
    EXPECT_NE(bytes.find("[RMail_title]\r\nspam=\r\n[RMail_trust]\r\nboss@x.example=\r\n[MailCheck]\r\n"
                         "checkSkipBytes=0\r\nSkipBytes=100\r\nautocheck=0\r\ncheckTime=05\r\nClearMoreRub=1\r\n"
                         "ClearMoreRubNum=250\r\nCheckSummary=1\r\nDeleteRubbish=0\r\ncheckDeliver=0\r\n"
                         "checkNoMsg=0\r\nMailProg=\r\n"),
              std::string::npos)
        << bytes;
    plat::IniFile ini(Path("wendrake.ini"));
    EXPECT_EQ(settings::ReadSmtpPassword(ini), "plainpw");
    // The list sorts "spam" first; the save keeps the first of the two.
    EXPECT_EQ(ini.ReadRules("RMail_title"), std::vector<std::string>{"spam"});
}

TEST_F(WizardTest, ANumberTheBoxCannotShowIsKeptUnlessEdited)
{
    // The boxes show the tail of a longer number: 10000 appears as 000 in three places, 005 as 05
    // in two. Saving 000 would turn 10000 into 0, so the stored number is kept; 005 and 05 are the
    // same number, so the box's text is written.
    WriteIni("[MailCheck]\r\nClearMoreRubNum=10000\r\ncheckTime=005\r\nSkipBytes=123456\r\n");
    Show();
    EXPECT_EQ(Box("meMoreRub")->text(), QStringLiteral("000"));
    EXPECT_EQ(Box("meMmin")->text(), QStringLiteral("05"));
    Click("btnNext");
    Click("btnSave");
    plat::IniFile ini(Path("wendrake.ini"));
    // The fallback "?" sets a key that went missing apart from one that kept its value.
    EXPECT_EQ(ini.ReadString("MailCheck", "ClearMoreRubNum", "?"), "10000");
    EXPECT_EQ(ini.ReadString("MailCheck", "checkTime", "?"), "05");
    EXPECT_EQ(ini.ReadString("MailCheck", "SkipBytes", "?"), "123456");
    // Edited by the user, the box's own value is saved.
    Show();
    GoTo(4);
    // A click in the middle of the box must not leave the caret halfway: the three keys have to
    // replace all of 000.
    ClickAndType("meMoreRub", -1, QStringLiteral("500"));
    EXPECT_EQ(Box("meMoreRub")->Text(), QStringLiteral("500"));
    Click("btnSave");
    plat::IniFile again(Path("wendrake.ini"));
    EXPECT_EQ(again.ReadString("MailCheck", "ClearMoreRubNum", "?"), "500");
}

TEST_F(WizardTest, AFailedWriteShowsTheErrorAndKeepsTheWizardOpen)
{
    Show();
    GoTo(12);
    // This address gives the save something to write besides the ini file, so the absent
    // setting/ipuser.dat at the end shows that the failure stopped it.
    Type("meIPstart", "1.2.3.4");
    Next();
    // The settings file's name taken by a folder: the save cannot replace it.
    QDir().mkpath(QString::fromStdString(Path("wendrake.ini/x")));
    // Drops any box raised on the way through the pages, so that the count of one below belongs to
    // the save.
    Fake().boxes.clear();
    Click("btnSave");
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(Fake().boxes[0].text.startsWith(QStringLiteral("Unable to write to ")));
    EXPECT_TRUE(W().isVisible());
    // The dialog is still open, so it must still own the lock; letting go here would allow a merge
    // in between the failure and a second try.
    EXPECT_TRUE(W().HoldsSettingsLock());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("setting/ipuser.dat"))));
}

TEST_F(WizardTest, OddSettingsFilesLoadWithoutTrouble)
{
    // A rule line is cut at its last equals sign: "==1000=" gives "==1000", ">=20==" gives
    // ">=20=", and "noequals" is skipped. The four account lines each get a row, however broken.
    WriteIni("[account]\r\nnobrace=pop.x.example[]\r\nu{0}=noserver\r\n{1}=[\r\n  spaced {2} = pop.s.example [ ] \r\n"
             "[RMail_Length]\r\n==1000=\r\nnoequals\r\n>=20==\r\n[smtp]\r\nauthType=7\r\nsmtpPort=\r\n"
             "[MailCheck]\r\ncheckTime=abc\r\nautocheck=yes\r\n");
    Show();
    QTreeWidget* lv = List("lvmail");
    EXPECT_EQ(lv->topLevelItemCount(), 4);
    // Choice 7 is outside the combo's items, which leaves nothing selected. That -1 is then saved
    // as it is; the fallback 9 below proves it was read from the file.
    EXPECT_EQ(Find<QComboBox>("cboAuthType")->currentIndex(), -1);
    EXPECT_EQ(Box("meMmin")->Text(), QStringLiteral("  "));
    EXPECT_FALSE(Find<QCheckBox>("chkMauto")->isChecked());
    EXPECT_EQ(Column(List("lvRlen")), (QStringList{QStringLiteral("==1000"), QStringLiteral(">=20=")}));
    Click("btnNext");
    Click("btnSave");
    EXPECT_TRUE(Fake().boxes.empty());
    plat::IniFile ini(Path("wendrake.ini"));
    EXPECT_EQ(ini.ReadInteger("smtp", "authType", 9), -1);
}

TEST_F(WizardTest, TheLockIsHeldFromShowingToClosingAndAMergeWaitsForIt)
{
    WriteIni("[RMail_title]\r\nold=\r\n");
    // The attempt runs in a thread of its own because the wizard holds the lock in this one, where
    // try_lock() could not give a useful answer. join() comes before the return, so reading got is
    // no race.
    auto tryLockElsewhere = [] {
        bool got = false;
        std::thread t([&] {
            got = settings::SettingsFileLock().try_lock();
            if (got)
                settings::SettingsFileLock().unlock();
        });
        t.join();
        return got;
    };
    Make();
    EXPECT_FALSE(W().HoldsSettingsLock());
    EXPECT_TRUE(tryLockElsewhere());   // the hidden wizard's load takes nothing
    Show();
    EXPECT_TRUE(W().HoldsSettingsLock());
    EXPECT_FALSE(tryLockElsewhere());

    // A filter merge from its own thread, started while the wizard is open.
    std::atomic<bool> merged{false};
    // The file is opened after the guard has the lock, so the merge starts from what the wizard
    // saved and adds to it.
    std::thread merge([&] {
        settings::SettingsFileGuard guard(settings::SettingsFileLock());
        plat::IniFile ini(Path("wendrake.ini"));
        ini.WriteRule("RMail_title", "merged");
        merged = true;
    });
    GoTo(6);
    Type("edtRtitle", "typed");
    Click("SpeedButton47");
    // Gives the other thread time to reach the lock; a merge that did not wait would have set the
    // flag by now.
    QTest::qWait(50);
    EXPECT_FALSE(merged);
    Click("btnSave");
    // Joining has to follow the save: before it the wizard still holds the lock and the join would
    // not return.
    merge.join();
    EXPECT_TRUE(merged);
    EXPECT_FALSE(W().HoldsSettingsLock());
    plat::IniFile ini(Path("wendrake.ini"));
    EXPECT_EQ(ini.ReadRules("RMail_title"), (std::vector<std::string>{"old", "typed", "merged"}));
    // Cancel and the close box release it too.
    Show();
    W().close();
    EXPECT_TRUE(tryLockElsewhere());
}

TEST_F(WizardTest, SavedAccountsAreWhatTheAccountTreeReads)
{
    Show();
    Type("cbxMpop", "pop.b.example");
    Type("edtMuser", "bob");
    Type("edtMkey", "pw b");
    // No add button is clicked; Next itself takes the filled boxes into the account list, and
    // Prior returns for the second one.
    Next();
    Prior();
    Type("cbxMpop", "pop.a.example");
    Type("edtMuser", "bob");
    Type("edtMkey", "pwa");
    Next();
    Click("btnSave");
    plat::IniFile ini(Path("wendrake.ini"));
    std::vector<settings::AccountEntry> accounts = settings::ReadAccounts(ini);
    ASSERT_EQ(accounts.size(), 2u);
    // In the list's sorted order, positions 0 and 1.
    EXPECT_EQ(accounts[0].server, "pop.a.example");
    EXPECT_EQ(accounts[1].server, "pop.b.example");
    EXPECT_EQ(accounts[1].password, "pw b");
    // Both accounts belong to "bob", so the position in braces is what keeps their keys apart.
    EXPECT_EQ(ini.ReadSection("account"), (std::vector<std::string>{"bob{0}", "bob{1}"}));
}

} // namespace
} // namespace uitest
