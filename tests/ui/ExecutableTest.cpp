// The real program under Xvfb: started with a prepared program folder and
// "auto" (there is no notification area there, so it shows its window), its
// main window found on the display, a second start that ends at once, and
// the end through the menu's Exit with the settings record written back.
// Then from an empty program folder: the wizard it opens, filled in with the
// X server's own mouse clicks and key presses, and the files it saves.
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/IpTableEdit.h"
#include "engine/SettingsFile.h"
#include "engine/WizardSettings.h"
#include "platform/IniFile.h"
#include "tests/ui/FakeUiServices.h"
#include "tests/ui/WindowTestKit.h"
#include "tests/ui/XvfbKit.h"
#include "ui/CaptionFrame.h"
#include "ui/custForm.h"
#include "ui/wizard/w_mailcfg.h"

using namespace uitest;

namespace {

#ifdef QR_QUILLRANE_EXE

TEST(Executable, StartsUnderXvfbShowsItsWindowRefusesASecondStartAndEndsThroughExit)
{
    if (::access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb xauth)";
    ProgramFolder folder;
    folder.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\n");
    folder.WriteBytes("tmp/stale.rec", "left from the last run");
    const std::string dir = folder.Dir();
    folder.WriteBytes("script.txt", "report " + dir + "shown.txt\n"
                                    "grab " + dir + "window.png\n"
                                    "waitfile " + dir + "go\n"
                                    "trigger N45\n");
    folder.WriteBytes("drive.sh",
                      "exe=\"$1\"; dir=\"$2\"\n"
                      "QUILLRANE_UI_SCRIPT=\"$dir/script.txt\" \"$exe\" auto & pid=$!\n"
                      "if command -v xdotool >/dev/null; then\n"
                      "  timeout 60 xdotool search --sync --onlyvisible --name 'Quillrane\\(Tolvane\\)' > \"$dir/window-id\"\n"
                      "else\n"
                      "  while [ ! -f \"$dir/shown.txt\" ]; do sleep 0.1; done; echo found > \"$dir/window-id\"\n"
                      "fi\n"
                      "timeout 20 \"$exe\"; echo $? > \"$dir/second-rc\"\n"
                      "touch \"$dir/go\"\n"
                      "wait $pid; echo $? > \"$dir/first-rc\"\n");
    const std::string command = "env -u QT_QPA_PLATFORM QUILLRANE_HOME=" + Quote(dir) +
                                " timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' sh " + Quote(dir + "drive.sh") +
                                " " + Quote(QR_QUILLRANE_EXE) + " " + Quote(dir) + " > " + Quote(dir + "xvfb.log") +
                                " 2>&1";
    const int rc = std::system(command.c_str());
    ASSERT_EQ(rc, 0) << folder.Read("xvfb.log");
    EXPECT_EQ(folder.Read("first-rc"), "0\n");
    EXPECT_EQ(folder.Read("second-rc"), "0\n");
    EXPECT_FALSE(folder.Read("window-id").empty()) << folder.Read("xvfb.log");
    EXPECT_EQ(folder.Read("shown.txt"), "Quillrane(Tolvane)\nshown\n0\n");
    EXPECT_FALSE(folder.Exists("tmp/stale.rec"));
    EXPECT_TRUE(folder.Exists("tmp/deleted"));
    // Exit wrote the settings record back.
    EXPECT_NE(folder.Read("wendrake.ini").find("[MailCheck]"), std::string::npos);
    EXPECT_NE(folder.Read("wendrake.ini").find("CheckSummary=1"), std::string::npos);
    const QImage shot(QString::fromStdString(dir + "window.png"));
    EXPECT_GE(shot.width(), 818);
    if (const char* grabs = std::getenv("QR_UI_GRABS"))
        std::filesystem::copy_file(dir + "window.png", std::string(grabs) + "/xvfb-window.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

// On a bare X server no window manager maximises: the caption's button makes
// the window cover the screen itself, the window's state stays normal (so
// the frame still resizes it once restored), and the second press gives
// the old place back. The caption is bold in the program as in the tests.
TEST(Executable, WithoutAWindowManagerTheMaximiseButtonStillMaximisesAndRestores)
{
    if (::access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb xauth)";
    ProgramFolder folder;
    folder.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\n");
    const std::string dir = folder.Dir();
    folder.WriteBytes("script.txt", "wait 300\n"
                                    "geometry " + dir + "g0.txt\n"
                                    "grab " + dir + "normal.png\n"
                                    "maxrestore\n"
                                    "wait 1000\n"
                                    "geometry " + dir + "g1.txt\n"
                                    "maxrestore\n"
                                    "wait 300\n"
                                    "geometry " + dir + "g2.txt\n"
                                    "trigger N45\n");
    const std::string command = "env -u QT_QPA_PLATFORM QUILLRANE_HOME=" + Quote(dir) + " QUILLRANE_UI_SCRIPT=" +
                                Quote(dir + "script.txt") +
                                " timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' " + Quote(QR_QUILLRANE_EXE) +
                                " auto > " + Quote(dir + "xvfb.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("xvfb.log");
    const std::string normal = folder.Read("g0.txt");
    EXPECT_NE(normal.find(" noflag nostate"), std::string::npos) << normal;
    EXPECT_EQ(folder.Read("g1.txt"), "0 0 1280 1024 flag nostate\n");
    EXPECT_EQ(folder.Read("g2.txt"), normal);

    // The caption the program draws is the one this test process draws,
    // pixel for pixel: the same bold face, whatever the window's own font.
    const QImage shot = QImage(QString::fromStdString(dir + "normal.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    const QRect strip(0, 0, 260, ui::TCustForm::CaptionHeight + 3);
    bool same = false;
    for (const bool active : {false, true}) {
        using F = ui::TCustForm;
        ui::caption::CaptionBitmaps bitmaps;
        bitmaps.BuildButtons();
        bitmaps.Build(shot.size(), F::CaptionHeight);
        ui::caption::CaptionLook look;
        look.window = shot.size();
        look.cy = F::CaptionHeight;
        const int cw = shot.width() - F::FrameSize().width();
        look.closeLeft = F::CaptionButtonRect(F::CaptionButton::Close, cw).left();
        look.maxLeft = F::CaptionButtonRect(F::CaptionButton::MaxRestore, cw).left();
        look.minLeft = F::CaptionButtonRect(F::CaptionButton::Minimise, cw).left();
        look.buttonTop = F::CaptionButtonRect(F::CaptionButton::Close, cw).top();
        look.withMaxMin = true;
        look.text = QStringLiteral("Quillrane(Tolvane)");
        look.active = active;
        QImage reference(shot.size(), QImage::Format_RGB32);
        {
            QPainter p(&reference);
            ui::caption::PaintCaption(p, bitmaps, look);
        }
        same = same || reference.copy(strip) == shot.copy(strip);
    }
    EXPECT_TRUE(same) << "the caption differs from the one the tests draw";
    if (const char* grabs = std::getenv("QR_UI_GRABS"))
        std::filesystem::copy_file(dir + "normal.png", std::string(grabs) + "/xvfb-caption.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

// Where the wizard's controls stand, relative to its top-left corner, on the
// pages where the drive below clicks them: the same wizard, laid out here.
std::map<std::string, QPoint> WizardControlCentres()
{
    std::map<std::string, QPoint> at;
    QTemporaryDir dir;
    Fake().Reset();
    ui::TfrmMailCheck wizard(nullptr, dir.path().toStdString() + "/");
    wizard.show();
    auto centre = [&](const char* name, const std::string& suffix = "") {
        auto* w = wizard.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        if (w && w->isVisible())
            at[name + suffix] = w->mapTo(&wizard, w->rect().center());
    };
    // The buttons at the bottom move as pages show and hide some of them.
    auto* next = wizard.findChild<QPushButton*>(QStringLiteral("btnNext"));
    for (;;) {
        const int page = wizard.PageNumber();
        centre("btnNext", "@" + std::to_string(page));
        centre("btnSave", "@" + std::to_string(page));
        if (page == 0)
            for (const char* name : {"cbxMpop", "edtMuser", "edtMkey"})
                centre(name);
        if (page == 9) {
            centre("edtRLen");
            centre("SpeedButton58");
        }
        if (page == 12) {
            centre("meIPstart");
            centre("meIPstop");
        }
        if (page == 13)
            break;
        QTest::mouseClick(next, Qt::LeftButton);
        if (wizard.PageNumber() == page)
            break;
    }
    return at;
}

bool OneColour(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != img.pixel(0, 0))
                return false;
    return true;
}

TEST(Executable, TheWizardOfAnEmptyFolderSavesWhatIsTypedIntoIt)
{
    if (::access("/usr/bin/xvfb-run", X_OK) != 0 || std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run or xdotool is not installed (apt-get install xvfb xauth xdotool)";
    const std::map<std::string, QPoint> at = WizardControlCentres();
    // The scratch folder holds the drive, the screen and the private TMPDIR;
    // the program folder inside it starts empty. The program and this test
    // share the scratch folder's password key.
    ProgramFolder folder;
    const std::string dir = folder.Dir();
    const std::string home = dir + "home/";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(dir + "fb");
    std::filesystem::create_directories(dir + "tmp-private");
    folder.WriteBytes("script.txt", "waitfile " + dir + "go\ntrigger N45\n");
    std::ostringstream drive;
    drive << "exe=\"$1\"; dir=\"$2\"\n"
             "QUILLRANE_UI_SCRIPT=\"$dir/script.txt\" \"$exe\" & pid=$!\n"
             "wid=$(timeout 60 xdotool search --sync --onlyvisible --name '邮件预检配置' | head -1)\n"
             "[ -n \"$wid\" ] || { echo 'no wizard window'; kill $pid; exit 3; }\n"
             "eval $(xdotool getwindowgeometry --shell $wid)\n"
             "echo \"$X $Y\" > \"$dir/wizard-at\"\n"
             "xdotool windowfocus $wid; sleep 0.5\n"
             "click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.3; }\n"
             "typ() { xdotool type --delay 40 \"$1\"; sleep 0.3; }\n";
    auto click = [&](const std::string& name) {
        ASSERT_TRUE(at.count(name)) << name;
        const QPoint p = at.at(name);
        drive << "click " << p.x() << " " << p.y() << "\n";
    };
    auto type = [&](const char* keys) { drive << "typ '" << keys << "'\n"; };
    click("cbxMpop");
    drive << "xdotool key ctrl+a\n";   // the preset shown first
    type("pop.example.com");
    click("edtMuser");
    type("zhang3");
    click("edtMkey");
    type("ab:99z");
    for (int page = 0; page < 9; ++page)
        click("btnNext@" + std::to_string(page));
    click("edtRLen");
    type("5000");
    click("SpeedButton58");
    click("edtRLen");
    type("42");
    click("SpeedButton58");
    for (int page = 9; page < 12; ++page)
        click("btnNext@" + std::to_string(page));
    click("meIPstart");
    type("61.139.1.1");
    click("meIPstop");
    type("61.141.255.255");
    drive << "sleep 0.5; cp \"$dir/fb/Xvfb_screen0\" \"$dir/wizard.xwd\"\n";
    click("btnNext@12");
    click("btnSave@13");
    drive << "touch \"$dir/go\"\n"
             "wait $pid; echo $? > \"$dir/first-rc\"\n";
    folder.WriteBytes("drive.sh", drive.str());
    const std::string command = "env -u QT_QPA_PLATFORM QUILLRANE_HOME=" + Quote(home) + " TMPDIR=" +
                                Quote(dir + "tmp-private") + " timeout 180 xvfb-run -a -s '-screen 0 1280x1024x24 -fbdir " +
                                dir + "fb' sh " + Quote(dir + "drive.sh") + " " + Quote(QR_QUILLRANE_EXE) + " " +
                                Quote(dir) + " > " + Quote(dir + "xvfb.log") + " 2>&1";
    const int rc = std::system(command.c_str());
    ASSERT_EQ(rc, 0) << folder.Read("xvfb.log");
    EXPECT_EQ(folder.Read("first-rc"), "0\n") << folder.Read("xvfb.log");

    const plat::IniFile ini(home + "wendrake.ini");
    const std::vector<settings::AccountEntry> accounts = settings::ReadAccounts(ini);
    ASSERT_EQ(accounts.size(), 1u) << folder.Read("home/wendrake.ini");
    EXPECT_EQ(accounts[0].server, "pop.example.com");
    EXPECT_EQ(accounts[0].user, "zhang3");
    EXPECT_EQ(accounts[0].password, "ab:99z");
    EXPECT_EQ(LoadWizardSettings(ini).LengthRules, (std::vector<std::string>{"==42", "==5000"}));
    std::vector<IpRangeRecord> table;
    ASSERT_TRUE(ReadIpTable(home + "setting/ipuser.dat", table));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].StartIP, "061.139.001.001");
    EXPECT_EQ(table[0].StopIP, "061.141.255.255");

    // The wizard as the screen showed it before the row was added, to be
    // looked at.
    std::istringstream corner(folder.Read("wizard-at"));
    int x = -1, y = -1;
    ASSERT_TRUE(corner >> x >> y) << folder.Read("wizard-at");
    const QImage screen = ReadScreenDump(folder.Read("wizard.xwd"));
    ASSERT_FALSE(screen.isNull()) << "the screen dump could not be read";
    const QRect wizardRect(x, y, 558, 359);
    ASSERT_TRUE(screen.rect().contains(wizardRect)) << x << "," << y << " on " << screen.width() << "x"
                                                    << screen.height();
    const QImage shot = screen.copy(wizardRect);
    // A dump taken before anything was drawn, or cut from the wrong place,
    // is one flat colour.
    EXPECT_FALSE(OneColour(shot)) << "the wizard's grab is all one colour";
    if (const char* grabs = std::getenv("QR_UI_GRABS"))
        shot.save(QString::fromStdString(std::string(grabs) + "/xvfb-wizard.png"));
}

#endif

} // namespace
