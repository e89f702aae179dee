#pragma once
// The main window TfrmReport: toolbar, view buttons, menus, the three pages
// (mail list with account tree and preview, brief report, event log), the
// status bar and the notification-area icon, with every command they run.
// It owns the mail list's rows, the settings record and the run controller,
// and is the window the runs hand their results to.
#include <QStringList>
#include <array>
#include <memory>
#include <string>

#include "engine/MailListModel.h"
#include "engine/MailPlan.h"
#include "engine/MainWindowPort.h"
#include "engine/RunContext.h"
#include "ui/custForm.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStackedWidget;
class QStatusBar;
class QTimer;
class QToolButton;
class QUrl;
class QWidget;
class TRunController;

namespace ui {

class QtMainThread;
class TAccountTree;
class TEncartaSplitter;
class TMailListView;
class TR3DLabel;
class TfrmLogo;

// Deletes the plain files directly in the folder base + relative: regular
// files (no link, no folder) whose name does not begin with "." and which
// the owner may write; names blank after trimming are skipped. False when
// the folder cannot be listed, a link on the way below base included
// (nothing is deleted then). Files are deleted relative to the opened folder.
bool DeletePlainFiles(const std::string& base, const std::string& relative);

// The program and arguments a mail-program setting names: the whole setting
// when it is a path to an executable file; otherwise its first word (split
// as QProcess::splitCommand does, without a shell) as a path, or as a bare
// name looked up on PATH, and the other words as arguments. Relative paths
// lie in appDir (with trailing "/"). False when no executable is found.
bool ResolveMailProgram(const QString& setting, const QString& appDir, QString& program, QStringList& arguments);

class TfrmReport : public TCustForm, public MainWindowPort {
    Q_OBJECT
public:
    struct Options {
        std::string appDir;          // with trailing "/"; empty: the program folder
        TRunEnvironment run;         // its appDir is set from appDir
    };

    TfrmReport();
    explicit TfrmReport(Options options);
    ~TfrmReport() override;

    // The window's start-up: splash, settings record, tmp folders, caption,
    // account tree (the configuration command first when there is no
    // account), notification-area icon, page "0", and the hidden start when
    // the first argument holds "auto" (only where there is an icon to come
    // back from).
    void FormCreate(const QStringList& arguments);
    bool StartHidden() const { return startHidden_; }
    // The wizard made hidden at start-up, used by the first configuration.
    void SetStartupWizard(std::unique_ptr<QDialog> wizard);

    const std::string& AppDir() const { return appDir_; }
    MailListModel& Rows() { return rows_; }
    TMailPlan& MailPlan() { return plan_; }
    TRunController& Runs() { return *runs_; }
    bool QuitRequested() const { return quitRequested_; }
    bool TrayShown() const { return trayShown_; }
    QString StatusPanelText(int panel) const;
    // The brief report's text. A check of thousands of messages makes a
    // report of a hundred thousand lines, so the memo is filled only when its
    // page is shown or its text is wanted.
    QString BriefReportText();
    void FillBriefReportMemo();

    // ---- Commands ----
    void sbtnCheckHeaderClick();
    void sbtnCheckBodyClick();
    void sbtnStopMailClick();
    void sbtnDeleMailClick();
    void TeThemeSpeedButton5Click();   // the configuration command
    void TeThemeSpeedButton6Click();   // message properties
    void sbtnMailProgClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void N33Click();   // open list
    void N34Click();   // save list
    void N36Click();   // open brief report
    void N37Click();   // save brief report
    void N45Click();   // exit
    void N46Click();   // tick all but the first
    void N47Click();   // untick all but the first
    void N52Click();
    void N60Click();   // clear the backups
    void N62Click();   // comments by mail
    void N63Click();   // home page
    void N64Click();   // version check
    void N2Click();    // filter update
    // The notification-area menu's items: 100 exit, 101 feedback page, 102
    // summary check, 103 version check.
    void TrayCommand(int id);
    void ShowTrayMenu();
    // The notification-area menu, its items carrying their ids.
    std::unique_ptr<QMenu> BuildTrayMenu();
    void TrustUnmarkedSenders();
    void AddTrayIcon();
    void RemoveTrayIcon();
    // A click on the notification-area icon (QSystemTrayIcon's reason):
    // right opens the menu, left brings the window back.
    void HandleTrayCallback(int reason) override;
    // How many times the notification-area menu was opened.
    int TrayMenusShown() const { return trayMenusShown_; }

    // ---- What the runs hand over ----
    void SetStatusPanel(int panel, const std::string& text) override;
    void AppendEventLog(const std::string& line) override;
    void ClearEventLog() override;
    TAccountTreeView AccountTree() override;
    void SetCategoryCaption(int node, int child, const std::string& caption) override;
    void SetBriefReport(const std::vector<std::string_view>& lines) override;
    void SetCheckCommandsEnabled(bool enabled) override;
    void SetDeleteCommandEnabled(bool enabled) override;
    void ShowMessage(const std::string& text, const std::string& caption, bool ownedByMainWindow) override;
    void AskYesNo(const std::string& text, const std::string& caption, std::function<void(bool yes)> answer) override;
    void BringUpWithoutActivating() override;
    void UpdateTrayIcon(const std::string& tip, bool useImage, int index) override;

    // Shows what the status panels and the event log were given and not yet
    // drawn: a run hands over a status text for every message, and they are
    // drawn a few times a second, the last of each panel.
    void FlushPendingTexts();
    static constexpr int kFlushMs = 120;

    // ---- Controls, by their names ----
    QWidget* TeThemeToolBar1 = nullptr;
    QToolButton* sbtnCheckHeader = nullptr;
    QToolButton* sbtnCheckBody = nullptr;
    QToolButton* sbtnStopMail = nullptr;
    QToolButton* sbtnDeleMail = nullptr;
    QToolButton* TeThemeSpeedButton5 = nullptr;
    QToolButton* sbtnProp = nullptr;
    QToolButton* sbtnMailProg = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* TeThemeToolBar2 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    TAccountTree* TreeView1 = nullptr;
    TEncartaSplitter* TeThemeSplitter1 = nullptr;
    QWidget* Panel4 = nullptr;
    QWidget* Panel2 = nullptr;
    TR3DLabel* R3DLabel1 = nullptr;
    TR3DLabel* R3DLabel2 = nullptr;
    TMailListView* lvMailList = nullptr;
    TEncartaSplitter* TeThemeSplitter2 = nullptr;
    QPlainTextEdit* memText = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* lstMsg = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;

signals:
    // The window closed for good (Exit): the program ends.
    void Exited();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    // The toolbar, the view bar and the main menu (in their own unit).
    void BuildToolBar(QWidget* bar);
    void BuildViewBar(QWidget* bar);
    void BuildMainMenu();
    void BuildPages();
    void BuildStatusBar();
    void ShowPage(int page);
    // The view buttons: one group where every button may be up.
    void PressViewButton(QToolButton* button);
    void CloseSplash();
    std::string IniPath() const { return appDir_ + "wendrake.ini"; }
    std::string WebSetting(const char* key) const;
    // Opens a web or mail address; says so, with the address, when the
    // desktop cannot.
    void OpenAddress(const QUrl& url, const QString& shown);
    // Answers every question of a run still open "No" and closes its box.
    void AnswerOpenQuestionsNo();
    void ScheduleFlush();

    std::string appDir_;
    std::shared_ptr<QtMainThread> mainThread_;
    MailListModel rows_;
    TMailPlan plan_;
    std::unique_ptr<TRunController> runs_;
    std::unique_ptr<QDialog> frmMailCheck_;
    std::unique_ptr<TfrmLogo> frmLogo_;
    std::array<QLabel*, 5> panels_{};
    bool startHidden_ = false;
    bool quitRequested_ = false;
    bool trayShown_ = false;
    bool trayBusy_ = false;
    bool trayIconBusy_ = false;
    bool exited_ = false;
    int trayMenusShown_ = 0;
    // The questions of the runs that wait for their answer.
    struct OpenQuestion;
    std::vector<std::shared_ptr<OpenQuestion>> questions_;
    // Texts given and not yet drawn.
    // Kept as the GBK bytes they came as: converted only when drawn.
    std::array<std::string, 5> pendingPanels_;
    std::array<bool, 5> panelPending_{};
    std::string pendingLog_;   // lines joined by line feeds
    QTimer* flushTimer_ = nullptr;
    // The brief report's lines, GBK, joined by line feeds, while not in the
    // memo yet.
    std::string pendingBrief_;
    bool briefPending_ = false;
};

} // namespace ui
