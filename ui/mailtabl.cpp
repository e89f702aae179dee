#include "ui/mailtabl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/RunController.h"
#include "engine/SettingsFile.h"
#include "platform/ByteText.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "ui/AccountTree.h"
#include "ui/Dialog.h"
#include "ui/EncartaSplitter.h"
#include "ui/MailListItemModel.h"
#include "ui/MailListView.h"
#include "ui/Pictures.h"
#include "ui/QtMainThread.h"
#include "ui/QtText.h"
#include "ui/THttpLabel.h"
#include "ui/UiServices.h"
#include "ui/logo.h"

namespace ui {

namespace {

const QColor kSplitterGreen(160, 201, 105);

QFont SongFont(int pixels, const char* family = "宋体")
{
    QFont f(QString::fromUtf8(family));
    f.setPixelSize(pixels);
    // Where the named family is missing, the hint steers Qt to another serif face.
    f.setStyleHint(QFont::Serif);
    return f;
}

void Colour(QWidget* w, const QColor& c)
{
    // Without this a plain child widget would not paint its palette's window colour.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
}

} // namespace

TfrmReport::TfrmReport() : TfrmReport(Options{}) {}

TfrmReport::TfrmReport(Options options)
    : TCustForm(BorderStyle::Sizeable),
      appDir_(options.appDir.empty() ? plat::AppDir() : options.appDir),
      mainThread_(std::make_shared<QtMainThread>())
{
    setObjectName("frmReport");
    setWindowTitle(QStringLiteral("Quillrane"));
    setWindowIcon(ProgramIcon());
    setFont(SongFont(12));
    options.run.appDir = appDir_;
    runs_ = std::make_unique<TRunController>(mainThread_, *this, rows_, plan_, options.run);
    BuildWindow();
    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(kFlushMs);
    connect(flushTimer_, &QTimer::timeout, this, &TfrmReport::FlushPendingTexts);
    SetMessageBoxOwner(this);
    // Centred by the form base as it first shows, before the window system
    // has the window: a window moved once it exists, before it is mapped,
    // keeps Qt's idea of its place at 0,0 under a reparenting window manager
    // (menus open at the screen's corner, a caption drag throws it).
    SetCentredAtFirstShow(true);
}

TfrmReport::~TfrmReport()
{
    // A worker waiting for an answer is not left waiting on a box that goes
    // with the window.
    AnswerOpenQuestionsNo();
    // A run still going keeps what it reads; what it hands over from now on
    // is dropped rather than reaching this window.
    mainThread_->ShutDown();
    runs_.reset();
    if (MessageBoxOwner() == this)
        SetMessageBoxOwner(nullptr);
}

void TfrmReport::BuildWindow()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    // Keeps the menu inside the window on every platform, so that its height can be counted in the
    // resize in BuildWindow.
    MainMenu1->setNativeMenuBar(false);
    outer->setMenuBar(MainMenu1);

    TeThemeToolBar1 = new QWidget(this);
    TeThemeToolBar1->setObjectName("TeThemeToolBar1");
    TeThemeToolBar1->setFixedHeight(58);
    BuildToolBar(TeThemeToolBar1);
    outer->addWidget(TeThemeToolBar1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* body = new QVBoxLayout(Panel1);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    Notebook1 = new QStackedWidget(Panel1);
    Notebook1->setObjectName("Notebook1");
    body->addWidget(Notebook1, 1);
    TeThemeToolBar2 = new QWidget(Panel1);
    TeThemeToolBar2->setObjectName("TeThemeToolBar2");
    TeThemeToolBar2->setFixedHeight(26);
    BuildViewBar(TeThemeToolBar2);
    body->addWidget(TeThemeToolBar2);
    StatusBar1 = new QStatusBar(Panel1);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFixedHeight(22);
    StatusBar1->setSizeGripEnabled(true);
    body->addWidget(StatusBar1);
    outer->addWidget(Panel1, 1);

    // These three fill Notebook1, StatusBar1 and MainMenu1, which must exist by now.
    BuildPages();
    BuildStatusBar();
    BuildMainMenu();
    // Comes after BuildMainMenu, because the menu bar's height hint depends on its entries. With a
    // hint of 22 the window becomes 818 x 463.
    resize(818, 441 + MainMenu1->sizeHint().height());
}

void TfrmReport::BuildPages()
{
    auto* list = new QWidget(Notebook1);
    list->setObjectName("0");
    auto* row = new QHBoxLayout(list);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    TreeView1 = new TAccountTree(rows_, appDir_, list);
    TreeView1->setFixedWidth(217);
    SetControlAlign(TreeView1, TAlign::alLeft);
    row->addWidget(TreeView1);
    TeThemeSplitter1 = new TEncartaSplitter(list);
    TeThemeSplitter1->setObjectName("TeThemeSplitter1");
    TeThemeSplitter1->SetAlign(TAlign::alLeft);
    TeThemeSplitter1->SetParentColor(false);
    TeThemeSplitter1->SetColor(kSplitterGreen);
    TeThemeSplitter1->SetBorderColor(kSplitterGreen);
    TeThemeSplitter1->setFixedWidth(4);
    row->addWidget(TeThemeSplitter1);

    Panel4 = new QWidget(list);
    Panel4->setObjectName("Panel4");
    SetControlAlign(Panel4, TAlign::alClient);
    row->addWidget(Panel4, 1);
    auto* stack = new QVBoxLayout(Panel4);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    Panel2 = new QWidget(Panel4);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(18);
    Colour(Panel2, kSplitterGreen);
    SetControlAlign(Panel2, TAlign::alTop);
    auto* strip = new QHBoxLayout(Panel2);
    strip->setContentsMargins(4, 2, 4, 0);
    strip->setSpacing(2);
    for (TR3DLabel** label : {&R3DLabel1, &R3DLabel2}) {
        *label = new TR3DLabel(QStringLiteral("当前邮箱："), Panel2);
        (*label)->setObjectName(label == &R3DLabel1 ? "R3DLabel1" : "R3DLabel2");
        (*label)->SetColorFront(QColor(244, 247, 249));
        (*label)->SetColorBackGround(QColor(243, 216, 103));
        (*label)->SetTransparent(true);
        if (label == &R3DLabel2)   // a long caption is cut, it never widens the window
            (*label)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        strip->addWidget(*label, label == &R3DLabel2 ? 1 : 0);
    }
    stack->addWidget(Panel2);
    lvMailList = new TMailListView(rows_, appDir_, Panel4);
    SetControlAlign(lvMailList, TAlign::alClient);
    stack->addWidget(lvMailList, 1);
    TeThemeSplitter2 = new TEncartaSplitter(Panel4);
    TeThemeSplitter2->setObjectName("TeThemeSplitter2");
    TeThemeSplitter2->SetAlign(TAlign::alBottom);
    TeThemeSplitter2->SetParentColor(false);
    TeThemeSplitter2->SetColor(kSplitterGreen);
    TeThemeSplitter2->SetBorderColor(kSplitterGreen);
    TeThemeSplitter2->setFixedHeight(4);
    TeThemeSplitter2->setCursor(Qt::SplitVCursor);
    stack->addWidget(TeThemeSplitter2);
    memText = new QPlainTextEdit(Panel4);
    memText->setObjectName("memText");
    memText->setFixedHeight(94);
    memText->setReadOnly(true);
    memText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memText->setPlainText(QStringLiteral("欢迎使用 Quillrane。\n点击“查摘要”检查您的邮箱，点击列表中的邮件在这里预览。"));
    SetControlAlign(memText, TAlign::alBottom);
    stack->addWidget(memText);
    lvMailList->SetPreviewMemo(memText);
    Notebook1->addWidget(list);

    auto* brief = new QWidget(Notebook1);
    brief->setObjectName("1");
    auto* briefLayout = new QVBoxLayout(brief);
    briefLayout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(brief);
    Memo1->setObjectName("Memo1");
    Memo1->setFont(SongFont(12, "新宋体"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(QStringLiteral("邮件检测报告\n============="));
    briefLayout->addWidget(Memo1);
    Notebook1->addWidget(brief);

    auto* log = new QWidget(Notebook1);
    log->setObjectName("2");
    auto* logLayout = new QVBoxLayout(log);
    logLayout->setContentsMargins(0, 0, 0, 0);
    lstMsg = new QPlainTextEdit(log);
    lstMsg->setObjectName("lstMsg");
    lstMsg->setLineWrapMode(QPlainTextEdit::NoWrap);
    lstMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lstMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lstMsg->installEventFilter(this);
    logLayout->addWidget(lstMsg);
    Notebook1->addWidget(log);

    TreeView1->SetHost({
        [this] { return runs_->Busy() && (runs_->CheckRunActive() || runs_->DeleteRunActive()); },
        [this] {
            // The splash must never cover the wizard.
            CloseSplash();
            TeThemeSpeedButton5Click();
        },
        [this](const QString& text) { R3DLabel2->setText(text); },
        [this](const QString& text) {
            panelPending_[3] = false;
            panels_[3]->setText(text);
        },
    });
}

void TfrmReport::BuildStatusBar()
{
    const int widths[5] = {80, 80, 120, 250, 250};
    const char* texts[5] = {"邮箱数：", "邮件：", "占用空间：", "当前信箱:", "状态："};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(QString::fromUtf8(texts[i]), StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setTextFormat(Qt::PlainText);
        // The last panel takes what is left, so the bar never widens the
        // window beyond its own size.
        if (i < 4)
            panel->setFixedWidth(widths[i]);
        else
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // The four fixed panels take 80 + 80 + 120 + 250 = 530 pixels, so at a width of 818 the
        // last one gets somewhat less than 288.
        StatusBar1->addWidget(panel, i < 4 ? 0 : 1);
        panels_[i] = panel;
    }
}

QString TfrmReport::StatusPanelText(int panel) const
{
    if (panel < 0 || panel >= 5)
        return {};
    // A waiting text wins over the displayed one, so callers see the newest state before the timer
    // has flushed it. Waiting texts are GBK bytes, displayed ones are Unicode.
    return panelPending_[panel] ? FromGbk(pendingPanels_[panel]) : panels_[panel]->text();
}

void TfrmReport::ShowPage(int page)
{
    // The report memo is filled each time its page is opened through here.
    if (page == 1)
        FillBriefReportMemo();
    Notebook1->setCurrentIndex(page);
}

void TfrmReport::FormCreate(const QStringList& arguments)
{
    startHidden_ = false;
    if (!frmLogo_) {
        frmLogo_ = std::make_unique<TfrmLogo>();
        frmLogo_->ShowNow();
    }
    {
        const plat::IniFile ini(IniPath());
        LoadMailPlan(plan_, ini);
    }
    // The two folders are the program's own: a link in the place of either
    // is replaced by a real folder, so that neither the cleanup here nor any
    // later write or delete reaches the link's target.
    const std::string tmp = appDir_ + "tmp";
    if (!plat::EnsureRealFolder(tmp))
        plat::ForceDirectories(tmp);   // the program folder itself was missing
    DeletePlainFiles(appDir_, "tmp");
    plat::EnsureRealFolder(tmp + "/deleted");
    setWindowTitle(windowTitle() + QStringLiteral("(Tolvane)"));
    TreeView1->BuildAccountTree(true);
    AddTrayIcon();
    CloseSplash();
    raise();
    // Without a notification area a hidden window could never be brought
    // back: an "auto" start then shows it all the same.
    const bool autoStart = !arguments.isEmpty() && arguments.first().contains(QStringLiteral("auto"));
    ShowPage(0);
    startHidden_ = autoStart && trayShown_;
}

// Takes ownership; a wizard set earlier is destroyed.
void TfrmReport::SetStartupWizard(std::unique_ptr<QDialog> wizard) { frmMailCheck_ = std::move(wizard); }

void TfrmReport::CloseSplash()
{
    // FormCreate and the tree's wizard callback both come here; whichever is second finds nothing
    // to close.
    if (frmLogo_) {
        frmLogo_->close();
        frmLogo_.reset();
    }
}

void TfrmReport::closeEvent(QCloseEvent* event)
{
    // With a tray icon, a close without quitRequested_ only hides the window, and nothing is saved
    // yet.
    if (!quitRequested_ && trayShown_) {
        // The program lives on in the notification area.
        event->ignore();
        hide();
        return;
    }
    // Exit, or a close where there is no notification area to live on in.
    quitRequested_ = true;
    try {
        // The lock is held until the plan is written, so other users of the settings file who take
        // it cannot write in between.
        settings::SettingsFileGuard hold(settings::SettingsFileLock());
        plat::IniFile ini(IniPath());
        SaveMailPlan(plan_, ini);
    } catch (const std::exception&) {
        // The program ends all the same; the settings keep their old values.
    }
    event->accept();
    RemoveTrayIcon();
    // A second close event may arrive after the exit; the flag keeps Exited to one emission.
    if (!exited_) {
        exited_ = true;
        emit Exited();
    }
}

bool TfrmReport::eventFilter(QObject* watched, QEvent* event)
{
    // The event log takes no Enter.
    if (watched == lstMsg && event->type() == QEvent::KeyPress) {
        // Return is the main key and Enter the one on the keypad; returning true keeps either from
        // reaching the log.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return TCustForm::eventFilter(watched, event);
}

} // namespace ui
