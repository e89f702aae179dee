// The real program under Xvfb: started with a prepared program folder and
// "auto" (there is no notification area there, so it shows its window), its
// main window found on the display, a second start that ends at once, and
// the end through the menu's Exit with the settings record written back.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/ui/WindowTestKit.h"
#include "ui/CaptionFrame.h"
#include "ui/custForm.h"

using namespace uitest;

namespace {

#ifdef QR_QUILLRANE_EXE

std::string Quote(const std::string& s) { return "'" + s + "'"; }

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

#endif

} // namespace
