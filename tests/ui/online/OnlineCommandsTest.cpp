// The online commands from the window's side: the filter update's texts in
// status panel 4 and the version check's box through the UI services, both
// on the GUI thread, against Python's http.server on 127.0.0.1.
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>

#include "engine/MainWindowPort.h"
#include "engine/OnlineUpdate.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "tests/engine/EngineDataScratch.h"
#include "tests/servers/HttpServer.h"
#include "tests/ui/FakeUiServices.h"
#include "ui/OnlineCommands.h"
#include "ui/QtMainThread.h"
#include "ui/QtText.h"

namespace {

// A window with the main window's status panels and nothing else.
class PanelWindow : public QWidget, public MainWindowPort {
public:
    // Keeps every text of each panel in order, so a test can look at the first, the last and the
    // number of them. Reading with operator[] creates an empty entry too, so a panel that was
    // merely looked at also counts in size().
    std::map<int, std::vector<std::string>> panels;
    bool calledOffGuiThread = false;

    void SetStatusPanel(int panel, const std::string& text) override
    {
        // thread() is the thread the widget lives in, here the GUI thread. The |= keeps one wrong
        // call on record, whatever correct calls follow.
        calledOffGuiThread |= QThread::currentThread() != thread();
        panels[panel].push_back(text);
    }
    void AppendEventLog(const std::string&) override {}
    void ClearEventLog() override {}
    TAccountTreeView AccountTree() override { return {}; }
    void SetCategoryCaption(int, int, const std::string&) override {}
    void SetBriefReport(const std::vector<std::string_view>&) override {}
    void SetCheckCommandsEnabled(bool) override {}
    void SetDeleteCommandEnabled(bool) override {}
    void ShowMessage(const std::string&, const std::string&, bool) override {}
    void AskYesNo(const std::string&, const std::string&, std::function<void(bool)>) override {}
    void BringUpWithoutActivating() override {}
    void UpdateTrayIcon(const std::string&, bool, int) override {}
};

class OnlineCommands : public ::testing::Test {
protected:
    EngineDataScratch dir;
    testsrv::HttpServer server;
    std::shared_ptr<ui::QtMainThread> main = std::make_shared<ui::QtMainThread>();

    void SetUp() override { uitest::Fake().Reset(); }
    void TearDown() override
    {
        // A test that stops early may leave a box open, and the run behind it would never end.
        // Closing the held boxes therefore has to come before the wait for zero runs.
        for (auto& closed : uitest::Fake().heldInforms)
            closed();
        EXPECT_TRUE(QTest::qWaitFor([] { return OnlineRunsActive() == 0; }, 30000));
        // Gives calls already queued for the GUI thread a last turn of the event loop before the
        // fake is emptied.
        QTest::qWait(10);
        uitest::Fake().Reset();
    }
    TOnlineEnvironment Env() const
    {
        TOnlineEnvironment env;
        env.appDir = dir.Dir();
        // Lower than the 2.5 that the version test serves, so that check has something to tell.
        env.ownVersionText = "2.1.0.35";
        return env;
    }
    void WriteWeb()
    {
        // The addresses come from the running server, so the file is written by each test and not
        // ahead of time.
        EngineDataScratch::Write(dir.Path("wendrake.ini"),
                                 "[web]\r\nFilterUpdateUrl=" + server.Url("/lib.upd") + "\r\nVersionUrl=" +
                                     server.Url("/v.txt") + "\r\nDownloadPageUrl=http://example.invalid/dl\r\n");
    }
};

} // namespace

TEST_F(OnlineCommands, FilterUpdateShowsItsTextsInStatusPanelFourOnTheGuiThread)
{
    WriteWeb();
    server.ServeBody("/lib.upd", "[Title]\r\nfree money=\r\n");
    PanelWindow window;
    // The window goes in twice because PanelWindow is both the port that takes the texts and the
    // QWidget.
    ui::StartFilterUpdate(main, window, window, Env());
    const std::string done = plat::Gbk("邮件过滤库升级成功！");
    // The test for empty comes first, as back() on an empty vector is undefined.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !window.panels[kPanelStatus].empty() && window.panels[kPanelStatus].back() == done; }, 30000));
    EXPECT_FALSE(window.calledOffGuiThread);
    EXPECT_EQ(window.panels.size(), 1u) << "only panel 4 is written";
    EXPECT_EQ(window.panels[kPanelStatus].front(), plat::Gbk("开始升级邮件过滤库！"));
    // The served line "free money=" is stored as the rule "free money"; the equals sign is no part
    // of it.
    EXPECT_EQ(plat::IniFile(dir.Path("wendrake.ini")).ReadRules("RMail_title"),
              std::vector<std::string>{"free money"});
}

TEST_F(OnlineCommands, VersionCheckShowsAnOwnerlessBoxAndHoldsTheNextRunUntilItIsClosed)
{
    WriteWeb();
    server.ServeBody("/v.txt", "2.5-2.5 beta");
    server.ServeBody("/lib.upd", "[Title]\r\nx=\r\n");
    // With this set the fake keeps the callback that closes the box, so the box stays open until
    // the test calls it.
    uitest::Fake().holdInform = true;
    PanelWindow window;
    ui::StartVersionCheck(main, window, window, Env());
    ASSERT_TRUE(QTest::qWaitFor([] { return !uitest::Fake().boxes.empty(); }, 30000));
    const auto box = uitest::Fake().boxes[0];
    EXPECT_EQ(box.kind, "inform");
    EXPECT_EQ(box.caption, QStringLiteral("最新通告!"));
    EXPECT_EQ(box.text, QStringLiteral("The new version is 2.5 beta\n下载地址: http://example.invalid/dl"));

    ui::StartFilterUpdate(main, window, window, Env());
    // Nothing can be awaited for a text that must not come, so the event loop simply runs for a
    // while.
    QTest::qWait(200);
    EXPECT_TRUE(window.panels[kPanelStatus].empty()) << "the update waits for the box";
    // Closing the box ends the version check's run and lets the waiting update start.
    uitest::Fake().heldInforms.at(0)();
    // Without this TearDown would call the same callback a second time.
    uitest::Fake().heldInforms.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.panels[kPanelStatus].size() >= 3; }, 30000));
}

TEST_F(OnlineCommands, AWindowClosedDuringTheRunIsShownNothing)
{
    WriteWeb();
    testsrv::HttpRoute slow;
    slow.pieces = {"[Title]\r\n", "late=\r\n"};
    // The delay is longer than the 50 ms waited below, so the window goes away while the reply is
    // still on its way.
    slow.delayMs = 150;
    server.Serve("/lib.upd", slow);
    auto* window = new PanelWindow;
    ui::StartFilterUpdate(main, *window, *window, Env());
    QTest::qWait(50);
    // The window is held by a plain pointer so the test can choose this moment. From here on a
    // text sent to it would reach a destroyed object.
    delete window;
    EXPECT_TRUE(QTest::qWaitFor([] { return OnlineRunsActive() == 0; }, 30000));
    // Calls queued by the finished run are delivered now, with the window already gone.
    QTest::qWait(20);
    // The merge itself still happened.
    EXPECT_EQ(plat::IniFile(dir.Path("wendrake.ini")).ReadRules("RMail_title"), std::vector<std::string>{"late"});
}

