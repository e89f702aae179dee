#include "ui/letter.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "ui/LetterReply.h"
#include "ui/MessageFiles.h"
#include "ui/QtMainThread.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"

namespace ui {

// A QPointer turns null by itself when the window is destroyed, so OpenMessageWindow can test it
// without anyone resetting it.
QPointer<TfrmMailprop> frmMailprop;

namespace {

const QColor kCream(255, 251, 240);
const QColor kMoneyGreen(192, 220, 192);
const QColor kTabBorder(0, 128, 192);
// The bytes a label or memo was given, and the text a memo showed for them.
const char* const kGbkProperty = "gbkText";
const char* const kShownProperty = "shownText";

QFrame* Panel(QWidget* parent, const char* name, const QColor& colour, int height = -1)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, colour);
    p->setPalette(pal);
    // A negative height leaves the panel to its layout, as Panel1 needs; Panel3 passes 129 and
    // stays that high.
    if (height >= 0)
        p->setFixedHeight(height);
    return p;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Mail text is never taken for markup.
    l->setTextFormat(Qt::PlainText);
    // Labels are placed by coordinates because their panels have no layout; the rows of Panel3 lie
    // 19 pixels apart, which leaves 3 between labels 16 high.
    l->setGeometry(x, y, w, 16);
    return l;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, w, h);
    // In a QDialog push buttons are auto-default, and Enter in an address field could press one of
    // them.
    b->setAutoDefault(false);
    return b;
}

QPlainTextEdit* Memo(QWidget* parent, const char* name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setFrameShape(QFrame::NoFrame);
    return m;
}

QWidget* Page(QStackedWidget* notebook, const char* name)
{
    auto* page = new QWidget(notebook);
    // The object name is the key by which ShowPage finds the page, so a change here must be made
    // in the callers of ShowPage too.
    page->setObjectName(QString::fromLatin1(name));
    notebook->addWidget(page);
    return page;
}

QVBoxLayout* Column(QWidget* w)
{
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

// Reads a whole file; on failure the reason in the form the file error shows.
// Only a regular file is read, and a FIFO is never waited on.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string& error)
{
    errno = 0;
    if (!plat::ReadWholeFile(path, bytes)) {
        error = "Cannot open file \"" + path + "\". " + std::strerror(errno ? errno : ENOENT);
        return false;
    }
    return true;
}

// Creates or replaces the file whole, or leaves it as it was; on failure the
// input/output error's text.
bool WriteFileBytes(const std::string& path, const std::string& bytes, std::string& error)
{
    errno = 0;
    if (plat::WriteFileAtomic(path, bytes, plat::ReplaceTarget::UserChosen))
        return true;
    const int code = errno ? errno : EIO;
    error = "I/O error " + std::to_string(code) + ": " + std::strerror(code) + " (" + path + ")";
    return false;
}

// A file's lines for a memo: every line, a NUL being a byte like another.
std::vector<std::string> FileLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    for (std::string_view line : SplitByteLines(bytes))
        lines.emplace_back(line);
    return lines;
}

// Lines for the reply draft: a NUL goes out as a blank, as it was shown.
std::vector<std::string> WithoutNul(std::vector<std::string> lines)
{
    for (std::string& line : lines)
        for (char& c : line)
            if (c == '\0')
                c = ' ';
    return lines;
}

} // namespace

TfrmMailprop::TfrmMailprop(QWidget* owner, std::string appDir)
    : TCustForm(BorderStyle::Dialog, owner), appDir_(std::move(appDir)), mainThread_(std::make_shared<QtMainThread>())
{
    setObjectName("frmMailprop");
    setWindowTitle(QStringLiteral("属性"));
    setFixedSize(638, 389);
    // 宋体 where it exists; otherwise a CJK face whose Latin letters have one
    // width too, so the reply template's blanks line up as they would there.
    QFont f(QStringLiteral("宋体"));
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                   QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("Noto Sans Mono CJK SC")});
    f.setPixelSize(12);
    setFont(f);

    Notebook2 = new QStackedWidget(this);
    Notebook2->setObjectName("Notebook2");
    Notebook2->setAutoFillBackground(true);
    {
        QPalette pal = Notebook2->palette();
        pal.setColor(QPalette::Window, Qt::white);
        Notebook2->setPalette(pal);
    }
    Column(this)->addWidget(Notebook2);

    // The view page.
    QWidget* view = Page(Notebook2, "Default");
    Panel1 = Panel(view, "Panel1", Qt::white);
    Column(view)->addWidget(Panel1);
    QVBoxLayout* viewColumn = Column(Panel1);

    Panel3 = Panel(Panel1, "Panel3", kCream, 129);
    lbSubject = Label(Panel3, "lbSubject", QStringLiteral("标题"), 12, 8, 614);
    lbFrom = Label(Panel3, "lbFrom", QStringLiteral("发件人"), 12, 27, 614);
    lbOrganization = Label(Panel3, "lbOrganization", QStringLiteral("组织"), 12, 46, 614);
    lbSendto = Label(Panel3, "lbSendto", QStringLiteral("收件人"), 12, 65, 614);
    lbrealAddr = Label(Panel3, "lbrealAddr", QStringLiteral("地址"), 12, 84, 614);
    lbPriority = Label(Panel3, "lbPriority", QStringLiteral("优先级"), 12, 103, 180);
    lbDateTime = Label(Panel3, "lbDateTime", QStringLiteral("时间"), 200, 103, 426);
    viewColumn->addWidget(Panel3);

    Panel4 = Panel(Panel1, "Panel4", kMoneyGreen, 30);
    FlatSpeedButton1 = Button(Panel4, "FlatSpeedButton1", QStringLiteral("保存该信件为纯文本"), 12, 4, 121, 22);
    FlatSpeedButton2 = Button(Panel4, "FlatSpeedButton2", QStringLiteral("回复该信件"), 141, 4, 121, 22);
    viewColumn->addWidget(Panel4);

    flatControl1Frame = new QFrame(Panel1);
    flatControl1Frame->setObjectName("flatControl1Frame");
    flatControl1Frame->setStyleSheet(
        QStringLiteral("#flatControl1Frame { border: 1px solid rgb(%1, %2, %3); background: white; }")
            .arg(kTabBorder.red())
            .arg(kTabBorder.green())
            .arg(kTabBorder.blue()));
    QVBoxLayout* tabColumn = Column(flatControl1Frame);
    tabColumn->setContentsMargins(1, 1, 1, 1);
    flatControl1 = new QTabBar(flatControl1Frame);
    flatControl1->setObjectName("flatControl1");
    flatControl1->setDrawBase(false);
    flatControl1->setExpanding(false);
    flatControl1->addTab(QStringLiteral("纯文本"));
    flatControl1->addTab(QStringLiteral("HTML源码"));
    flatControl1->addTab(QStringLiteral("属性"));
    tabColumn->addWidget(flatControl1);
    Notebook1 = new QStackedWidget(flatControl1Frame);
    Notebook1->setObjectName("Notebook1");
    memText = Memo(Page(Notebook1, "Text"), "memText");
    Column(memText->parentWidget())->addWidget(memText);
    memoHTML = Memo(Page(Notebook1, "HTML"), "memoHTML");
    Column(memoHTML->parentWidget())->addWidget(memoHTML);
    memProp = Memo(Page(Notebook1, "prop"), "memProp");
    Column(memProp->parentWidget())->addWidget(memProp);
    tabColumn->addWidget(Notebook1, 1);
    viewColumn->addWidget(flatControl1Frame, 1);

    // The reply page.
    QWidget* write = Page(Notebook2, "writeletter");
    QVBoxLayout* writeColumn = Column(write);
    Panel5 = Panel(write, "Panel5", kCream, 89);
    Label1 = Label(Panel5, "Label1", QStringLiteral("收件人："), 12, 12, 60);
    Label2 = Label(Panel5, "Label2", QStringLiteral("抄送："), 12, 39, 60);
    Label3 = Label(Panel5, "Label3", QStringLiteral("主题："), 12, 66, 60);
    auto edit = [this](const char* name, int y) {
        auto* e = new QLineEdit(Panel5);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(72, y, 552, 21);
        return e;
    };
    edtSendto = edit("edtSendto", 9);
    edtCC = edit("edtCC", 36);
    edtSubject = edit("edtSubject", 63);
    writeColumn->addWidget(Panel5);
    Panel2 = Panel(write, "Panel2", kMoneyGreen, 30);
    FlatSpeedButton4 = Button(Panel2, "FlatSpeedButton4", QStringLiteral("停止回复"), 12, 3, 99, 24);
    btnSmtp = Button(Panel2, "btnSmtp", QStringLiteral("发送回复"), 119, 3, 99, 24);
    writeColumn->addWidget(Panel2);
    memWrite = Memo(write, "memWrite");
    writeColumn->addWidget(memWrite, 1);
    StaticText1 = new QLabel(QStringLiteral("发信状态"), write);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setFixedHeight(16);
    StaticText1->setAutoFillBackground(true);
    {
        QPalette pal = StaticText1->palette();
        pal.setColor(QPalette::Window, kMoneyGreen);
        StaticText1->setPalette(pal);
    }
    writeColumn->addWidget(StaticText1);

    // The SMTP client as the window sets it up; the read limit also bounds
    // the connect.
    IdSMTP1.MaxLineAction = maException;
    IdSMTP1.ReadTimeout = 30000;
    IdSMTP1.Port = 25;
    IdSMTP1.StoreAuthenticationType(atNone);
    IdMessage1.SetAttachmentEncoding("MIME");
    IdMessage1.SetEncoding(meMIME);

    connect(flatControl1, &QTabBar::currentChanged, this, &TfrmMailprop::flatControl1TabChanged);
    connect(FlatSpeedButton1, &QPushButton::clicked, this, &TfrmMailprop::FlatSpeedButton1Click);
    connect(FlatSpeedButton2, &QPushButton::clicked, this, &TfrmMailprop::FlatSpeedButton2Click);
    connect(FlatSpeedButton4, &QPushButton::clicked, this, &TfrmMailprop::FlatSpeedButton4Click);
    connect(btnSmtp, &QPushButton::clicked, this, &TfrmMailprop::btnSmtpClick);

    FormCreate();
}

TfrmMailprop::~TfrmMailprop()
{
    CancelSend();
    // What the thread still hands over is dropped from here on.
    mainThread_->ShutDown();
}

void TfrmMailprop::CancelSend()
{
    if (sending_)
        IdSMTP1.AbortHandle()->Cancel();
}

void TfrmMailprop::SetCaption(QLabel* label, const std::string& gbk)
{
    // The bytes are kept because the way through Unicode and back may not restore them. Once set,
    // a caption must be changed through here: setText alone would leave the old bytes for
    // CaptionOf.
    label->setProperty(kGbkProperty, QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())));
    label->setText(FromGbk(gbk));
}

std::string TfrmMailprop::CaptionOf(const QLabel* label) const
{
    const QVariant v = label->property(kGbkProperty);
    // Valid even for an empty caption, so only a label never given to SetCaption falls through to
    // the conversion.
    if (v.isValid()) {
        const QByteArray b = v.toByteArray();
        return std::string(b.constData(), static_cast<std::size_t>(b.size()));
    }
    return ToGbk(label->text());
}

void TfrmMailprop::SetMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines)
{
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        shown << FromGbkShown(line);
    const QString text = shown.join(QLatin1Char('\n'));
    memo->setUpdatesEnabled(false);
    memo->setPlainText(text);
    memo->setUpdatesEnabled(true);
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\r\n";
    memo->setProperty(kGbkProperty, QByteArray(joined.data(), static_cast<qsizetype>(joined.size())));
    memo->setProperty(kShownProperty, memo->toPlainText());
}

std::vector<std::string> TfrmMailprop::MemoLines(const QPlainTextEdit* memo) const
{
    const QVariant v = memo->property(kGbkProperty);
    if (v.isValid() && memo->toPlainText() == memo->property(kShownProperty).toString()) {
        // The bytes as the file held them, a NUL included.
        const QByteArray b = v.toByteArray();
        return FileLines(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    }
    return letter::TextLines(ToGbk(memo->toPlainText()));
}

bool TfrmMailprop::ShowPage(QStackedWidget* notebook, const QString& name)
{
    for (int i = 0; i < notebook->count(); ++i) {
        // The first match wins, and "default" finds the page named "Default".
        if (notebook->widget(i)->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            notebook->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void TfrmMailprop::FormCreate()
{
    // The first tab may already be current, so its page is shown here too.
    flatControl1->setCurrentIndex(0);
    flatControl1TabChanged(0);
    ShowPage(Notebook2, QStringLiteral("default"));
}

void TfrmMailprop::flatControl1TabChanged(int index)
{
    static const char* const pages[] = {"TEXT", "HTML", "prop"};
    // QTabBar reports -1 when it has no current tab; such an index leaves the page as it is.
    if (index >= 0 && index < 3)
        ShowPage(Notebook1, QString::fromLatin1(pages[index]));
}

void TfrmMailprop::FlatSpeedButton1Click()
{
    // The proposed name comes from the whole caption, including the "标题：" that OpenMessageWindow
    // puts before the subject.
    const QString proposed = FromGbk(StripNameChars(CaptionOf(lbSubject)));
    // Windows matches the pattern in any letter case; here both spellings
    // are listed.
    const QString chosen = Services().SaveFileName(this, QString(), QString(),
                                                   QStringLiteral("文本文件(*.txt) (*.TXT *.txt)"), proposed);
    if (chosen.isEmpty())
        return;
    // fopen takes bytes, so the chosen name is turned into the system's file name encoding, not
    // GBK.
    const std::string path = letter::SavedTextPath(QFile::encodeName(chosen).toStdString());
    if (path.empty())
        return;
    // Filled by position: the order here must follow the fields of PropertyCaptions.
    const letter::PropertyCaptions captions = {CaptionOf(lbSubject),  CaptionOf(lbFrom),     CaptionOf(lbOrganization),
                                               CaptionOf(lbSendto),   CaptionOf(lbrealAddr), CaptionOf(lbPriority),
                                               CaptionOf(lbDateTime)};
    // This text mixes a path and strerror, both in the local encoding, hence fromLocal8Bit below
    // where mail texts use FromGbk.
    std::string error;
    if (!WriteFileBytes(path, letter::SavedTextBytes(captions, MemoLines(memText)), error))
        Services().ErrorBox(this, QString::fromLocal8Bit(error.c_str()));
}

void TfrmMailprop::FlatSpeedButton2Click()
{
    ShowPage(Notebook2, QStringLiteral("writeletter"));
    const QDate today = Services().Now().date();
    const letter::ReplyDraft draft =
        letter::PrepareReply(CaptionOf(lbFrom), CaptionOf(lbSubject), WithoutNul(MemoLines(memText)),
                             plat::EncodeDate(today.year(), today.month(), today.day()));
    edtSendto->setText(FromGbk(draft.sendTo));
    edtSubject->setText(FromGbk(draft.subject));
    edtCC->clear();
    SetMemoLines(memWrite, draft.lines);
    MarkReplyUntyped();
}

bool TfrmMailprop::ReplyTyped() const
{
    return memWrite->document()->isModified() || edtSendto->isModified() || edtCC->isModified()
        || edtSubject->isModified();
}

void TfrmMailprop::MarkReplyUntyped()
{
    memWrite->document()->setModified(false);
    for (QLineEdit* edit : {edtSendto, edtCC, edtSubject})
        edit->setModified(false);
}

bool TfrmMailprop::EscapeMayClose()
{
    if (sending_)
        return Services().AskOkCancel(
            this, QStringLiteral("回复正在发送。关闭窗口将中止发送，回复也将丢失。\n确实要关闭吗？"),
            QStringLiteral("提醒"));
    if (ReplyTyped())
        return Services().AskOkCancel(
            this, QStringLiteral("回复尚未发送。关闭窗口将丢弃这封回复。\n确实要关闭吗？"), QStringLiteral("提醒"));
    return true;
}

// Only turns the page: a send in progress goes on, and the reply fields stay filled until the next
// draft.
void TfrmMailprop::FlatSpeedButton4Click() { ShowPage(Notebook2, QStringLiteral("default")); }

void TfrmMailprop::btnSmtpClick()
{
    if (sending_)
        return;
    const letter::SmtpSettings settings = letter::ReadSmtpSettings(appDir_ + "wendrake.ini");
    if (IdSMTP1.IsConnected()) {
        try {
            IdSMTP1.CloseConnection();
        } catch (...) {
            // Closed all the same.
        }
    }
    try {
        letter::ConfigureSmtp(IdSMTP1, settings);
    } catch (const std::exception& e) {
        Services().ErrorBox(this, FromGbk(e.what()));
        return;
    }
    letter::ReplyInput input;
    input.sendTo = ToGbk(edtSendto->text());
    input.cc = ToGbk(edtCC->text());
    input.subject = ToGbk(edtSubject->text());
    // A reply that could reach no one is not begun.
    if (const letter::AddressFault fault = letter::CheckReplyAddresses(input); fault != letter::AddressFault::None) {
        Services().ErrorBox(this, FromGbk(letter::AddressFaultText(fault)));
        return;
    }

    btnSmtp->setEnabled(false);
    memWrite->setEnabled(false);
    ShowStatus(letter::status::Connecting());
    input.body = MemoLines(memWrite);
    IdSMTP1.MaxSessionTime = letter::SendTimeLimit(input, SendTimeLimitMs);
    // No thread of an earlier send is on the client any more.
    IdSMTP1.AbortHandle()->Resume();

    sending_ = true;
    // The thread reaches the window only through posts that find it alive.
    QPointer<TfrmMailprop> self(this);
    std::shared_ptr<QtMainThread> main = mainThread_;
    auto post = [self, main](const std::string& text) {
        main->Post([self, text] {
            if (self)
                self->IdSMTP1Status(text);
        });
    };
    IdSMTP1.OnStatus = [post](TIdTCPConnection*, int, const std::string& text) { post(text); };
    try {
        std::thread([parts = parts_, self, main, post, settings, input = std::move(input)] {
            const letter::SendOutcome outcome =
                letter::SendReply(parts->smtp, parts->message, settings, input, post);
            main->Post([self, outcome] {
                if (self)
                    self->SendDone(outcome == letter::SendOutcome::Failed);
            });
        }).detach();
    } catch (const std::system_error&) {
        // No thread to send with: a failed send, nothing has gone out.
        ShowStatus(letter::status::Failed());
        ShowStatus(letter::status::Disconnected());
        SendDone(true);
    }
}

void TfrmMailprop::IdSMTP1Status(const std::string& text) { ShowStatus(text); }

void TfrmMailprop::ShowStatus(const std::string& gbk)
{
    const QString text = FromGbk(gbk);
    StaticText1->setText(text);
    emit StatusShown(text);
}

void TfrmMailprop::SendDone(bool failed)
{
    sending_ = false;
    memWrite->setEnabled(true);
    btnSmtp->setEnabled(true);
    // After a failure the reply page stays, so the user can send again;
    // a reply that went out is no longer the user's to lose.
    if (!failed) {
        MarkReplyUntyped();
        ShowPage(Notebook2, QStringLiteral("default"));
    }
    emit SendFinished(failed);
}

void TfrmMailprop::closeEvent(QCloseEvent* event)
{
    // The user may leave a send that hangs: the connection is cut, and the
    // window goes without waiting for the thread.
    CancelSend();
    TCustForm::closeEvent(event);
}

void OpenMessageWindow(QWidget* owner, const MailListRow& row, const std::string& appDir)
{
    if (frmMailprop) {
        frmMailprop->raise();
        frmMailprop->activateWindow();
        return;
    }
    auto window = std::make_unique<TfrmMailprop>(owner, appDir);
    frmMailprop = window.get();
    TfrmMailprop& w = *window;
    const auto& s = row.SubItems;
    w.SetCaption(w.lbFrom, plat::Gbk("发件人：") + s[siFrom]);
    w.SetCaption(w.lbSubject, plat::Gbk("标题：") + s[siSubject]);
    w.SetCaption(w.lbOrganization, plat::Gbk("组织：") + s[siOrganization]);
    w.SetCaption(w.lbSendto, plat::Gbk("收件人：") + s[siRecipients]);
    w.SetCaption(w.lbrealAddr, plat::Gbk("地址：") + s[siLocation]);
    w.SetCaption(w.lbPriority, plat::Gbk("优先级：") + PriorityWord(s[siPriority]));
    w.SetCaption(w.lbDateTime, plat::Gbk("时间：") + s[siDate]);

    const TMessageFiles files = FindMessageFiles(appDir, s[siMessageKey]);
    if (files.Exists()) {
        std::string bytes, error;
        if (!ReadFileBytes(files.body, bytes, error)) {
            Services().ErrorBox(owner, QString::fromLocal8Bit(error.c_str()));
            return;
        }
        w.SetMemoLines(w.memoHTML, FileLines(bytes));
        // The plain-text copy is made anew at every opening.
        const TPlainTextCopy copy = MakePlainTextCopy(files);
        if (!copy.Ok()) {
            const char* const step =
                copy.fault == TPlainTextCopy::Fault::NotMade ? "Cannot create file \"" : "Cannot open file \"";
            Services().ErrorBox(
                owner, QString::fromLocal8Bit((step + files.text + "\". " + std::strerror(copy.error)).c_str()));
            return;
        }
        w.SetMemoLines(w.memText, FileLines(copy.bytes));
        // The header lines are written before the body; a message without
        // them still opens.
        if (ReadFileBytes(files.header, bytes, error))
            w.SetMemoLines(w.memProp, FileLines(bytes));
    }
    Services().RunModalForm(w);
}

} // namespace ui
