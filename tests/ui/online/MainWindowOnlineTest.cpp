// The two online commands from the main window's menu, as a user gives
// them: the filter update's texts in status panel 4, a summary check against
// Dovecot that sorts by the rules just merged, and the version check's box
// (the program is version 1.0.0.0 here).
#include <QAction>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "engine/OnlineUpdate.h"
#include "tests/servers/HttpServer.h"
#include "tests/ui/WindowTestKit.h"

using namespace uitest;
using runtest::Mail;

namespace {

// Pairs the Dovecot server of the base class with the fake UI services. Both hooks guard the line
// between tests: nothing recorded earlier is seen by a test, and no online run outlives it.
class MainWindowOnline : public runtest::DovecotSuite<MainWindowOnline> {
protected:
    void SetUp() override
    {
        runtest::DovecotSuite<MainWindowOnline>::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for
        // here.
        if (IsSkipped())
            return;
        Fake().Reset();
    }
    void TearDown() override
    {
        // The wait comes before the reset, because a run still under way could add a box to the
        // fake after it was emptied.
        EXPECT_TRUE(QTest::qWaitFor([] { return OnlineRunsActive() == 0; }, 30000));
        Fake().Reset();
    }
};

} // namespace

TEST_F(MainWindowOnline, TheMergedRulesSortTheNextCheckAndTheVersionBoxTellsOfANewVersion)
{
    auto& s = *server_;
    s.AddUser("dora", "pw");
    s.AddMessage("dora", Mail("ads@shop.example", "dora@h", "Free Money inside", "<money1@x>"));
    testsrv::HttpServer web;
    web.ServeBody("/lib.upd", "[Title]\r\nfree money=\r\n");
    web.ServeBody("/version.txt", "2.5-2.5 beta");

    ProgramFolder folder;
    folder.WriteSettings({{"dora", "127.0.0.1", "pw"}});
    {
        // The scope ends the IniFile object before the window is made on the same folder.
        plat::IniFile ini(folder.Dir() + "wendrake.ini");
        ini.WriteString("web", "FilterUpdateUrl", web.Url("/lib.upd"));
        ini.WriteString("web", "VersionUrl", web.Url("/version.txt"));
        ini.WriteString("web", "DownloadPageUrl", "http://example.invalid/download");
    }
    const int pop3 = s.Port();
    auto w = MakeWindow(folder, {}, [pop3](const std::string&) { return pop3; });

    Action(*w, "N2")->trigger();
    // The last text is awaited, since the check that follows must find the merged rule.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->StatusPanelText(4) == Q("邮件过滤库升级成功！"); }, 30000))
        << w->StatusPanelText(4).toStdString();

    QTest::mouseClick(w->sbtnCheckHeader, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle(*w));
    ASSERT_EQ(w->Rows().RowCount(), 1u);
    EXPECT_EQ(w->Rows().Row(0).SubItems[siVerdict], "Yes") << "the subject rule came with the update";

    Action(*w, "N64")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return !Fake().boxes.empty(); }, 30000));
    EXPECT_EQ(Fake().boxes.back().caption, Q("最新通告!"));
    // Of the served 2.5-2.5 beta, the box shows only the part after the first dash.
    EXPECT_EQ(Fake().boxes.back().text, Q("The new version is 2.5 beta\n下载地址: http://example.invalid/download"));
}
