/*
 * Runs the wizard dialog: it builds the frame and the page objects, steps through the pages by
 * pageNumber_, and loads and saves the settings as one set. Moving forward first runs the step
 * belonging to the page being left, which may keep the user there. Each showing started by the
 * program takes the settings lock before reading the file, and done or the destructor gives it
 * back. On saving, the page objects fill one TWizardSettings that is written to the ini file, and
 * the IP table follows.
 */
#include "ui/wizard/w_mailcfg.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include <QTreeWidget>

#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "ui/ButtonKeys.h"
#include "ui/Dialog.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"
#include "ui/wizard/AccountPages.h"
#include "ui/wizard/HeaderPicture.h"
#include "ui/wizard/IpPages.h"
#include "ui/wizard/RulePages.h"
#include "ui/wizard/SmtpOptionPages.h"

namespace ui {

namespace {

// The engine asks for save names through a hook; the wizard's dialogs go
// through the UI services like every other dialog.
void InstallSaveDialog()
{
    // The lambda captures nothing, so the hook does not depend on the dialog that installed it.
    SetSaveFileDialogHook([](const std::string& initialDir, const std::string& filter, const std::string& defaultName) {
        // filter: description NUL pattern NUL pairs.
        QStringList parts;
        std::size_t at = 0;
        // "Text", NUL, "*.txt" gives two parts, with or without a closing NUL. A second closing
        // NUL adds an empty third part, which the pair loop below ignores because it has no
        // partner.
        while (at < filter.size()) {
            std::size_t end = filter.find('\0', at);
            if (end == std::string::npos)
                end = filter.size();
            parts << FromGbk(std::string_view(filter).substr(at, end - at));
            at = end + 1;
        }
        // Patterns are joined by ";" as on Windows, by blanks in Qt's form.
        QStringList pairs;
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
            // A description that already ends in its pattern is not given it twice: "Text (*.txt)"
            // stays, while "Text" with "*.txt" becomes "Text (*.txt)".
            pairs << (parts[i].contains(QLatin1Char('(') + patterns + QLatin1Char(')'))
                          ? parts[i]
                          : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
        }
        QString chosen = Services().SaveFileName(QApplication::activeWindow(), QString(),
                                                 QFile::decodeName(QByteArray::fromStdString(initialDir)),
                                                 pairs.join(QStringLiteral(";;")), FromGbk(defaultName));
        // The path goes back in the file system's encoding, the one initialDir came in, whereas
        // the filter and the default name are GBK.
        return QFile::encodeName(chosen).toStdString();
    });
}

} // namespace

// The position in the table is the page number, so inserting a page means inserting its text at
// the same place. The 14 texts serve pages 0 to 13; a number outside 0 to kLastPage gets the
// welcome line.
QString TfrmMailCheck::GuideText(int page)
{
    static const char* const kTexts[] = {
        "本软件仅对具有POP3服务功能的邮箱进行预检，不支持例如YAHOO,HOTMAIL等WEB方式的邮箱。",
        "你设置的POP3帐号已经被加入以下列表中，以后软件就可以对列表中的邮件作预检测了。如果希望删除列表中帐号，请选中后点击“删除帐号”。如要增加更多的帐号，请点击“上一步”加入即可。",
        "请在这里填写发件服务器的属性，有的SMTP服务器需要你的帐号和口令，请在填写完整，并将是否验证选择为“简单登录”。注意：“您的电子邮件地址”必须是你正在使用该发件服务邮箱的地址。",
        "你可以指定一个自动检测服务器新邮件的间隔时间。",
        "如果你设置了垃圾邮件过滤条件，则凡是适合这些过滤条件的新邮件都可以自动删除。",
        "你可以选中以下两个条件，以便拒收部分无头无尾的垃圾邮件：",
        "某些垃圾邮件的主题往往含有特殊的关键词，例如“赚钱”、“免费”之类，你可以将这些关键词加入到过滤条件列表中，这样以后凡是主题有“赚钱”一词的信件，都会被看作垃圾邮件。",
        "某些邮件的内容具有相同特征(同时，某些信件所附有的病毒的执行脚本也具有相同的源码)，你可以将其特征字捕获下来，填写在下面。",
        "某些邮件，如果你确认了它是垃圾邮件，可以把它的EMAIL地址加入到以下过滤列表中，以便检测时识别。加入的地址可以是整个地址，也可以被检测出来的某个转发邮件的服务器地址。",
        "某些垃圾邮件或者是带有附件的病毒邮件，有一个固定的长度，你可以设置一个参数，将其列入垃圾过滤条件中。",
        "当设置了拒收“收件人≠自已Email地址”的邮件时，可能有些信件，比如订阅的电子杂志、朋友转发的邮件时，其收件人不是自己EMAIL地址，但仍允许接受。请将它加入列表中，以免被误作垃圾邮件。",
        "你可以将与自已有真正通信关系的邮件地址，如同事、同学、朋友、亲属，或是公司业务往来的对口单位的邮件地址填写在下面，收到信会自动提醒你。",
        "电子邮件都内含有一个IP地址，这个地址是由发信的服务器指定的，通过这个IP地址，可以查出该邮件的来处。如果你知道某IP与真实地的对应关系（例如：202.98.99.34=四川成都169用户），你可以将其加入到地址列表中。",
        "以下是IP地址与真实地理位置的对照表。你可以返回上一步加入新的对照关系。",
    };
    if (page >= 0 && page <= kLastPage)
        return QString::fromUtf8(kTexts[page]);
    return QStringLiteral("欢迎使用邮件预检向导！");
}

// An empty programFolder selects the program's own folder. The ini name is appended directly, so a
// folder passed in must end with its separator.
TfrmMailCheck::TfrmMailCheck(QWidget* owner, const std::string& programFolder)
    : QDialog(owner), programFolder_(programFolder.empty() ? plat::AppDir() : programFolder)
{
    setObjectName(QStringLiteral("frmMailCheck"));
    setWindowTitle(QStringLiteral("邮件预检配置"));
    QFont f(QStringLiteral("SimSun"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(558, 359);
    // No tooltips: the buttons' hints stay unseen.
    setAttribute(Qt::WA_AlwaysShowToolTips, false);
    InstallSaveDialog();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setFixedHeight(72);
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, Qt::white);
    header->setPalette(hp);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 6, 8, 6);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("欢迎使用邮件预检管理向导"), header);
    title->setTextFormat(Qt::PlainText);
    QFont tf = f;
    tf.setBold(true);
    title->setFont(tf);
    lbGuide = new QLabel(header);
    lbGuide->setObjectName(QStringLiteral("lbGuide"));
    lbGuide->setTextFormat(Qt::PlainText);
    lbGuide->setWordWrap(true);
    lbGuide->setContentsMargins(12, 0, 0, 0);
    texts->addWidget(title);
    texts->addWidget(lbGuide, 1);
    hl->addLayout(texts, 1);
    imgHeader = new QLabel(header);
    imgHeader->setObjectName(QStringLiteral("imgHeader"));
    QImage picture = WizardHeaderPicture();
    // Without a picture the label stays empty and the header keeps its fixed height.
    if (!picture.isNull())
        imgHeader->setPixmap(QPixmap::fromImage(picture));
    hl->addWidget(imgHeader, 0, Qt::AlignVCenter);
    root->addWidget(header);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    root->addWidget(rule);

    // The stack has to exist before the page objects, whose constructors add their pages to it.
    nbk_sys_step3 = new QStackedWidget(this);
    nbk_sys_step3->setObjectName(QStringLiteral("nbk_sys_step3"));
    root->addWidget(nbk_sys_step3, 1);
    accounts_ = std::make_unique<TAccountPages>(*this);
    // The object is both a QObject child of the form and owned by this pointer. Members are
    // destroyed before the base class deletes its children, and a destroyed QObject leaves its
    // parent's list, so it is deleted once.
    options_ = std::make_unique<TSmtpOptionPages>(*this);
    rules_ = std::make_unique<TRulePages>(*this);
    ip_ = std::make_unique<TIpPages>(*this);
    accounts_->Connect();

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 12, 0);
    buttons->addStretch(1);
    auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter in a text box from pressing one of the wizard's buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnPrior = button("btnPrior", "上一步");
    btnNext = button("btnNext", "下一步");
    btnSave = button("btnSave", "保存退出");
    btnCancel = button("btnCancel", "取消");
    root->addLayout(buttons);
    connect(btnPrior, &QPushButton::clicked, this, &TfrmMailCheck::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmMailCheck::btnNextClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmMailCheck::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMailCheck::btnCancelClick);

    // Creation: presets and offers first, then page 0, then the load.
    options_->FillMailPrograms();
    accounts_->SelectFirstPreset();
    pageNumber_ = 0;
    ShowPageState();
    rules_->SelectFirstOperator();
    LoadWizard();
    lbGuide->setText(GuideText(0));
}

// Covers a dialog destroyed while shown, without done having run.
TfrmMailCheck::~TfrmMailCheck() { ReleaseSettingsLock(); }

// A number with no page leaves the current page in place.
void TfrmMailCheck::ShowPage(int page)
{
    QWidget* w = nbk_sys_step3->findChild<QWidget*>(QString::number(page), Qt::FindDirectChildrenOnly);
    if (w)
        nbk_sys_step3->setCurrentWidget(w);
}

// Reads the number back from the object name given when the page was made; -1 means the stack is
// empty.
int TfrmMailCheck::ShownPage() const
{
    QWidget* w = nbk_sys_step3->currentWidget();
    return w ? w->objectName().toInt() : -1;
}

// Brings the page, guide text and buttons in line with pageNumber_, so it has to follow each
// change of that number. Page 0 has no way back and no save button; the last page has no next.
void TfrmMailCheck::ShowPageState()
{
    ShowPage(pageNumber_);
    lbGuide->setText(GuideText(pageNumber_));
    btnPrior->setEnabled(pageNumber_ != 0);
    btnNext->setEnabled(pageNumber_ != kLastPage);
    btnSave->setVisible(pageNumber_ != 0);
}

void TfrmMailCheck::btnNextClick()
{
    switch (pageNumber_) {
    case 0:
        // An account the entry form cannot hold keeps the user on the page
        // with the message; an incomplete one is passed over silently.
        if (accounts_->AddAccount() == TAccountPages::AddResult::Refused)
            return;
        break;
    // An empty list only brings a warning; the wizard still moves on to page 2.
    case 1:
        if (accounts_->lvmail->topLevelItemCount() == 0)
            ShowMessageBox(Gbk("你的列表中没有POP3邮箱配置，不能使用预检功能！\r请点击“上一步”增加一个新的POP3邮箱！"),
                           Gbk("警告"));
        break;
    case 12:
        // As on page 0: text the table cannot hold keeps the user here.
        if (!ip_->AddIPRange())
            return;
        break;
    default: break;
    }
    if (pageNumber_ < kLastPage)
        ++pageNumber_;
    ShowPageState();
}

void TfrmMailCheck::btnPriorClick()
{
    if (pageNumber_ > 0)
        --pageNumber_;
    ShowPageState();
}

void TfrmMailCheck::btnCancelClick() { reject(); }

// The settings go first. If writing them throws, the dialog stays open with the user's entries and
// the IP table is not written; accept is reached only after both steps and releases the lock
// through done.
void TfrmMailCheck::btnSaveClick()
{
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        // The path in the text is a file-system name.
        Services().ErrorBox(this, QString::fromUtf8(e.what()));
        return;
    }
    ip_->SaveIPTable();
    accept();
}

// The SMTP preset comes last because LoadSettings overwrites that box, possibly with an empty
// text.
void TfrmMailCheck::LoadWizard()
{
    LoadSettings();
    ip_->LoadIPTable();
    options_->SelectFirstSmtpPresetIfEmpty();
}

void TfrmMailCheck::LoadSettings()
{
    plat::IniFile ini(programFolder_ + "wendrake.ini");
    TWizardSettings s = LoadWizardSettings(ini);
    // Remembered for showEvent, which names these accounts to the user; the constructor's load
    // shows no message.
    unreadable_ = UnreadablePasswordAccounts(s);
    accounts_->Load(s);
    options_->Load(s);
    rules_->Load(s);
}

void TfrmMailCheck::SaveSettings()
{
    // While shown, the dialog already holds this lock, so the guard relies on its owner being able
    // to take it again. It stays held until the file is written, also when an exception leaves the
    // function.
    settings::SettingsFileGuard guard(settings::SettingsFileLock());
    plat::IniFile ini(programFolder_ + "wendrake.ini");
    // Starts from defaults, not from the file: a setting that no page object fills in reaches
    // SaveWizardSettings with its default value.
    TWizardSettings s;
    accounts_->Save(s);
    options_->Save(s);
    rules_->Save(s);
    SaveWizardSettings(ini, s);
}

void TfrmMailCheck::keyPressEvent(QKeyEvent* event)
{
    // A focused button gets the key first; the rest goes to QDialog, where Escape rejects the
    // dialog.
    if (PressFocusedButton(*this, *event))
        return;
    QDialog::keyPressEvent(event);
}

void TfrmMailCheck::showEvent(QShowEvent* event)
{
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Reloading then would throw away the user's entries.
    if (!event->spontaneous()) {
        // Taken before the load, so that the lock spans reading, editing and saving. The flag
        // avoids a second lock when the dialog was hidden and shown again without done.
        if (!lockHeld_) {
            settings::SettingsFileLock().lock();
            lockHeld_ = true;
        }
        pageNumber_ = 0;
        ShowPageState();
        LoadWizard();
        if (!unreadable_.empty()) {
            // One box for all of them, once the window stands; a standard
            // box, since the program's own has room for a few lines only.
            QString text = QStringLiteral("以下帐号保存的密码无法读出（密钥文件丢失或密码已损坏），在向导中显示为空：\n");
            for (const std::string& n : unreadable_)
                text += QStringLiteral("\n    ") + FromGbk(n);
            text += QStringLiteral("\n\n没有重新输入的密码，保存时仍按原样保留。");
            // The zero timer lets this event finish before the box opens. Passing this as context
            // cancels the call if the dialog is destroyed first, and the text is captured by value
            // because it is a local.
            QTimer::singleShot(0, this, [this, text] { Services().Inform(this, text, QStringLiteral("注意")); });
        }
    }
    QDialog::showEvent(event);
}

// Accepting, cancelling and closing the window all end here, so the lock is free before
// QDialog::done reports the result.
void TfrmMailCheck::done(int result)
{
    ReleaseSettingsLock();
    QDialog::done(result);
}

void TfrmMailCheck::ReleaseSettingsLock()
{
    // The flag makes a second call harmless: after done has released the lock, the destructor
    // finds it false and does not unlock again.
    if (lockHeld_) {
        lockHeld_ = false;
        settings::SettingsFileLock().unlock();
    }
}

} // namespace ui
