/*
 * Builds three pages of controls inside the form's page stack and moves their values to and from a
 * TWizardSettings. The constructor creates the widgets and signal connections; FillMailPrograms
 * must run before Load, because Load puts the stored program over whatever was offered. Load may
 * run repeatedly on the same widgets, so it overwrites the earlier state, including the flags Save
 * relies on. Between the two, the texts kept by Load and the password flag tell Save whether to
 * write what a box shows or what the file held.
 */
#include "ui/wizard/SmtpOptionPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"
#include "ui/wizard/ServerPresets.h"
#include "ui/wizard/WizardWidgets.h"
#include "ui/wizard/w_mailcfg.h"

namespace ui {

using namespace ui::wizard;

namespace {

// The page's object name is its number in decimal, "2" for page 2, and TfrmMailCheck::ShowPage
// finds it by that name among the stack's direct children. A page with another name or another
// parent could not be shown.
QWidget* NewPage(TfrmMailCheck& form, int number)
{
    auto* page = new QWidget(form.nbk_sys_step3);
    page->setObjectName(QString::number(number));
    form.nbk_sys_step3->addWidget(page);
    return page;
}

// The caption is decoded as UTF-8 because the callers pass Chinese literals; the object name is
// plain ASCII.
QCheckBox* Check(QWidget* parent, const char* name, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

// The form becomes the QObject parent and is also kept as a reference. form.nbk_sys_step3 must
// already exist, since NewPage adds to it at once.
TSmtpOptionPages::TSmtpOptionPages(TfrmMailCheck& form) : QObject(&form), form_(form)
{
    // Page 2: the SMTP settings.
    QWidget* p2 = NewPage(form, 2);
    auto* f2 = new QFormLayout(p2);
    f2->setContentsMargins(60, 16, 60, 6);
    SMTPServer = new QComboBox(p2);
    SMTPServer->setObjectName(QStringLiteral("SMTPServer"));
    SMTPServer->setEditable(true);
    // Pressing Enter on a typed server must not append it to the list: positions there stand for
    // presets, and SelectedSmtpPreset reports such a position.
    SMTPServer->setInsertPolicy(QComboBox::NoInsert);
    SMTPServer->addItems(SmtpPresets());
    SMTPPort = Edit(p2, "SMTPPort");
    SMTPPort->setText(QStringLiteral("25"));
    cboAuthType = new QComboBox(p2);
    cboAuthType->setObjectName(QStringLiteral("cboAuthType"));
    // The index of an entry is the stored AuthType, 0 for no login and 1 for the simple login.
    // Reordering the entries would change the meaning of settings already saved, and
    // cboAuthTypeChange treats each index above 0 as needing the login boxes.
    cboAuthType->addItems({QStringLiteral("不要验证"), QStringLiteral("简单登录")});
    edtAccount = Edit(p2, "edtAccount");
    edtPassword = Edit(p2, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtEmailaddr = Edit(p2, "edtEmailaddr");
    // The prompt is shown, never stored as an address.
    edtEmailaddr->setPlaceholderText(FromGbk(settings::wizard::MyEmailPrompt()));
    lblAccount = Text(p2, QStringLiteral("帐号："));
    lblPassword = Text(p2, QStringLiteral("口令："));
    lblEmailaddr = Text(p2, QStringLiteral("您的电子邮件地址："));
    f2->addRow(Text(p2, QStringLiteral("发件服务器 (SMTP)")), SMTPServer);
    f2->addRow(Text(p2, QStringLiteral("端口：")), SMTPPort);
    f2->addRow(Text(p2, QStringLiteral("是否验证：")), cboAuthType);
    f2->addRow(lblAccount, edtAccount);
    f2->addRow(lblPassword, edtPassword);
    f2->addRow(lblEmailaddr, edtEmailaddr);
    ShowLogin(false);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex. That
    // lets Load select the stored entry without showing the login boxes.
    connect(cboAuthType, &QComboBox::activated, this, &TSmtpOptionPages::cboAuthTypeChange);
    // Typed by the user or copied from page 0: either gives a new password.
    connect(edtPassword, &QLineEdit::textChanged, this, [this] { smtpPasswordChanged_ = true; });

    // Page 3: automatic check, the size limit and the mail program.
    QWidget* p3 = NewPage(form, 3);
    auto* v3 = new QVBoxLayout(p3);
    v3->setContentsMargins(40, 16, 40, 6);
    auto* h31 = new QHBoxLayout;
    chkMauto = Check(p3, "chkMauto", "每隔");
    meMmin = FlatBox(p3, "meMmin", ButtonFace(), "!99;1;0");
    meMmin->setFixedWidth(30);
    h31->addWidget(chkMauto);
    h31->addWidget(meMmin);
    h31->addWidget(Text(p3, QStringLiteral("分钟自动检测新邮件并执行以上操作！")));
    h31->addStretch(1);
    v3->addLayout(h31);
    auto* h32 = new QHBoxLayout;
    chkSkipBytes = Check(p3, "chkSkipBytes", "查看内容时,如果信件大小大于");
    meBytes = FlatBox(p3, "meBytes", ButtonFace());
    // Four characters limit the size to 9999 KB; a longer number from the file survives only
    // through storedSkipBytes_.
    meBytes->setMaxLength(4);
    meBytes->setFixedWidth(40);
    meBytes->SetText(QStringLiteral("100"));
    h32->addWidget(chkSkipBytes);
    h32->addWidget(meBytes);
    h32->addWidget(Text(p3, QStringLiteral("KB则跳过,不进行预收检查")));
    h32->addStretch(1);
    v3->addLayout(h32);
    v3->addSpacing(12);
    v3->addWidget(Text(p3, QStringLiteral("探测到新邮件后，你可以指定一个邮件接收软件，来接收已经检测过的新邮件。"), true));
    auto* h33 = new QHBoxLayout;
    cbxMailprog = new QComboBox(p3);
    cbxMailprog->setObjectName(QStringLiteral("cbxMailprog"));
    cbxMailprog->setEditable(true);
    cbxMailprog->setInsertPolicy(QComboBox::NoInsert);
    SpeedButton46 = new QPushButton(QStringLiteral("..."), p3);
    SpeedButton46->setObjectName(QStringLiteral("SpeedButton46"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a text box
    // could open the program dialog.
    SpeedButton46->setAutoDefault(false);
    SpeedButton46->setFixedWidth(28);
    h33->addWidget(Text(p3, QStringLiteral("邮件软件")));
    h33->addWidget(cbxMailprog, 1);
    h33->addWidget(SpeedButton46);
    v3->addLayout(h33);
    v3->addStretch(1);
    connect(SpeedButton46, &QPushButton::clicked, this, &TSmtpOptionPages::SpeedButton46Click);

    // Page 4: deleting spam and clearing a bombarded mailbox.
    QWidget* p4 = NewPage(form, 4);
    auto* v4 = new QVBoxLayout(p4);
    v4->setContentsMargins(40, 16, 40, 6);
    v4->addWidget(Text(p4, QStringLiteral("如果你的邮箱受到恶意轰炸，你可以在下面设置一个数字，规定达到这个数字时，检测时自动清空邮箱。"), true));
    chkDeleteMail = Check(p4, "chkDeleteMail", "检测时自动删除垃圾邮件[新手慎用 ！]");
    v4->addWidget(chkDeleteMail);
    auto* h41 = new QHBoxLayout;
    chkMmoreRub = Check(p4, "chkMmoreRub", "如果邮箱中的总信件数超过");
    meMoreRub = FlatBox(p4, "meMoreRub", ButtonFace(), "!999;1;0");
    meMoreRub->setFixedWidth(40);
    h41->addWidget(chkMmoreRub);
    h41->addWidget(meMoreRub);
    h41->addWidget(Text(p4, QStringLiteral("封时，自动删除所有邮件!")));
    h41->addStretch(1);
    v4->addLayout(h41);
    // This box stays hidden and in no layout. Load checks it again each time and Save does not
    // read it, so its state never reaches the settings.
    chkSummary = Check(p4, "chkSummary", "查看新邮件摘要");
    chkSummary->setChecked(true);
    chkSummary->hide();
    v4->addStretch(1);
}

// Labels and boxes are switched together so that no caption stands alone. Hiding does not clear a
// box: Save still reads the account, password and address from hidden ones.
void TSmtpOptionPages::ShowLogin(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{edtAccount, edtPassword, edtEmailaddr, lblAccount, lblPassword,
                                                      lblEmailaddr})
        w->setVisible(on);
}

void TSmtpOptionPages::cboAuthTypeChange() { ShowLogin(cboAuthType->currentIndex() > 0); }

// Gives the position of the first preset equal to the box text. The text is compared rather than
// currentIndex, because typing in an editable combo box need not change the index.
int TSmtpOptionPages::SelectedSmtpPreset() const
{
    return SMTPServer->findText(SMTPServer->currentText(), Qt::MatchExactly);
}

// Must follow Load, which can leave the box empty when no server is stored. A server that was
// loaded or typed is left as it is.
void TSmtpOptionPages::SelectFirstSmtpPresetIfEmpty()
{
    if (SMTPServer->currentText().isEmpty() && SMTPServer->count() > 0)
        SMTPServer->setCurrentIndex(0);
}

// Offers the commands registered for two mail programs and selects the first one found. Clearing
// first keeps a second call from listing them twice; with neither registered the list stays empty.
void TSmtpOptionPages::FillMailPrograms()
{
    cbxMailprog->clear();
    for (const char* path : {"SOFTWARE\\Clients\\Mail\\Foxmail\\shell\\open\\command",
                             "SOFTWARE\\Clients\\Mail\\Outlook Express\\shell\\open\\command"}) {
        RegKey key;
        // A key that did not open is skipped before CloseRegKey, which is reached only for opened
        // keys.
        if (!OpenRegKey(plat::RegRoot::LocalMachine, path, key, false))
            continue;
        const std::string command = ReadRegString(key, "", "");
        if (!command.empty())
            cbxMailprog->addItem(FromGbk(command));
        CloseRegKey(key);
    }
    if (cbxMailprog->count() > 0)
        cbxMailprog->setCurrentIndex(0);
}

void TSmtpOptionPages::SpeedButton46Click()
{
    // The system's program folder stands where Windows keeps its own; the
    // programs there have no ".exe", so the dialog lists executable files.
    const QString chosen =
        Services().OpenProgramName(&form_, QString(), QStringLiteral("/usr/bin"), QStringLiteral("电子邮件接收程序"));
    // An empty name means nothing was chosen, and the program already in the box stays.
    if (!chosen.isEmpty())
        cbxMailprog->setEditText(chosen);
}

// Runs once from the form's constructor and again at each showing that the program starts, so
// edits left over from an earlier showing are replaced by the file's values.
void TSmtpOptionPages::Load(const TWizardSettings& s)
{
    // The stored choice is shown, but the login boxes start hidden: only
    // the user's own change of the choice shows them.
    cboAuthType->setCurrentIndex(s.AuthType >= 0 && s.AuthType < cboAuthType->count() ? s.AuthType : -1);
    SMTPServer->setEditText(FromGbk(s.SmtpServer));
    SMTPPort->setText(FromGbk(s.SmtpPort));
    edtAccount->setText(FromGbk(s.SmtpAccount));
    edtPassword->setText(FromGbk(s.SmtpPassword));
    unreadableSmtpPassword_ = s.SmtpPasswordUnreadable;
    // This must come after edtPassword->setText, whose textChanged signal sets the flag. Cleared
    // earlier, it would be true after loading a password, and Save would take it for a new one.
    smtpPasswordChanged_ = false;
    edtEmailaddr->setText(FromGbk(s.MyEmail));
    ShowLogin(false);

    chkMauto->setChecked(s.AutoCheck);
    meMmin->SetText(FromGbk(s.CheckTime));
    chkDeleteMail->setChecked(s.DeleteRubbish);
    chkSummary->setChecked(true);
    chkMmoreRub->setChecked(s.ClearMoreRub);
    meMoreRub->SetText(FromGbk(s.ClearMoreRubNum));
    chkSkipBytes->setChecked(s.CheckSkipBytes);
    meBytes->SetText(FromGbk(s.SkipBytes));
    cbxMailprog->setEditText(FromGbk(s.MailProg));
    // Taken from the settings and not from the boxes, whose masks and length limits may already
    // have shortened the text.
    storedCheckTime_ = s.CheckTime;
    storedClearMoreRubNum_ = s.ClearMoreRubNum;
    storedSkipBytes_ = s.SkipBytes;
}

// Writes only the fields of these three pages; the other page objects fill the rest of the same
// structure.
void TSmtpOptionPages::Save(TWizardSettings& s) const
{
    s.AuthType = cboAuthType->currentIndex();
    s.SmtpServer = ToGbk(SMTPServer->currentText());
    s.SmtpPort = ToGbk(SMTPPort->text());
    s.SmtpAccount = ToGbk(edtAccount->text());
    s.SmtpPassword = ToGbk(edtPassword->text());
    // Any change of the box since Load, even typing and deleting again, drops the unreadable
    // password. Untouched, it is handed back exactly as loaded.
    s.SmtpPasswordUnreadable = smtpPasswordChanged_ ? std::string() : unreadableSmtpPassword_;
    s.MyEmail = ToGbk(edtEmailaddr->text());

    s.CheckSkipBytes = chkSkipBytes->isChecked();
    // KeptNumberText gets the stored text, the shown text and the modified flag together. A stored
    // 12345 is longer than the four characters of this box, so the shown text alone could not tell
    // whether the user shortened it.
    s.SkipBytes = KeptNumberText(storedSkipBytes_, ToGbk(meBytes->Text()), meBytes->isModified());
    s.AutoCheck = chkMauto->isChecked();
    s.CheckTime = KeptNumberText(storedCheckTime_, ToGbk(meMmin->Text()), meMmin->isModified());
    s.ClearMoreRub = chkMmoreRub->isChecked();
    s.ClearMoreRubNum = KeptNumberText(storedClearMoreRubNum_, ToGbk(meMoreRub->Text()), meMoreRub->isModified());
    s.DeleteRubbish = chkDeleteMail->isChecked();
    s.MailProg = ToGbk(cbxMailprog->currentText());
}

} // namespace ui
