#include "ui/wizard/AccountPages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/WinReg.h"
#include "ui/Dialog.h"
#include "ui/QtText.h"
#include "ui/wizard/ServerPresets.h"
#include "ui/wizard/SmtpOptionPages.h"
#include "ui/wizard/WizardWidgets.h"
#include "ui/wizard/w_mailcfg.h"

namespace ui {

using namespace ui::wizard;

namespace {

// The user data of the password column: the password is held in the row
// but never drawn.
constexpr int kPasswordRole = Qt::UserRole;
constexpr int kAccountNameRole = Qt::UserRole + 1;
// The stored form of a password that could not be read, kept for the save.
constexpr int kUnreadableRole = Qt::UserRole + 2;

} // namespace

// The object is a child of the form and is destroyed with it. The constructor wires just the two
// list buttons, which need nothing outside this class; the POP3 box waits for Connect.
TAccountPages::TAccountPages(TfrmMailCheck& form) : QObject(&form), form_(form)
{
    auto* page0 = new QWidget(form.nbk_sys_step3);
    page0->setObjectName(QStringLiteral("0"));
    auto* v0 = new QVBoxLayout(page0);
    v0->setContentsMargins(24, 10, 24, 6);
    v0->addWidget(Text(page0,
                       QStringLiteral("POP3服务器是指你可以使用OUTLOOK、FOXMAIL等接收邮件的服务器，你的信件在使用以上软件接收邮件以前，都保存在这个邮务器里。"
                                      "例如你的邮箱地址是 zhang3@163.com，它的POP3服务器就是 pop.163.com。"
                                      "请在下面填写你的POP3邮箱帐号的相关信息，以便软件帮助你检测新到邮件。"),
                       true));
    v0->addWidget(Text(page0,
                       QStringLiteral("下面的“POP3服务器”已经包含了部分国内POP3服务器，如果你的邮箱属于其中之一，请选择一个即可。如果没有，请自行填写。"),
                       true));
    auto* form0 = new QFormLayout;
    form0->setContentsMargins(60, 8, 60, 0);
    cbxMpop = new QComboBox(page0);
    cbxMpop->setObjectName(QStringLiteral("cbxMpop"));
    cbxMpop->setEditable(true);
    // Without NoInsert, pressing Enter would append the typed server to the list. The presets must
    // keep their positions, because cbxMpopChange uses an index of this list in the SMTP list.
    cbxMpop->setInsertPolicy(QComboBox::NoInsert);
    cbxMpop->addItems(Pop3Presets());
    edtMuser = FlatBox(page0, "edtMuser", ButtonFace());
    edtMkey = FlatBox(page0, "edtMkey", ButtonFace());
    edtMkey->setEchoMode(QLineEdit::Password);
    form0->addRow(Text(page0, QStringLiteral("POP3服务器")), cbxMpop);
    form0->addRow(Text(page0, QStringLiteral("POP3帐户名")), edtMuser);
    form0->addRow(Text(page0, QStringLiteral("密码")), edtMkey);
    v0->addLayout(form0);
    v0->addStretch(1);
    form.nbk_sys_step3->addWidget(page0);

    auto* page1 = new QWidget(form.nbk_sys_step3);
    page1->setObjectName(QStringLiteral("1"));
    auto* v1 = new QVBoxLayout(page1);
    v1->setContentsMargins(24, 10, 24, 6);
    lvmail = ReportList(page1, "lvmail", {QStringLiteral("POP3服务器"), QStringLiteral("POP3帐号"), QStringLiteral("密码")},
                        QAbstractItemView::SingleSelection);
    lvmail->setColumnWidth(0, 200);
    lvmail->setColumnWidth(1, 180);
    v1->addWidget(lvmail, 1);
    auto* h1 = new QHBoxLayout;
    SpeedButton45 = new QPushButton(QStringLiteral("删除帐号"), page1);
    SpeedButton45->setObjectName(QStringLiteral("SpeedButton45"));
    FlatButton5 = new QPushButton(QStringLiteral("从OutLook导入帐号"), page1);
    FlatButton5->setObjectName(QStringLiteral("FlatButton5"));
    // In a dialog an auto-default button can be triggered by Enter, which here could delete an
    // account.
    for (QPushButton* b : {SpeedButton45, FlatButton5})
        b->setAutoDefault(false);
    h1->addWidget(SpeedButton45);
    h1->addStretch(1);
    h1->addWidget(FlatButton5);
    v1->addLayout(h1);
    form.nbk_sys_step3->addWidget(page1);

    connect(SpeedButton45, &QPushButton::clicked, this, &TAccountPages::TakeAccountOut);
    connect(FlatButton5, &QPushButton::clicked, this, &TAccountPages::ImportOutlookAccounts);
}

void TAccountPages::Connect()
{
    // Changes made by the user only: the load and taking an account out set
    // the box without a guess.
    connect(cbxMpop, &QComboBox::textActivated, this, &TAccountPages::cbxMpopChange);
    // The line edit exists because the constructor made the box editable. textEdited is silent for
    // texts set by code, which is what keeps TakeAccountOut from starting a guess.
    connect(cbxMpop->lineEdit(), &QLineEdit::textEdited, this, &TAccountPages::cbxMpopChange);
}

void TAccountPages::SelectFirstPreset()
{
    // Setting the index by code does not emit textActivated, so no SMTP server is proposed for
    // this preselection.
    if (cbxMpop->count() > 0)
        cbxMpop->setCurrentIndex(0);
}

QTreeWidgetItem* TAccountPages::AddRow(const QString& server, const QString& user, const QString& password,
                                       const QString& accountName)
{
    QTreeWidgetItem* row = InsertSorted(lvmail, {server, user, QString()});
    row->setData(2, kPasswordRole, password);
    row->setData(2, kAccountNameRole, accountName);
    return row;
}

TAccountPages::AddResult TAccountPages::AddAccount()
{
    const QString user = Trimmed(edtMuser->Text());
    QString server = Trimmed(cbxMpop->currentText());
    const QString password = Trimmed(edtMkey->Text());
    if (user.isEmpty() || server.isEmpty() || password.isEmpty())
        return AddResult::Incomplete;
    // A remark in parentheses is cut off, so "pop.a.com(b)" is stored as "pop.a.com".
    if (qsizetype paren = server.indexOf(QLatin1Char('(')); paren >= 0)
        server = server.left(paren);

    // One message at most is shown: each GBK test runs only while refusal is still empty, so the
    // first failing test decides the text. A refused account leaves the list and the boxes as they
    // were.
    std::string refusal = AccountRefusal(ToGbk(user), ToGbk(server), ToGbk(password));
    if (refusal.empty() && !FitsGbk(user))
        refusal = Gbk("“POP3帐户名”含有配置文件无法保存的字符。");
    if (refusal.empty() && !FitsGbk(server))
        refusal = Gbk("“POP3服务器”含有配置文件无法保存的字符。");
    if (refusal.empty() && !FitsGbk(password))
        refusal = Gbk("“密码”含有配置文件无法保存的字符。");
    if (!refusal.empty()) {
        ShowMessageBox(refusal, Gbk("注意"));
        return AddResult::Refused;
    }

    // Server and user together identify an account, compared with case, so "Pop.a.com" and
    // "pop.a.com" stay two rows. Adding a known pair replaces its row, which is how a password is
    // changed. Deleting an item also takes it out of the tree, and the loop must stop there
    // because its count and indexes have shifted.
    for (int i = 0; i < lvmail->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvmail->topLevelItem(i);
        if (Trimmed(row->text(0)) == server && Trimmed(row->text(1)) == user) {
            delete row;
            break;
        }
    }
    // The new row starts without an account name, even if the row it replaces had one.
    AddRow(server, user, password, QString());

    TSmtpOptionPages& smtp = form_.Options();
    // The POP3 login is copied as the SMTP login when no SMTP server is given yet, or when both
    // boxes report the same preset index. Otherwise the SMTP login stays as it is.
    if (Trimmed(smtp.SMTPServer->currentText()).isEmpty() || smtp.SelectedSmtpPreset() == SelectedPop3Preset()) {
        smtp.edtAccount->setText(edtMuser->Text());
        smtp.edtPassword->setText(edtMkey->Text());
    }
    return AddResult::Added;
}

// Searches for the shown text instead of asking for currentIndex, which can still point at the
// last picked preset after the user has typed over it.
int TAccountPages::SelectedPop3Preset() const { return cbxMpop->findText(cbxMpop->currentText(), Qt::MatchExactly); }

void TAccountPages::TakeAccountOut()
{
    if (lvmail->topLevelItemCount() == 0)
        return;
    QList<QTreeWidgetItem*> selected = lvmail->selectedItems();
    // With nothing selected the first row is taken, so the button acts whenever the list has a
    // row.
    QTreeWidgetItem* row = selected.isEmpty() ? lvmail->topLevelItem(0) : selected.first();
    // The first selected in list order.
    for (int i = 0; i < lvmail->topLevelItemCount() && !selected.isEmpty(); ++i)
        if (lvmail->topLevelItem(i)->isSelected()) {
            row = lvmail->topLevelItem(i);
            break;
        }
    // The boxes must be filled before the row is deleted, since the texts and the password come
    // from it. The account name has no box and goes with the row.
    cbxMpop->setEditText(row->text(0));
    edtMuser->SetText(row->text(1));
    edtMkey->SetText(row->data(2, kPasswordRole).toString());
    delete row;
}

void TAccountPages::ImportOutlookAccounts()
{
    // The number completes an eight-digit key name: n = 1 opens "...\00000001". Each stem is
    // scanned from 1 until the first number that cannot be opened, so accounts behind a gap are
    // not reached; the other stem is still tried.
    const char* const stems[] = {"Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts\\000000",
                                 "Software\\Microsoft\\Internet Account Manager\\Accounts\\000000"};
    for (const char* stem : stems) {
        for (int n = 1; n <= 99; ++n) {
            RegKey key;
            if (!OpenRegKey(plat::RegRoot::CurrentUser, stem + ZeroPad(n, 2), key, false))
                break;
            const QString user = Trimmed(FromGbk(ReadRegString(key, "POP3 User Name", "")));
            const QString server = Trimmed(FromGbk(ReadRegString(key, "POP3 Server", "")));
            const QString name = Trimmed(FromGbk(ReadRegString(key, "Account Name", "")));
            // As in AddAccount, a row with the same server and user gives way to the new one. No
            // password is read from the registry, so an imported row has an empty one.
            for (int i = 0; i < lvmail->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = lvmail->topLevelItem(i);
                if (Trimmed(row->text(0)) == server && Trimmed(row->text(1)) == user) {
                    delete row;
                    break;
                }
            }
            AddRow(server, user, QString(), name);
            CloseRegKey(key);
        }
    }
}

void TAccountPages::cbxMpopChange()
{
    // The box fires at every key, so the proposal follows the typing for as
    // long as the SMTP box holds nothing but the wizard's own proposal; what
    // the user typed or picked there is left alone.
    TSmtpOptionPages& smtp = form_.Options();
    const QString current = smtp.SMTPServer->currentText();
    // An empty SMTP box always accepts a proposal. A filled one does so only if it still equals
    // lastGuess_; after Load that is empty, so a server already in the box counts as the user's
    // own.
    if (!current.isEmpty() && (lastGuess_.isEmpty() || current != lastGuess_))
        return;
    const QString t = Trimmed(cbxMpop->currentText());
    // The two preset lists are parallel: entry i here belongs to entry i of the SMTP box. The
    // bound on i covers a shorter SMTP list, where the text rules below take over.
    for (int i = 0; i < cbxMpop->count(); ++i)
        if (cbxMpop->itemText(i).compare(t, Qt::CaseInsensitive) == 0 && i < smtp.SMTPServer->count()) {
            smtp.SMTPServer->setCurrentIndex(i);
            lastGuess_ = smtp.SMTPServer->currentText();
            return;
        }
    // "pop.a.com" gives "smtp.a.com" and "pop3.a.com" gives the same; 4 and 5 are the lengths of
    // the prefixes. The test respects case, and any other text is proposed unchanged.
    if (t.startsWith(QStringLiteral("pop.")))
        lastGuess_ = QStringLiteral("smtp.") + t.mid(4);
    else if (t.startsWith(QStringLiteral("pop3.")))
        lastGuess_ = QStringLiteral("smtp.") + t.mid(5);
    else
        lastGuess_ = t;
    smtp.SMTPServer->setEditText(lastGuess_);
}

void TAccountPages::Load(const TWizardSettings& s)
{
    lastGuess_.clear();
    lvmail->clear();
    for (const TWizardAccount& a : s.Accounts) {
        QTreeWidgetItem* row = AddRow(FromGbk(a.Server), FromGbk(a.User), FromGbk(a.Password), FromGbk(a.AccountName));
        if (!a.UnreadablePassword.empty())
            row->setData(2, kUnreadableRole, QByteArray::fromStdString(a.UnreadablePassword));
    }
}

void TAccountPages::Save(TWizardSettings& s) const
{
    s.Accounts.clear();
    for (int i = 0; i < lvmail->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lvmail->topLevelItem(i);
        s.Accounts.push_back({ToGbk(row->text(0)), ToGbk(row->text(1)), ToGbk(row->data(2, kPasswordRole).toString()),
                              ToGbk(row->data(2, kAccountNameRole).toString()),
                              row->data(2, kUnreadableRole).toByteArray().toStdString()});
    }
}

} // namespace ui
