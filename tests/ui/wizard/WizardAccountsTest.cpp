// The account pages: adding with and without a preset, replacing, two
// servers for one user, taking out, the SMTP guess and login copy, the
// hidden password column, refused names and the import from the registry.
#include "engine/SettingsFile.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/ui/wizard/WizardKit.h"
#include "ui/wizard/ServerPresets.h"

namespace uitest {
namespace {

class WizardAccounts : public WizardTest {
protected:
    void Account(const QString& server, const QString& user, const QString& password)
    {
        GoTo(0);
        Type("cbxMpop", server);
        Type("edtMuser", user);
        Type("edtMkey", password);
        Next();
    }
};

TEST_F(WizardAccounts, APresetGivesItsHostAloneAndTheSameUserAndServerReplaceTheRow)
{
    Show();
    auto* pop = Find<QComboBox>("cbxMpop");
    EXPECT_EQ(pop->count(), 27);
    EXPECT_EQ(Find<QComboBox>("SMTPServer")->count(), 27);
    pop->setCurrentIndex(4);   // QQ
    Type("edtMuser", "zhang3");
    Type("edtMkey", "pw1");
    Next();
    QTreeWidget* lv = List("lvmail");
    ASSERT_EQ(lv->topLevelItemCount(), 1);
    EXPECT_EQ(lv->topLevelItem(0)->text(0), QStringLiteral("pop.qq.com"));
    EXPECT_EQ(lv->topLevelItem(0)->text(1), QStringLiteral("zhang3"));
    // The boxes keep their texts; Next again from page 0 replaces the row.
    Prior();
    EXPECT_EQ(Box("edtMuser")->Text(), QStringLiteral("zhang3"));
    Type("edtMkey", "pw2");
    Next();
    ASSERT_EQ(lv->topLevelItemCount(), 1);
    // Another server for the same user: two rows, sorted by server.
    Account(QStringLiteral("pop.163.com"), QStringLiteral("zhang3"), QStringLiteral("pw3"));
    EXPECT_EQ(Column(lv), (QStringList{QStringLiteral("pop.163.com"), QStringLiteral("pop.qq.com")}));
    // Letter case counts for the same user.
    Account(QStringLiteral("pop.163.com"), QStringLiteral("Zhang3"), QStringLiteral("pw4"));
    EXPECT_EQ(lv->topLevelItemCount(), 3);
    // An incomplete account adds nothing and the wizard moves on.
    Account(QStringLiteral("pop.x.example"), QStringLiteral("u"), QString());
    EXPECT_EQ(lv->topLevelItemCount(), 3);
    EXPECT_EQ(W().PageNumber(), 1);
}

TEST_F(WizardAccounts, PasswordsAreHeldButNeverShown)
{
    Show();
    Account(QStringLiteral("pop.a.example"), QStringLiteral("u"), QStringLiteral("secret"));
    QTreeWidget* lv = List("lvmail");
    ASSERT_EQ(lv->topLevelItemCount(), 1);
    EXPECT_EQ(lv->topLevelItem(0)->text(2), QString());
    QImage shot = lv->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // Taken out, the password comes back into its box.
    Click("SpeedButton45");
    EXPECT_EQ(Box("edtMkey")->Text(), QStringLiteral("secret"));
}

TEST_F(WizardAccounts, APasswordWithAColonIsSavedAsTyped)
{
    Show();
    Account(QStringLiteral("pop.a.example"), QStringLiteral("u"), QStringLiteral("ab:99z"));
    Click("btnSave");
    Show();
    GoTo(1);
    Click("SpeedButton45");
    EXPECT_EQ(Box("edtMkey")->Text(), QStringLiteral("ab:99z"));
}

TEST_F(WizardAccounts, TakingOutUsesTheSelectionOrTheFirstRow)
{
    Show();
    Account(QStringLiteral("pop.b.example"), QStringLiteral("ub"), QStringLiteral("pb"));
    Account(QStringLiteral("pop.a.example"), QStringLiteral("ua"), QStringLiteral("pa"));
    Account(QStringLiteral("pop.c.example"), QStringLiteral("uc"), QStringLiteral("pc"));
    QTreeWidget* lv = List("lvmail");
    lv->topLevelItem(2)->setSelected(true);
    Click("SpeedButton45");
    EXPECT_EQ(Find<QComboBox>("cbxMpop")->currentText(), QStringLiteral("pop.c.example"));
    EXPECT_EQ(Box("edtMuser")->Text(), QStringLiteral("uc"));
    EXPECT_EQ(Column(lv), (QStringList{QStringLiteral("pop.a.example"), QStringLiteral("pop.b.example")}));
    lv->clearSelection();
    Click("SpeedButton45");
    EXPECT_EQ(Box("edtMuser")->Text(), QStringLiteral("ua"));
    EXPECT_EQ(Column(lv), QStringList{QStringLiteral("pop.b.example")});
    Click("SpeedButton45");
    Click("SpeedButton45");   // empty: nothing happens
    EXPECT_EQ(Box("edtMuser")->Text(), QStringLiteral("ub"));
}

TEST_F(WizardAccounts, SmtpGuessFollowsThePop3Box)
{
    Show();
    auto* smtp = Find<QComboBox>("SMTPServer");
    struct Case {
        const char* typed;
        QString proposed;
    } cases[] = {
        {"pop3.example.net", QStringLiteral("smtp.example.net")},
        {"pop.example.org", QStringLiteral("smtp.example.org")},
        {"mail.example.com", QStringLiteral("mail.example.com")},
    };
    for (const auto& c : cases) {
        smtp->setEditText(QString());
        Type("cbxMpop", QString::fromUtf8(c.typed));
        EXPECT_EQ(smtp->currentText(), c.proposed) << c.typed;
    }
    // A preset typed in other letters (pasted: the keys are no ASCII).
    smtp->setEditText(QString());
    auto* popEdit = Find<QComboBox>("cbxMpop")->lineEdit();
    popEdit->setText(QStringLiteral("POP.163.COM(网易163)"));
    emit popEdit->textEdited(popEdit->text());
    EXPECT_EQ(smtp->currentText(), ui::SmtpPresets()[0]);
    // Picking a preset proposes the SMTP preset at its position.
    smtp->setEditText(QString());
    auto* pop = Find<QComboBox>("cbxMpop");
    pop->setCurrentIndex(17);
    emit pop->textActivated(pop->currentText());
    EXPECT_EQ(smtp->currentIndex(), 17);
    // With text already in the SMTP box nothing is proposed.
    smtp->setEditText(QStringLiteral("smtp.mine.example"));
    Type("cbxMpop", "pop.other.example");
    EXPECT_EQ(smtp->currentText(), QStringLiteral("smtp.mine.example"));
}

TEST_F(WizardAccounts, TheLoginIsCopiedOnlyWhenTheSmtpPresetMatches)
{
    Show();
    auto* pop = Find<QComboBox>("cbxMpop");
    auto* smtp = Find<QComboBox>("SMTPServer");
    pop->setCurrentIndex(2);
    smtp->setCurrentIndex(2);
    Type("edtMuser", " li4 ");
    Type("edtMkey", "pw");
    Next();
    EXPECT_EQ(Find<QLineEdit>("edtAccount")->text(), QStringLiteral(" li4 "));   // as typed
    EXPECT_EQ(Find<QLineEdit>("edtPassword")->text(), QStringLiteral("pw"));
    Find<QLineEdit>("edtAccount")->clear();
    smtp->setCurrentIndex(3);
    Account(pop->itemText(2), QStringLiteral("wang5"), QStringLiteral("pw"));
    EXPECT_EQ(Find<QLineEdit>("edtAccount")->text(), QString());
    // An empty SMTP box always takes the login.
    smtp->setEditText(QString());
    Account(QStringLiteral("pop.z.example"), QStringLiteral("zhao6"), QStringLiteral("pz"));
    EXPECT_EQ(Find<QLineEdit>("edtAccount")->text(), QStringLiteral("zhao6"));
}

TEST_F(WizardAccounts, NamesTheEntryCannotHoldAreRefusedOnPageZero)
{
    Show();
    struct Case {
        const char* server;
        QString user;
        QString password;
        const char* field;
    } cases[] = {
        {"pop.a.example", QStringLiteral("a=b"), QStringLiteral("p"), "POP3帐户名"},
        {"pop.a.example", QStringLiteral("a{0}"), QStringLiteral("p"), "POP3帐户名"},
        {"pop.a.example", QStringLiteral("a[b"), QStringLiteral("p"), "POP3帐户名"},
        {"pop[1].example", QStringLiteral("u"), QStringLiteral("p"), "POP3服务器"},
        {"pop].example", QStringLiteral("u"), QStringLiteral("p"), "POP3服务器"},
        {"pop.a.example", QStringLiteral("u"), QStringLiteral("p\u00e9\U0001F600"), "密码"},
    };
    for (const auto& c : cases) {
        Fake().boxes.clear();
        GoTo(0);
        Type("cbxMpop", QString::fromUtf8(c.server));
        Type("edtMuser", c.user);
        Box("edtMkey")->setText(c.password);
        Next();
        ASSERT_EQ(Fake().boxes.size(), 1u) << c.server;
        EXPECT_TRUE(Fake().boxes[0].text.contains(QString::fromUtf8(c.field))) << Fake().boxes[0].text.toStdString();
        EXPECT_EQ(W().PageNumber(), 0);
        EXPECT_EQ(List("lvmail")->topLevelItemCount(), 0);
    }
    // A line break pasted into the user box is refused as well.
    Box("edtMuser")->setText(QStringLiteral("a\nb"));
    Fake().boxes.clear();
    Next();
    EXPECT_EQ(Fake().boxes.size(), 1u);
}

TEST_F(WizardAccounts, ImportReadsBothKeyStemsUntilTheFirstMissingKey)
{
    auto& reg = plat::Registry::Instance();
    reg.Clear();
    const std::string omi = "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts\\";
    const std::string iam = "Software\\Microsoft\\Internet Account Manager\\Accounts\\";
    reg.SetValue(plat::RegRoot::CurrentUser, omi + "00000001", "POP3 User Name", " u1 ");
    reg.SetValue(plat::RegRoot::CurrentUser, omi + "00000001", "POP3 Server", "pop.one.example");
    reg.SetValue(plat::RegRoot::CurrentUser, omi + "00000001", "Account Name", "One");
    reg.SetValue(plat::RegRoot::CurrentUser, omi + "00000003", "POP3 Server", "never.example");   // after a gap
    reg.SetValue(plat::RegRoot::CurrentUser, iam + "00000001", "POP3 User Name", "u1");
    reg.SetValue(plat::RegRoot::CurrentUser, iam + "00000001", "POP3 Server", "pop.one.example");
    reg.SetValue(plat::RegRoot::CurrentUser, iam + "00000002", "SMTP Server", "smtp.only.example");
    Show();
    GoTo(1);
    Click("FlatButton5");
    reg.Clear();
    QTreeWidget* lv = List("lvmail");
    // The same account from both stems once; an account of another kind
    // gives a row with empty server and user.
    EXPECT_EQ(Column(lv), (QStringList{QString(), QStringLiteral("pop.one.example")}));
    EXPECT_EQ(lv->topLevelItem(1)->text(1), QStringLiteral("u1"));
    // No password: saved with an empty one.
    Click("btnSave");
    plat::IniFile ini(Path("wendrake.ini"));
    auto accounts = settings::ReadAccounts(ini);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[1].user, "u1");
    EXPECT_EQ(accounts[1].password, "");
    EXPECT_EQ(accounts[1].caption, "");
}

TEST_F(WizardAccounts, MailProgramsComeFromTheRegistryAndTheBrowseDialog)
{
    auto& reg = plat::Registry::Instance();
    reg.Clear();
    reg.SetValue(plat::RegRoot::LocalMachine, "SOFTWARE\\Clients\\Mail\\Outlook Express\\shell\\open\\command", "",
                 "/opt/oe/msimn");
    Make();
    reg.Clear();
    auto* prog = Find<QComboBox>("cbxMailprog");
    ASSERT_EQ(prog->count(), 1);
    EXPECT_EQ(prog->itemText(0), QStringLiteral("/opt/oe/msimn"));
    EXPECT_EQ(prog->currentText(), QString());   // the load puts the stored (empty) program
    Fake().fileAnswers.push_back(QStringLiteral("/usr/bin/thunderbird"));
    Show();
    GoTo(3);
    Click("SpeedButton46");
    EXPECT_EQ(prog->currentText(), QStringLiteral("/usr/bin/thunderbird"));
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_TRUE(Fake().dialogs[0].filter.contains(QStringLiteral("*.exe")));
}

} // namespace
} // namespace uitest
