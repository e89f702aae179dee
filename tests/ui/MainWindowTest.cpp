// The main window without servers: start-up and its folders, the hidden
// start, closing and Exit with and without a notification area, every
// command's control with its caption and order, the file commands through
// the services, the backups, the trusted senders, the mail program, the
// configuration command, the web addresses and the notification-area menu.
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/RunController.h"
#include "tests/servers/FakeServer.h"
#include "tests/ui/WindowTestKit.h"
#include "ui/EncartaSplitter.h"
#include "ui/AccountTree.h"
#include "ui/MailListView.h"
#include "ui/THttpLabel.h"

using namespace uitest;

namespace {

// A start with no account brings up the wizard first, as the configuration test below shows. Tests
// that want a plain start therefore write these two accounts before they make the window; the tree
// then has two children under its root.
const char* kTwoAccounts = "[account]\r\nu{0}=pop.x[pw]\r\nv{1}=pop.y[pw]\r\n";

// googletest builds a new fixture object for each test, so each one gets a program folder of its
// own. Fake() lives outside the fixture and keeps what it recorded, which is why SetUp has to
// reset it.
class Window : public ::testing::Test {
protected:
    void SetUp() override { Fake().Reset(); }
    // Reads the settings file again at each call, so a test can compare what is on disk before and
    // after a command while the window holds its plan in memory.
    std::string Ini() const { return folder.Read("wendrake.ini"); }
    ProgramFolder folder;
};

TEST_F(Window, StartUpCleansTmpAndShowsTheListPage)
{
    // The files laid out here differ in one property each: plain, hidden, write-protected, inside
    // a subfolder, outside tmp, or reached through a link. The checks after start-up show which
    // property spares a file.
    folder.WriteIni(kTwoAccounts);
    folder.WriteRecords("tmp/all.rec", {Record("a", "old", "<1>")});
    folder.WriteBytes("tmp/plain.txt", "x");
    folder.WriteBytes("tmp/.hidden", "x");
    // On a POSIX system deleting a file needs write access to its folder, not to the file. The
    // delete call would succeed here, so this file stays only if the clean-up itself passes over
    // write-protected files.
    folder.WriteBytes("tmp/readonly", "x");
    ::chmod((folder.Dir() + "tmp/readonly").c_str(), 0444);
    folder.WriteBytes("tmp/sub/inner", "x");
    folder.WriteBytes("outside", "keep me");
    // Both ends of the link must survive: the link in tmp, and the file outside it that a clean-up
    // following links would reach.
    std::filesystem::create_symlink(folder.Dir() + "outside", folder.Dir() + "tmp/link");
    // Removed beforehand so that finding the folder later proves that start-up made it.
    std::filesystem::remove_all(folder.Dir() + "tmp/deleted");

    auto w = MakeWindow(folder);
    EXPECT_FALSE(folder.Exists("tmp/plain.txt"));
    EXPECT_FALSE(folder.Exists("tmp/all.rec"));
    for (const char* kept : {"tmp/.hidden", "tmp/readonly", "tmp/sub/inner", "outside"})
        EXPECT_TRUE(folder.Exists(kept)) << kept;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Dir() + "tmp/link"));
    EXPECT_EQ(folder.Read("outside"), "keep me");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Dir() + "tmp/deleted"));

    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillrane(Tolvane)"));
    // The notebook's pages are told apart by object name: "0" is the list, "1" the brief report
    // and "2" the events.
    EXPECT_EQ(w->Notebook1->currentWidget()->objectName(), QStringLiteral("0"));
    EXPECT_TRUE(w->SpeedButton2->isChecked());
    EXPECT_TRUE(w->isVisible());
    // Start-up deleted all.rec before the tree chose the root.
    EXPECT_EQ(w->Rows().RowCount(), 0u);
    EXPECT_EQ(w->R3DLabel2->text(), Q("所有邮箱"));
    EXPECT_EQ(w->TreeView1->Root()->childCount(), 2);
    EXPECT_EQ(w->BriefReportText(), Q("邮件检测报告\n============="));
    // Panel texts by index from the left. The fourth names the current view, here all mailboxes,
    // because the root of the tree is chosen at start.
    const char* panels[] = {"邮箱数：", "邮件：", "占用空间：", "当前设置为查看所有信箱", "状态："};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w->StatusPanelText(i), Q(panels[i])) << i;
    // No splash is left.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->objectName() == QStringLiteral("frmLogo") && top->isVisible());
}

TEST_F(Window, WithoutTmpTheFolderIsMade)
{
    // The parent goes too, so start-up has to create both levels, tmp and then deleted.
    std::filesystem::remove_all(folder.Dir() + "tmp");
    auto w = MakeWindow(folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Dir() + "tmp/deleted"));
}

TEST_F(Window, HiddenStartOnlyForAutoInTheFirstArgumentAndOnlyWithANotificationArea)
{
    folder.WriteIni(kTwoAccounts);
    // One start of the program: its arguments, whether a notification area exists, and whether the
    // window is expected to stay hidden.
    struct Case {
        QStringList args;
        bool tray;
        bool hidden;
    };
    // The first argument needs to contain "auto" in lower case, at any position: "-autostart" and
    // "xauto" count, "AUTO" does not. In {"x", "auto"} the word comes second, so the window shows.
    const Case cases[] = {
        {{"auto"}, true, true},         {{"-autostart"}, true, true}, {{"xauto"}, true, true},
        {{"AUTO"}, true, false},        {{"x", "auto"}, true, false}, {{}, true, false},
        {{"auto"}, false, false},   // nowhere to come back from: shown
    };
    for (const Case& c : cases) {
        // The reset comes first because it would undo the tray setting, and the tray setting comes
        // before MakeWindow because start-up decides from it whether to hide.
        Fake().Reset();
        Fake().trayAvailable = c.tray;
        auto w = MakeWindow(folder, c.args);
        EXPECT_EQ(w->StartHidden(), c.hidden) << c.args.join(' ').toStdString() << " tray " << c.tray;
        EXPECT_EQ(w->isVisible(), !c.hidden) << c.args.join(' ').toStdString();
        // The icon depends on the notification area alone; a start that shows the window has it as
        // well.
        EXPECT_EQ(w->TrayShown(), c.tray);
        if (c.hidden) {
            // A left click on the icon brings it back.
            w->HandleTrayCallback(QSystemTrayIcon::Trigger);
            EXPECT_TRUE(w->isVisible());
        }
    }
}

// A left click on the icon shows the window as it was: maximised stays
// maximised, minimised comes back to the state before.
TEST_F(Window, TheIconBringsTheWindowBackInTheStateItHad)
{
    folder.WriteIni(kTwoAccounts);
    Fake().trayAvailable = true;
    auto w = MakeWindow(folder);
    w->PressCaptionButton(ui::TCustForm::CaptionButton::MaxRestore);
    // The window system may apply the new state later, so the test waits for it. Closing too early
    // would hide a window that is not yet maximised, and the checks after the click would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMaximized(); }));
    w->close();
    ASSERT_FALSE(w->isVisible());
    w->HandleTrayCallback(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isMaximized());
    EXPECT_TRUE(w->Maximized());
    // Minimised from the maximised state, so the state to return to is maximised. Coming back at
    // normal size would be wrong, although the window would no longer be minimised.
    w->showMinimized();
    QApplication::processEvents();
    w->HandleTrayCallback(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isMaximized());
}

TEST_F(Window, CloseHidesToTheNotificationAreaAndExitEndsWithThePlanWritten)
{
    folder.WriteIni(kTwoAccounts);
    Fake().trayAvailable = true;
    auto w = MakeWindow(folder);
    QSignalSpy exited(w.get(), &ui::TfrmReport::Exited);
    // Changed in memory only. The settings file must lack the entry after the close, which merely
    // hides the window, and hold it after Exit, which writes the plan.
    w->MailPlan().MailProg = "/usr/bin/mailer";
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(exited.count(), 0);
    EXPECT_EQ(Ini().find("MailProg"), std::string::npos);
    w->close();   // closing while hidden changes nothing either
    EXPECT_EQ(exited.count(), 0);
    // Exit from the notification-area menu.
    w->TrayCommand(100);
    EXPECT_EQ(exited.count(), 1);
    // Exit leaves three traces that hiding does not: the Exited signal, the quit request and the
    // removal of the icon.
    EXPECT_TRUE(w->QuitRequested());
    EXPECT_FALSE(w->TrayShown());
    EXPECT_NE(Ini().find("MailProg=/usr/bin/mailer"), std::string::npos);
}

TEST_F(Window, WithoutANotificationAreaClosingEndsTheProgramAsExitDoes)
{
    folder.WriteIni(kTwoAccounts);
    // Two rounds, first the close button and then the menu's exit. Each needs a window of its own,
    // as the one before has already ended.
    for (bool viaMenu : {false, true}) {
        auto w = MakeWindow(folder);
        QSignalSpy exited(w.get(), &ui::TfrmReport::Exited);
        // The rounds share one settings file, so each uses a different value. With the same number
        // in both, the line left by the first round would satisfy the check of the second.
        w->MailPlan().checkTime = viaMenu ? 42 : 17;
        if (viaMenu)
            Action(*w, "N45")->trigger();
        else
            w->close();
        EXPECT_EQ(exited.count(), 1);
        EXPECT_FALSE(w->isVisible());
        EXPECT_NE(Ini().find(viaMenu ? "checkTime=42" : "checkTime=17"), std::string::npos);
    }
}

TEST_F(Window, ToolbarViewBarMenusAndTrayMenuInTheirOrder)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    // Toolbar, left to right.
    const std::pair<const char*, const char*> tools[] = {
        {"sbtnCheckHeader", "查摘要"}, {"sbtnCheckBody", "查内容"}, {"sbtnStopMail", "停止"}, {"sbtnDeleMail", "清除"},
        {"TeThemeSpeedButton5", "配置"}, {"sbtnProp", "信件属性"}, {"sbtnMailProg", "收信"}};
    // Widths by index, matching the names in the table above; the height is 55 throughout.
    const int widths[] = {79, 79, 65, 79, 65, 65, 65};
    QLayout* bar = w->TeThemeToolBar1->layout();
    for (int i = 0; i < 7; ++i) {
        auto* b = qobject_cast<QToolButton*>(bar->itemAt(i)->widget());
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->objectName(), QString::fromLatin1(tools[i].first));
        EXPECT_EQ(b->text(), Q(tools[i].second));
        EXPECT_EQ(b->size(), QSize(widths[i], 55));
        EXPECT_FALSE(b->icon().isNull());
    }
    EXPECT_EQ(w->Image1->size(), QSize(300, 55));
    EXPECT_EQ(w->TeThemeToolBar1->height(), 58);

    // Left to right on the bar: list, events, brief report. The numbers in the button names follow
    // neither this order nor the page names.
    const std::tuple<const char*, const char*, const char*> views[] = {
        {"SpeedButton2", "列表", "以列表方式查看预检结果"}, {"SpeedButton1", "事件", "查看邮件检测过程"},
        {"SpeedButton3", "简报", "以简报形式查看预检结果"}};
    QLayout* viewBar = w->TeThemeToolBar2->layout();
    for (int i = 0; i < 3; ++i) {
        auto* b = qobject_cast<QToolButton*>(viewBar->itemAt(i)->widget());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->objectName(), QString::fromLatin1(std::get<0>(views[i])));
        EXPECT_EQ(b->text(), Q(std::get<1>(views[i])));
        EXPECT_EQ(b->toolTip(), Q(std::get<2>(views[i])));
        EXPECT_EQ(b->size(), QSize(78, 22));
    }

    // Menus, separators as "-".
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> menus = {
        {"文件", {{"N33", "打开列表"}, {"N34", "保存列表"}, {"-", ""}, {"N36", "打开简报"}, {"N37", "保存简报"},
                  {"-", ""}, {"N43", "信件属性"}, {"-", ""}, {"N45", "退出"}}},
        {"编辑", {{"N46", "全部选中"}, {"N47", "全部不选"}, {"-", ""}, {"N49", "列表"}, {"N50", "简报"}}},
        {"操作", {{"N51", "检查远程邮件"}, {"N52", "清除远程邮箱邮件"}, {"N53", "停止"}, {"-", ""},
                  {"N55", "启动邮件接收程序"}, {"-", ""}, {"N57", "配置"}, {"-", ""},
                  {"N60", "清除以前所有邮件检查备份"}}},
        {"帮助", {{"N62", "意见与建议"}, {"N63", "访问主页"}, {"-", ""}, {"N64", "查询新版本"}, {"N2", "升级邮件过滤库"}}},
    };
    // The size is asserted before the loop because the index m is used on this list and on both
    // tables; a missing menu ends the test there instead of reading past the end.
    const QList<QAction*> titles = w->MainMenu1->actions();
    ASSERT_EQ(titles.size(), 4);
    const char* titleNames[] = {"N29", "N30", "N31", "N32"};
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(titles[m]->text(), Q(menus[m].first));
        EXPECT_EQ(titles[m]->objectName(), QString::fromLatin1(titleNames[m]));
        const QList<QAction*> items = titles[m]->menu()->actions();
        // Separators count as entries here, so the first menu has nine: six commands and three
        // separators. The equal sizes also make the index into the expected table valid.
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].second.size())) << m;
        for (int i = 0; i < items.size(); ++i) {
            const auto& [name, caption] = menus[m].second[static_cast<std::size_t>(i)];
            // A separator is checked for its kind alone; its name and text are left open.
            if (std::string(name) == "-") {
                EXPECT_TRUE(items[i]->isSeparator()) << m << "/" << i;
                continue;
            }
            EXPECT_EQ(items[i]->objectName(), QString::fromLatin1(name));
            EXPECT_EQ(items[i]->text(), Q(caption));
        }
    }

    // The caller owns the menu it gets. The actions read from it belong to it, so the menu has to
    // outlive the loop below.
    std::unique_ptr<QMenu> tray = w->BuildTrayMenu();
    const QList<QAction*> trayItems = tray->actions();
    ASSERT_EQ(trayItems.size(), 5);
    // Each number is the one TrayCommand takes, carried in the action's data: 100 exits, 101 opens
    // the feedback page, 102 starts a check. The 0 exists in this table only, to mark the
    // separator.
    const std::pair<int, const char*> trayTable[] = {{102, "预览新邮件"}, {101, "意见反馈"}, {103, "检测新版本"}, {0, "-"}, {100, "退出"}};
    for (int i = 0; i < 5; ++i) {
        if (trayTable[i].first == 0) {
            EXPECT_TRUE(trayItems[i]->isSeparator());
            continue;
        }
        EXPECT_EQ(trayItems[i]->data().toInt(), trayTable[i].first);
        EXPECT_EQ(trayItems[i]->text(), Q(trayTable[i].second));
    }

    // Layout of the list page and the status bar.
    EXPECT_EQ(w->TreeView1->width(), 217);
    EXPECT_EQ(w->Panel2->height(), 18);
    EXPECT_EQ(w->memText->height(), 94);
    EXPECT_EQ(w->R3DLabel1->text(), Q("当前邮箱："));
    EXPECT_EQ(w->R3DLabel1->ColorFront(), QColor(244, 247, 249));
    EXPECT_EQ(w->R3DLabel1->ColorBackGround(), QColor(243, 216, 103));
    EXPECT_EQ(w->StatusBar1->height(), 22);
    EXPECT_EQ(w->TeThemeToolBar2->height(), 26);
}

// The two splitters of the list page are green, fill and frame, as the
// strip above the list.
TEST_F(Window, TheListPagesSplittersAreGreenFillAndFrame)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    // The same green is expected for fill and frame. A splitter that takes its parent's colour
    // could lose it, hence the check of ParentColor as well.
    const QColor green(160, 201, 105);
    for (ui::TEncartaSplitter* s : {w->TeThemeSplitter1, w->TeThemeSplitter2}) {
        EXPECT_EQ(s->Color(), green) << s->objectName().toStdString();
        EXPECT_EQ(s->BorderColor(), green) << s->objectName().toStdString();
        EXPECT_FALSE(s->ParentColor());
        EXPECT_EQ(s->FocusedColor(), QColor(255, 210, 83)) << "kept as made";
        // The properties alone would not show that the painting uses them. The splitter is drawn
        // into a picture and read at two points: the corner, which lies on the frame, and the
        // centre, which lies in the fill.
        const QImage shot = s->grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 0), green);
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), green);
    }
}

// Button and page numbers differ: SpeedButton2 shows page "0", SpeedButton3 page "1" and
// SpeedButton1 page "2". The clicks and the menu commands lead to the same pages, and the menu
// command for the list also presses its button.
TEST_F(Window, ViewButtonsAndTheirMenuItemsShowThePages)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    auto page = [&] { return w->Notebook1->currentWidget()->objectName(); };
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(page(), QStringLiteral("1"));
    EXPECT_TRUE(w->SpeedButton3->isChecked());
    EXPECT_FALSE(w->SpeedButton2->isChecked());
    QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(page(), QStringLiteral("2"));
    EXPECT_TRUE(w->SpeedButton1->isChecked());
    EXPECT_FALSE(w->SpeedButton3->isChecked());
    // A second click raises the event button; the page stays.
    QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(page(), QStringLiteral("2"));
    // The button's state therefore does not tell whether the event page is shown; the notebook's
    // current page does.
    EXPECT_FALSE(w->SpeedButton1->isChecked());
    Action(*w, "N49")->trigger();
    EXPECT_EQ(page(), QStringLiteral("0"));
    EXPECT_TRUE(w->SpeedButton2->isChecked());
    // "列表" stays down when clicked again.
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    EXPECT_TRUE(w->SpeedButton2->isChecked());
    Action(*w, "N50")->trigger();
    EXPECT_EQ(page(), QStringLiteral("1"));
}

// Ticks of rows 0 to 3 as the commands run: the first command gives no, yes, no, yes. Row 0 is
// then ticked by hand, and the second command leaves yes, no, no, no. Both commands pass over row
// 0.
TEST_F(Window, TickAllButTheFirstFromTheEditMenu)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    MailListModel& rows = w->Rows();
    rows.AddMailRow(Record("a", "one", "<1>"));
    // With a single row there is nothing after the first, so the command changes nothing.
    Action(*w, "N46")->trigger();
    EXPECT_FALSE(rows.Row(0).Checked);
    rows.AddMailRow(Record("b", "two", "<2>"));
    MailListRecord deleted = Record("c", "three", "<3>");
    deleted.DeleteState = "Deleted";
    rows.AddMailRow(deleted);
    rows.AddMailRow(Record("d", "four", "<4>"));
    Action(*w, "N46")->trigger();
    EXPECT_FALSE(rows.Row(0).Checked);
    EXPECT_TRUE(rows.Row(1).Checked);
    EXPECT_FALSE(rows.Row(2).Checked);   // deleted rows are never ticked
    EXPECT_TRUE(rows.Row(3).Checked);
    // Ticked by hand to show that unticking spares the first row too, and does not merely find it
    // unticked.
    rows.SetChecked(0, true);
    Action(*w, "N47")->trigger();
    EXPECT_TRUE(rows.Row(0).Checked);
    EXPECT_FALSE(rows.Row(1).Checked);
    EXPECT_FALSE(rows.Row(3).Checked);
}

TEST_F(Window, ListsAndBriefReportsOpenAndSaveThroughTheDialogs)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    // The second record is marked "Yes", which must come back as a ticked row when the list is
    // opened.
    folder.WriteRecords("saved/a.NFL", {Record("a", "one", "<1>"), Record("b", "two", "<2>", "Yes")});

    // Cancelled: nothing changes, and nothing is written.
    Action(*w, "N33")->trigger();
    // The fake services record each dialog, cancelled or not, so title, filter and folder can be
    // checked although no file was chosen. With no file answer waiting, a dialog counts as
    // cancelled.
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_EQ(Fake().dialogs[0].title, Q("打开列表文件"));
    EXPECT_EQ(Fake().dialogs[0].filter, Q(" 邮件列表 (*.NFL)"));
    EXPECT_EQ(Fake().dialogs[0].dir.toStdString(), folder.Dir());
    EXPECT_EQ(w->Rows().RowCount(), 0u);
    Action(*w, "N34")->trigger();
    EXPECT_EQ(Fake().dialogs[1].title, Q("保存列表文件"));
    EXPECT_EQ(Fake().dialogs[1].proposedName, QStringLiteral("2026-12-21.NFL"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Dir() + "tmp/deleted"));

    // One answer serves one dialog and is then used up. It has to be given again before each
    // command that should get a file.
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/a.NFL")};
    Action(*w, "N33")->trigger();
    ASSERT_EQ(w->Rows().RowCount(), 2u);
    EXPECT_TRUE(w->Rows().Row(1).Checked);
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/b.NFL")};
    Action(*w, "N34")->trigger();
    EXPECT_EQ(folder.Records("saved/b.NFL").size(), 2u);

    // A proposed name never holds "/", whatever the date.
    Fake().now = QDateTime(QDate(2027, 1, 5), QTime(0, 0));
    Action(*w, "N37")->trigger();
    EXPECT_EQ(Fake().dialogs.back().title, Q("保存简报文件"));
    EXPECT_EQ(Fake().dialogs.back().filter, Q(" 邮件简报 (*.TXT)"));
    EXPECT_EQ(Fake().dialogs.back().proposedName, QStringLiteral("2027-1-5.TXT"));

    // Brief reports: GBK text, lines ended CR LF.
    folder.WriteBytes("saved/r.TXT", G("邮件检测报告\r\n第二行\r\n"));
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/r.TXT")};
    Action(*w, "N36")->trigger();
    EXPECT_EQ(Fake().dialogs.back().title, Q("打开简报文件"));
    EXPECT_EQ(w->BriefReportText(), Q("邮件检测报告\n第二行"));
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/copy.TXT")};
    Action(*w, "N37")->trigger();
    EXPECT_EQ(folder.Read("saved/copy.TXT"), G("邮件检测报告\r\n第二行\r\n"));

    // A file that cannot be read or written: the error box, the memo kept.
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/missing.TXT")};
    Action(*w, "N36")->trigger();
    ASSERT_FALSE(Fake().boxes.empty());
    EXPECT_EQ(Fake().boxes.back().kind, QStringLiteral("error"));
    EXPECT_TRUE(Fake().boxes.back().text.contains(QStringLiteral("missing.TXT")));
    EXPECT_EQ(w->BriefReportText(), Q("邮件检测报告\n第二行"));
    // A folder carrying the chosen name exists but cannot be read or written as a file. It tests
    // the failure for opening and for saving, where a missing file would fail only when opened.
    std::filesystem::create_directories(folder.Dir() + "saved/adir.TXT");
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/adir.TXT")};
    Action(*w, "N36")->trigger();
    EXPECT_EQ(Fake().boxes.size(), 2u);
    // The answer was used up by the failed opening, so this save is cancelled and adds no box. The
    // next one fails on the folder and brings the count from two to three.
    Action(*w, "N37")->trigger();   // cancelled
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/adir.TXT")};
    Action(*w, "N37")->trigger();
    EXPECT_EQ(Fake().boxes.size(), 3u);
    EXPECT_EQ(w->BriefReportText(), Q("邮件检测报告\n第二行"));
}

// The user's saves land where a link the user picked leads, and the file
// they replace keeps its access.
TEST_F(Window, SavedListsAndReportsGoThroughALinkAndKeepTheirMode)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    w->Rows().AddMailRow(Record("a", "one", "<1>"));
    w->SetBriefReport({"report"});
    for (const char* command : {"N34", "N37"}) {
        // Laid out anew for both commands, because the first one has replaced the contents and
        // "old" must be there again for the check.
        folder.WriteBytes("elsewhere/target", "old");
        ::chmod((folder.Dir() + "elsewhere/target").c_str(), 0644);
        std::filesystem::create_directories(folder.Dir() + "saved");
        // Removes the link itself and not the file it points to. Without this the second round
        // would fail, since a link cannot be created under a name that exists.
        std::filesystem::remove(folder.Dir() + "saved/link");
        std::filesystem::create_symlink(folder.Dir() + "elsewhere/target", folder.Dir() + "saved/link");
        Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/link")};
        Action(*w, command)->trigger();
        EXPECT_TRUE(Fake().boxes.empty()) << command;
        // Renaming a finished temporary file over the chosen path would replace the link with a
        // plain file and leave the target old. This check and the next exclude that.
        EXPECT_TRUE(std::filesystem::is_symlink(folder.Dir() + "saved/link")) << command;
        EXPECT_NE(folder.Read("elsewhere/target"), "old") << command;
        struct stat st {};
        ASSERT_EQ(::stat((folder.Dir() + "elsewhere/target").c_str(), &st), 0);
        // st_mode also holds the file type; the mask leaves the nine permission bits to compare.
        EXPECT_EQ(st.st_mode & 0777, 0644u) << command;
    }
}

// A new report waits while another page is shown and enters the memo when its page opens. Saving
// and opening have to respect the waiting report, which the later steps check.
TEST_F(Window, TheBriefReportReachesItsMemoWhenItsPageIsShown)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    const std::string first = G("邮件检测报告"), second = "line two";
    w->SetBriefReport({first, second});
    EXPECT_EQ(w->Notebook1->currentIndex(), 0);   // the page shown stays
    // The memo still holds the start-up text, heading and rule, although the new report has
    // already been handed over.
    EXPECT_EQ(w->Memo1->toPlainText(), Q("邮件检测报告\n============="));
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(w->Memo1->toPlainText(), Q("邮件检测报告\nline two"));
    // On its page already: at once.
    const std::string third = "third";
    w->SetBriefReport({third});
    EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("third"));
    // Saved while not shown: the new report is what is written.
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    w->SetBriefReport({second});
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "r.TXT")};
    Action(*w, "N37")->trigger();
    // The text comes from the waiting report, since the memo still shows "third". The last line
    // gets its CR LF too.
    EXPECT_EQ(folder.Read("r.TXT"), "line two\r\n");
    // Opened while one waits: the opened one stays.
    w->SetBriefReport({third});
    folder.WriteBytes("o.TXT", "opened\r\n");
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "o.TXT")};
    Action(*w, "N36")->trigger();
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    // Opening a file drops the waiting report. If it were kept, showing the page would overwrite
    // the opened text with "third".
    EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("opened"));
}

// Plain files directly in tmp/deleted go, whatever they are called. Hidden files, subfolders and
// the files of tmp itself stay.
TEST_F(Window, ClearingTheBackupsDeletesPlainFilesAndEmptiesTheList)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    folder.WriteBytes("tmp/deleted/_m@x_", "moved");
    folder.WriteRecords("tmp/deleted/u2pop.x.del", {Record("a", "one", "<1>")});
    folder.WriteBytes("tmp/deleted/.keep", "hidden");
    folder.WriteBytes("tmp/deleted/sub/x", "folder");
    folder.WriteBytes("tmp/keep", "not in the backups");
    w->Rows().AddMailRow(Record("a", "one", "<1>"));
    Action(*w, "N60")->trigger();
    EXPECT_FALSE(folder.Exists("tmp/deleted/_m@x_"));
    EXPECT_FALSE(folder.Exists("tmp/deleted/u2pop.x.del"));
    EXPECT_TRUE(folder.Exists("tmp/deleted/.keep"));
    EXPECT_TRUE(folder.Exists("tmp/deleted/sub/x"));
    EXPECT_TRUE(folder.Exists("tmp/keep"));
    EXPECT_EQ(w->Rows().RowCount(), 0u);

    // A folder that cannot be listed: nothing happens, the list stays.
    w->Rows().AddMailRow(Record("a", "one", "<1>"));
    // Without the folder the listing fails, and the row added just before must remain. The list is
    // emptied only after the backups could be gone through.
    std::filesystem::remove_all(folder.Dir() + "tmp/deleted");
    Action(*w, "N60")->trigger();
    EXPECT_EQ(w->Rows().RowCount(), 1u);
}

// Starting the mail program has a side effect: once the question is confirmed, the senders of rows
// not marked as spam are added to the trust rules, even if no program starts afterwards.
TEST_F(Window, TrustingTheUnmarkedSendersAndStartingTheMailProgram)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    MailListModel& rows = w->Rows();

    // Empty mail program: no question.
    Action(*w, "N55")->trigger();
    EXPECT_TRUE(Fake().boxes.empty());

    // Only spam, or nothing: the section stays as it was.
    rows.AddMailRow(Record("spam@x", "s", "<1>", "Yes"));
    // The whole file is compared, so neither an empty section nor a rewritten one would go
    // unnoticed.
    const std::string before = Ini();
    w->TrustUnmarkedSenders();
    EXPECT_EQ(Ini(), before);

    MailListRecord killed = Record("killed@x", "k", "<2>");
    // This sender is absent from the expected rules: a size text ending in "!" keeps a row out
    // although it is not marked as spam.
    killed.SizeText = "99!";
    rows.AddMailRow(killed);
    // The blanks around the address are trimmed, and the same sender in the last row adds no
    // second rule. The rows together give two rules: friend@x and the one with a display name. The
    // blank sender gives none.
    rows.AddMailRow(Record("  friend@x  ", "f", "<3>", "friend"));
    rows.AddMailRow(Record(G("张三 <zs@x>"), "p", "<4>"));
    rows.AddMailRow(Record("   ", "blank sender", "<5>"));
    // A ticked row is spam to the list file, but not to its verdict text.
    rows.AddMailRow(Record("friend@x", "again", "<6>", "shadiness"));

    // One press of the mail button: the configured command, the user's answer, and whether the
    // question, the trust rules and a program start are expected.
    struct Case {
        std::string prog;
        bool answer;
        bool asked;
        bool trusted;
        // Empty when no program may be started; otherwise the full path expected after the lookup.
        QString started;
        QStringList args;
        bool startFails = false;
        std::string dir = "bin/";   // the folder it starts in, under the program folder
    };
    const std::string tool = folder.Dir() + "bin/mailer";
    folder.WriteBytes("bin/mailer", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    const std::string spaced = folder.Dir() + "bin/my mailer";
    folder.WriteBytes("bin/my mailer", "#!/bin/sh\n");
    ::chmod(spaced.c_str(), 0755);
    // Present but never made executable, so its case differs from the one where the file does not
    // exist.
    folder.WriteBytes("bin/notexec", "x");
    // A folder named in Chinese: the file system spells it in UTF-8, the
    // settings file in GBK, as the wizard stores it.
    const std::string chinese = folder.Dir() + "邮件程序/mailer";
    folder.WriteBytes("邮件程序/mailer", "#!/bin/sh\n");
    ::chmod(chinese.c_str(), 0755);
    const QString chineseQ = QString::fromStdString(chinese);
    // A bare name is looked up on PATH.
    const QByteArray path = qgetenv("PATH");
    // The test's folder goes in front, so that the bare name finds this mailer before one
    // installed on the machine. The old value is put back at the end for the tests that follow in
    // the same process.
    qputenv("PATH", QByteArray::fromStdString(folder.Dir() + "bin:") + path);
    const QString toolQ = QString::fromStdString(tool);
    // Quotes hold an argument together: the case with "my profile" yields three arguments, not
    // four. A text that names an existing file as a whole is not split, so the path with a blank
    // starts without arguments.
    const Case cases[] = {
        {"   ", true, false, false, {}, {}},
        {tool, false, true, false, {}, {}},                     // cancelled
        {folder.Dir() + "bin/", true, true, true, {}, {}},      // a folder only
        {folder.Dir() + "bin/notexec", true, true, true, {}, {}},
        {"no-such-mail-program-here", true, true, true, {}, {}},
        {tool, true, true, true, toolQ, {}},
        {"mailer", true, true, true, toolQ, {}},                // on PATH
        {"mailer -P \"my profile\" --x", true, true, true, toolQ, {"-P", "my profile", "--x"}},
        {tool + " --check", true, true, true, toolQ, {"--check"}},
        {spaced, true, true, true, QString::fromStdString(spaced), {}},   // a path with a blank
        {"bin/mailer -x", true, true, true, toolQ, {"-x"}},     // in the program folder
        {"mailer; rm -rf /", true, true, true, {}, {}},         // no shell: "mailer;" is no program
        {tool, true, true, true, toolQ, {}, true},              // found, but it does not start
        {G(chinese.c_str()), true, true, true, chineseQ, {}, false, "邮件程序/"},
        {G("邮件程序/mailer -x"), true, true, true, chineseQ, {"-x"}, false, "邮件程序/"},
        {G((folder.Dir() + "邮件程序/无此程序").c_str()), true, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        // The window and its rows stay the same for each case, while the recorded boxes and
        // programs are cleared, so the counts below belong to one case.
        Fake().Reset();
        Fake().okCancelAnswers = {c.answer};
        Fake().startResult = !c.startFails;
        // Rewriting the file drops the trust rules of the case before. Otherwise a cancelled case
        // could find rules it did not write.
        folder.WriteIni(kTwoAccounts);
        w->MailPlan().MailProg = c.prog;
        QTest::mouseClick(w->sbtnMailProg, Qt::LeftButton);
        EXPECT_EQ(!Fake().boxes.empty(), c.asked) << c.prog;
        if (c.asked) {
            EXPECT_EQ(Fake().boxes[0].kind, QStringLiteral("okcancel"));
            EXPECT_EQ(Fake().boxes[0].text, Q("是否运行邮件接收程序?"));
            EXPECT_EQ(Fake().boxes[0].caption, Q("提醒"));
        }
        const plat::IniFile ini(folder.Dir() + "wendrake.ini");
        const std::vector<std::string> rules = ini.ReadRules("RMail_trust");
        // The rules depend on the answer and not on the start: the folder, the file that cannot
        // run and the unknown name all expect them.
        if (c.trusted)
            EXPECT_EQ(rules, (std::vector<std::string>{"friend@x", G("张三 <zs@x>")})) << c.prog;
        else
            EXPECT_TRUE(rules.empty()) << c.prog;
        if (c.started.isEmpty()) {
            EXPECT_TRUE(Fake().programs.empty()) << c.prog;
        } else {
            // A failing start is still recorded, so the case with startFails also has one entry
            // here; only the result handed back differs.
            ASSERT_EQ(Fake().programs.size(), 1u) << c.prog;
            EXPECT_EQ(Fake().programs[0].first, c.started);
            EXPECT_EQ(Fake().programArguments[0], c.args) << c.prog;
            EXPECT_EQ(Fake().programs[0].second.toStdString(), folder.Dir() + c.dir);
        }
        // Asked, and nothing started: the user is told.
        const bool told = c.asked && c.answer && (c.started.isEmpty() || c.startFails);
        // No box when nothing is configured, one for the question, two when the failure is
        // reported. The count is asserted before the second box is read.
        ASSERT_EQ(Fake().boxes.size(), told ? 2u : c.asked ? 1u : 0u) << c.prog;
        if (told) {
            EXPECT_EQ(Fake().boxes[1].kind, QStringLiteral("inform"));
            EXPECT_EQ(Fake().boxes[1].text, Q("无法启动邮件接收程序：") + ui::FromGbk(plat::Trim(c.prog)));
            EXPECT_EQ(Fake().boxes[1].caption, Q("提醒"));
        }
    }
    qputenv("PATH", path);
}

TEST_F(Window, ATrustedSenderWithALineBreakStaysOneRule)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    // The length is given because the text holds a NUL, at which a plain C string would end.
    // Counted out: three letters, CR, LF, a dot, NUL and x make 8.
    w->Rows().AddMailRow(Record(std::string("Bob\r\n.\0x", 8), "s", "<1>"));
    w->TrustUnmarkedSenders();
    const plat::IniFile ini(folder.Dir() + "wendrake.ini");
    // CR, LF and NUL each become one blank, which gives two blanks before the dot and one after
    // it. Written as it came, the line break would spread the sender over several lines of the
    // settings file.
    EXPECT_EQ(ini.ReadRules("RMail_trust"), std::vector<std::string>{"Bob  . x"});
}

TEST_F(Window, TheConfigurationCommandShowsTheWizardReloadsAndRebuildsTheTree)
{
    // No account at start-up: the wizard comes first, with no splash over it.
    bool splashShown = true;
    // The hook runs in place of the user while the dialog is open. It has to be set before the
    // window is made, because this wizard opens during start-up.
    Fake().onModal = [&](QDialog& wizard) {
        EXPECT_EQ(wizard.objectName(), QStringLiteral("frmMailCheck"));
        splashShown = false;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("frmLogo") && top->isVisible())
                splashShown = true;
        // The wizard saves the settings.
        folder.WriteIni("[account]\r\nnew{0}=pop.new[pw]\r\n[MailCheck]\r\nMailProg=/opt/mail\r\n");
    };
    auto w = MakeWindow(folder);
    ASSERT_EQ(Fake().modals.size(), 1u);
    EXPECT_FALSE(splashShown);
    // The value was written while the wizard was open, so the plan must have been read again
    // afterwards.
    EXPECT_EQ(w->MailPlan().MailProg, "/opt/mail");
    ASSERT_EQ(w->TreeView1->Root()->childCount(), 1);
    EXPECT_EQ(w->TreeView1->Root()->child(0)->text(0), QStringLiteral("new[pop.new]"));

    // Later: the list shows all.rec again afterwards.
    folder.WriteRecords("tmp/all.rec", {Record("a", "all", "<1>")});
    // Moves the selection away from the root to a node below the first account. The one row found
    // later then shows that the rebuilt tree went back to the root.
    w->TreeView1->setCurrentItem(w->TreeView1->Root()->child(0)->child(0));
    Fake().onModal = [&](QDialog&) { folder.WriteIni(kTwoAccounts); };
    QTest::mouseClick(w->TeThemeSpeedButton5, Qt::LeftButton);
    EXPECT_EQ(Fake().modals.size(), 2u);
    EXPECT_EQ(w->TreeView1->Root()->childCount(), 2);
    EXPECT_EQ(w->Rows().RowCount(), 1u);
    // The new settings hold no mail program. Reloading has to clear the old value and not merely
    // add what the file names.
    EXPECT_EQ(w->MailPlan().MailProg, "");
    Action(*w, "N57")->trigger();
    EXPECT_EQ(Fake().modals.size(), 3u);
}

TEST_F(Window, WebAddressesOpenThroughTheDesktopOnlyWhenTheyAreWebOrMail)
{
    // The feedback page is given as a file address on purpose; it must not reach the desktop,
    // while the other two commands open theirs.
    folder.WriteIni(std::string(kTwoAccounts) +
                    "[web]\r\nHomePageUrl=https://quillrane.example/\r\nFeedbackPageUrl=file:///etc/passwd\r\n"
                    "FeedbackMailAddress=team@quillrane.example\r\n");
    auto w = MakeWindow(folder);
    Action(*w, "N63")->trigger();
    Action(*w, "N62")->trigger();
    w->TrayCommand(101);   // not a web page: nothing
    ASSERT_EQ(Fake().urls.size(), 2u);
    EXPECT_EQ(Fake().urls[0], QUrl("https://quillrane.example/"));
    EXPECT_EQ(Fake().urls[1].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(Fake().urls[1].path(), QStringLiteral("team@quillrane.example"));
    EXPECT_EQ(Fake().urls[1].query(QUrl::FullyDecoded), QStringLiteral("subject=about Quillrane"));

    // The settings change under a running window, and the next command uses the new address: the
    // addresses are read when a command runs, not at start-up.
    folder.WriteIni(std::string(kTwoAccounts) + "[web]\r\nFeedbackPageUrl=http://feedback.example/form\r\n");
    w->TrayCommand(101);
    Action(*w, "N62")->trigger();   // no address: nothing
    Action(*w, "N63")->trigger();
    // Two from before and the feedback page make three. The mail and home page commands find no
    // address now and add nothing.
    ASSERT_EQ(Fake().urls.size(), 3u);
    EXPECT_EQ(Fake().urls[2], QUrl("http://feedback.example/form"));
}

// Without a browser (or mail program) the web commands say so, with the
// address, as "收信" does for a program that cannot start.
TEST_F(Window, WebCommandsThatFindNoBrowserSaySoWithTheAddress)
{
    folder.WriteIni(std::string(kTwoAccounts) +
                    "[web]\r\nHomePageUrl=https://quillrane.example/\r\nFeedbackPageUrl=http://feedback.example/form\r\n"
                    "FeedbackMailAddress=team@quillrane.example\r\n");
    // The fake still records the address but reports that nothing could open it.
    Fake().urlResult = false;
    auto w = MakeWindow(folder);
    Action(*w, "N62")->trigger();
    Action(*w, "N63")->trigger();
    w->TrayCommand(101);
    ASSERT_EQ(Fake().urls.size(), 3u);
    ASSERT_EQ(Fake().boxes.size(), 3u);
    // In the order of the three commands above, so that each box is matched with the address its
    // own command tried.
    const char* addresses[] = {"team@quillrane.example", "https://quillrane.example/", "http://feedback.example/form"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Fake().boxes[i].kind, "inform");
        EXPECT_EQ(Fake().boxes[i].caption, QStringLiteral("提醒"));
        EXPECT_TRUE(Fake().boxes[i].text.endsWith(QString::fromLatin1(addresses[i]))) << Fake().boxes[i].text.toStdString();
    }
    EXPECT_TRUE(Fake().boxes[0].text.startsWith(QStringLiteral("无法启动邮件程序")));
    EXPECT_TRUE(Fake().boxes[1].text.startsWith(QStringLiteral("无法启动网页浏览器")));
}

// The mass-clearing question of a run: a box of the program's own services,
// owned by the main window so it stays above it; "停止" ends the wait as
// the answer "No" would, and the box goes.
TEST_F(Window, TheRunsQuestionIsOwnedByTheWindowAndStopAnswersItNo)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    w->show();
    std::vector<bool> answers;
    // Puts the fake services back when the test ends, also when a failed assertion leaves it
    // early. Being declared after the window, it is destroyed before it, so the window is taken
    // down with the fake in place again.
    struct Back {
        FakeUiServices& fake = Fake();
        ~Back() { ui::SetServices(&fake); }
    } back;
    ui::SetServices(nullptr);
    auto openBox = [&] {
        // Returns while the question is still open; the answer comes later through the callback.
        // That is why the box can be looked up on the next lines.
        w->AskYesNo("many messages", "Warning!", [&](bool yes) { answers.push_back(yes); });
        QMessageBox* box = nullptr;
        // An answered box may still be a child of the window for a while, so only a visible one is
        // taken.
        for (QMessageBox* b : w->findChildren<QMessageBox*>())
            if (b->isVisible())
                box = b;
        return box;
    };
    // The pointer turns null when the box is deleted, so the wait below can accept a box that is
    // hidden or already gone.
    QPointer<QMessageBox> box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning!"));
    EXPECT_EQ(box->window()->parentWidget(), w.get());
    QTest::mouseClick(w->sbtnStopMail, Qt::LeftButton);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull() || !box->isVisible(); }));
    // Answered by the user, the question is not answered again by Stop.
    box = openBox();
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    Action(*w, "N53")->trigger();
    // Still two answers: one from Stop, one from the user. The later Stop finds no open question.
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST_F(Window, TheTrayMenuOpensOnceAndItsItemsRunTheirCommands)
{
    folder.WriteIni(kTwoAccounts);
    Fake().trayAvailable = true;
    auto w = MakeWindow(folder);
    QSignalSpy exited(w.get(), &ui::TfrmReport::Exited);
    int popups = 0;
    // The timer is set first because the call below returns only after the menu has closed. The
    // timer fires while the menu is open and acts as the user would.
    QTimer::singleShot(50, [&] {
        // A second right click while the menu is open is dropped.
        w->HandleTrayCallback(QSystemTrayIcon::Context);
        if (QWidget* menu = QApplication::activePopupWidget()) {
            ++popups;
            // Choose "退出".
            auto* m = qobject_cast<QMenu*>(menu);
            // The exit command stands last in the menu; the return key then triggers it, which
            // closes the menu and lets the outer call return.
            m->setActiveAction(m->actions().last());
            QTest::keyClick(m, Qt::Key_Return);
        }
    });
    w->HandleTrayCallback(QSystemTrayIcon::Context);
    EXPECT_EQ(w->TrayMenusShown(), 1);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(exited.count(), 1);

    // The new-mail picture, and a picture that does not exist.
    w->UpdateTrayIcon(G("新到邮件3封"), true, 11);
    w->UpdateTrayIcon("x", true, 99);
}

TEST_F(Window, NothingReplacesTheListWhileARunIsGoing)
{
    // A server that greets and then says nothing keeps the runs going.
    folder.WriteIni("[account]\r\nu{0}=127.0.0.1[pw]\r\n");
    // One server for the check and one for the deletion, each with its own script of a greeting
    // and a long silence.
    testsrv::FakeServer check, del;
    check.SendLine("+OK hello").Stall(4000).Close();
    del.SendLine("+OK hello").Stall(4000).Close();
    check.Start();
    del.Start();
    // The window gets the port through a function that refers to this variable, so changing it
    // later sends the next run to the second server without a new window.
    int port = check.Port();
    auto w = MakeWindow(folder, {}, [&port](const std::string&) { return port; }, 1500);
    folder.WriteRecords("tmp/all.rec", {Record("a", "all", "<1>")});
    folder.WriteRecords("saved.NFL", {Record("a", "saved", "<1>")});
    folder.WriteBytes("tmp/deleted/backup", "x");

    QTest::mouseClick(w->sbtnCheckHeader, Qt::LeftButton);
    ASSERT_TRUE(w->Runs().CheckRunActive());
    EXPECT_FALSE(w->sbtnCheckHeader->isEnabled());
    EXPECT_FALSE(w->sbtnCheckBody->isEnabled());
    // Two steps are needed: the root is already current, and choosing the current item again would
    // report no change. Without a run, coming back to the root would load the one row of all.rec.
    w->TreeView1->setCurrentItem(w->TreeView1->Root()->child(0));
    w->TreeView1->setCurrentItem(w->TreeView1->Root());
    EXPECT_EQ(w->Rows().RowCount(), 0u);
    // A second check is refused with its message.
    Action(*w, "N51")->trigger();
    ASSERT_FALSE(Fake().boxes.empty());
    EXPECT_EQ(Fake().boxes.back().text, Q("正在检测邮件！"));
    EXPECT_EQ(Fake().boxes.back().caption, Q("注意！"));
    ASSERT_TRUE(WaitIdle(*w));
    EXPECT_TRUE(w->sbtnCheckHeader->isEnabled());

    port = del.Port();
    // The deletion needs a ticked row that belongs to the account; the last argument has the form
    // of the account's caption in the tree, user and then server in brackets.
    w->Rows().AddMailRow(Record("a", "ticked", "<9>", "Yes", "u[127.0.0.1]"));
    QTest::mouseClick(w->sbtnDeleMail, Qt::LeftButton);
    ASSERT_TRUE(w->Runs().DeleteRunActive());
    EXPECT_FALSE(w->sbtnDeleMail->isEnabled());
    // An answer is provided so that the opening cannot pass for a cancelled dialog. If the list
    // stays, the running deletion is the reason.
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved.NFL")};
    Action(*w, "N33")->trigger();
    Action(*w, "N60")->trigger();
    w->TreeView1->setCurrentItem(w->TreeView1->Root()->child(0));
    Action(*w, "N52")->trigger();   // the button is disabled: nothing
    EXPECT_EQ(w->Rows().RowCount(), 1u);
    // The opened file would also give one row, so the count alone proves nothing; its subject
    // would be "saved".
    EXPECT_EQ(w->Rows().Row(0).SubItems[siSubject], "ticked");
    EXPECT_TRUE(folder.Exists("tmp/deleted/backup"));
    ASSERT_TRUE(WaitIdle(*w));
    EXPECT_TRUE(w->sbtnDeleMail->isEnabled());
}

TEST_F(Window, ExitDuringARunEndsWithoutWaitingAndLaterHandOversAreDropped)
{
    folder.WriteIni("[account]\r\nu{0}=127.0.0.1[pw]\r\n");
    testsrv::FakeServer server;
    server.SendLine("+OK hello").Stall(1500).Close();
    server.Start();
    const int port = server.Port();
    auto w = MakeWindow(folder, {}, [port](const std::string&) { return port; }, 1000);
    QSignalSpy exited(w.get(), &ui::TfrmReport::Exited);
    QTest::mouseClick(w->sbtnCheckHeader, Qt::LeftButton);
    ASSERT_TRUE(w->Runs().Busy());
    Action(*w, "N45")->trigger();
    EXPECT_EQ(exited.count(), 1);
    // The settings written above have no such section, so finding it shows that the plan was saved
    // although a run was going.
    EXPECT_NE(Ini().find("[MailCheck]"), std::string::npos);
    // The window goes while its workers still run; they end on their own.
    w.reset();
    // Waits longer than the server's stall of 1500, so the workers end inside this test. What they
    // hand over then meets no window and must be dropped without a crash.
    QTest::qWait(2500);
}

TEST_F(Window, RunsWithoutAnAccountShowTheAccountMessage)
{
    folder.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\n");
    auto w = MakeWindow(folder);
    // The account is there at start-up to keep the wizard away and is then taken from the file.
    // Both runs must notice, so they read the accounts when they start.
    folder.WriteIni("[common]\r\n");
    QTest::mouseClick(w->sbtnCheckBody, Qt::LeftButton);
    QTest::mouseClick(w->sbtnDeleMail, Qt::LeftButton);
    ASSERT_EQ(Fake().boxes.size(), 2u);
    for (const auto& box : Fake().boxes) {
        EXPECT_EQ(box.text, Q("你必须指定至少一个邮件帐号才能检查!"));
        EXPECT_EQ(box.caption, Q("帐号设置错误！"));
    }
    // A refused run must not leave its button disabled, as a run that is going does.
    EXPECT_TRUE(w->sbtnCheckHeader->isEnabled());
    EXPECT_TRUE(w->sbtnDeleMail->isEnabled());
    // The menu and the notification-area menu start the same runs.
    Action(*w, "N51")->trigger();
    w->TrayCommand(102);
    Action(*w, "N52")->trigger();
    // Two boxes from the buttons and one from each of the three menu commands.
    EXPECT_EQ(Fake().boxes.size(), 5u);
    QTest::mouseClick(w->sbtnStopMail, Qt::LeftButton);   // nothing to stop
    Action(*w, "N53")->trigger();
}

TEST_F(Window, MessagePropertiesOpenTheSelectedRow)
{
    folder.WriteIni(kTwoAccounts);
    auto w = MakeWindow(folder);
    // Counts boxes and dialogs together: the test fixes that one thing opens for each command, not
    // in which form.
    auto opened = [] { return Fake().boxes.size() + Fake().modals.size(); };
    w->Rows().AddMailRow(Record("a", "one", "<1>"));
    QTest::mouseClick(w->sbtnProp, Qt::LeftButton);   // nothing selected
    EXPECT_EQ(opened(), 0u);
    // The command works on the selected row. The row was in the list before as well, but without a
    // selection nothing opened.
    w->lvMailList->SelectRow(0);
    QTest::mouseClick(w->sbtnProp, Qt::LeftButton);
    EXPECT_EQ(opened(), 1u);
    Action(*w, "N43")->trigger();
    EXPECT_EQ(opened(), 2u);
}

} // namespace
