// The real program under Xvfb with a window manager (openbox) and, for the
// notification area, a tray host (trayer), driven with the X server's own
// mouse clicks: the tray menu's items, a left click that brings the hidden
// window back, Exit from the tray menu; the menu bar's menus opening under
// their titles and a caption drag moving the window by the drag. Where the
// controls stand is taken from the same windows laid out here.
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/ui/WindowTestKit.h"
#include "tests/ui/XvfbKit.h"
#include "ui/custForm.h"

using namespace uitest;

namespace {

#ifdef QR_QUILLRANE_EXE

bool Have(const char* command) { return std::system((std::string("command -v ") + command + " >/dev/null").c_str()) == 0; }

// The drive's "key value" lines.
std::map<std::string, std::string> Results(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto blank = line.find(' ');
        out[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return out;
}

// Shell helpers of the drives: the window manager and the program's windows.
// geom ID sets X Y W H (the root position, as the screen shows it); popup
// waits for a shown window of the program other than $wid and $icon, wider
// than 40, and sets pw and its X Y W H; gone waits until $wid is unmapped.
const char* kShellHelpers = R"sh(
say() { echo "$*" >> "$dir/out.txt"; }
geom() {
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "X=" $4} /Absolute upper-left Y/{print "Y=" $4}
                                  /Width:/{print "W=" $2} /Height:/{print "H=" $2}')"
}
popup() {
  for i in $(seq 100); do
    for w in $(xdotool search --onlyvisible --class quillrane 2>/dev/null); do
      [ "$w" = "$wid" ] && continue
      [ "$w" = "${icon:-}" ] && continue
      geom "$w"
      if [ "$W" -gt 40 ]; then pw=$w; return 0; fi
    done
    sleep 0.1
  done
  return 1
}
gone() {
  for i in $(seq 100); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  return 1
}
shot() { sleep 0.3; cp "$dir/fb/Xvfb_screen0" "$dir/$1.xwd"; }
openbox > "$dir/openbox.log" 2>&1 & wm=$!
for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
)sh";

std::string XvfbCommand(const std::string& dir, const std::string& drive)
{
    return "env -u QT_QPA_PLATFORM TMPDIR=" + Quote(dir + "tmp-private") +
           " timeout 150 xvfb-run -a -s '-screen 0 1280x1024x24 -fbdir " + dir + "fb' sh " + Quote(dir + drive) +
           " " + Quote(QR_QUILLRANE_EXE) + " " + Quote(dir) + " > " + Quote(dir + "xvfb.log") + " 2>&1";
}

void SaveGrab(const std::string& dir, const std::string& name)
{
    const char* grabs = std::getenv("QR_UI_GRABS");
    if (!grabs)
        return;
    std::ifstream in(dir + name + ".xwd", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ReadScreenDump(bytes).save(QString::fromStdString(std::string(grabs) + "/wm-" + name + ".png"));
}

// The tray menu's items, each at its centre relative to the menu's corner.
std::vector<QPoint> TrayItemCentres(ui::TfrmReport& w)
{
    std::unique_ptr<QMenu> menu = w.BuildTrayMenu();
    menu->ensurePolished();
    menu->adjustSize();
    std::vector<QPoint> at;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            at.push_back(menu->actionGeometry(a).center());
    return at;
}

// Right-clicks the icon, waits for the menu and clicks item i of it.
std::string TrayChoose(const std::vector<QPoint>& items, int i)
{
    std::ostringstream s;
    s << "xdotool mousemove $((IX + 8)) $((IY + 8)) click 3\n"
         "popup || { say menu" << i << " none; }\n"
         "say menu" << i << " $X $Y $W $H\n"
         "xdotool mousemove $((X + " << items[i].x() << ")) $((Y + " << items[i].y() << ")) click 1\n"
         "gone $pw || say menu" << i << "-stays\n";
    return s.str();
}

// Exit from the notification-area menu ends the program with 0 (it crashed:
// the icon was deleted inside its own click handler); the other items run
// their commands (a summary check, the feedback page, which says there is no
// browser, the version check, whose box arrives from a web server), and a
// left click brings the window back after its close button hid it.
TEST(WindowManager, TheTrayMenusItemsAndExitUnderATrayHost)
{
    for (const char* tool : {"xvfb-run", "xdotool", "openbox", "trayer", "xwininfo", "xprop", "unshare", "ip"})
        if (!Have(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh test installs it)";
    if (std::system("unshare -n true 2>/dev/null") != 0)
        GTEST_SKIP() << "no private network namespace here (unshare -n needs root)";

    ProgramFolder folder;
    const std::string dir = folder.Dir();
    const std::string home = dir + "home/";
    // The summary check reaches port 110 of this machine, in a network of
    // its own where nothing listens; the version document comes from a web
    // server there.
    folder.WriteBytes("home/wendrake.ini",
                      G("[account]\r\nu{0}=127.0.0.1[pw]\r\n[web]\r\nFeedbackPageUrl=http://127.0.0.1:8765/feedback\r\n"
                        "VersionUrl=http://127.0.0.1:8765/version.txt\r\n"
                        "DownloadPageUrl=http://127.0.0.1:8765/download\r\n"));
    folder.WriteBytes("web/version.txt", "99.0-soon");
    std::filesystem::create_directories(dir + "fb");
    std::filesystem::create_directories(dir + "tmp-private");

    std::vector<QPoint> items;
    QPoint close;
    {
        ProgramFolder layout;
        layout.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\n");
        auto w = MakeWindow(layout);
        items = TrayItemCentres(*w);
        const int cw = w->width() - ui::TCustForm::FrameSize().width();
        close = ui::TCustForm::CaptionButtonRect(ui::TCustForm::CaptionButton::Close, cw).center();
    }
    ASSERT_EQ(items.size(), 4u);

    std::ostringstream drive;
    drive << "exe=\"$1\"; dir=\"$2\"\n" << kShellHelpers
          << "trayer --edge top --align right --widthtype pixel --width 64 --height 24 > \"$dir/trayer.log\" 2>&1 & "
             "tray=$!\n"
             "timeout 10 xdotool search --sync --class trayer > /dev/null; sleep 0.5\n"
             "python3 -m http.server 8765 --bind 127.0.0.1 --directory \"$dir/web\" > \"$dir/web.log\" 2>&1 & web=$!\n"
             // No browser to be found: the desktop's opener is not on the path.
             "env PATH=/nonexistent QUILLRANE_HOME=\"$dir/home\" no_proxy=127.0.0.1 \"$exe\" & pid=$!\n"
             "wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'Quillrane\\(Tolvane\\)' | head -1)\n"
             "[ -n \"$wid\" ] || { say nowindow; kill $pid; exit 3; }\n"
             "icon=\n"
             "for i in $(seq 100); do\n"
             "  for w in $(xdotool search --onlyvisible --class quillrane); do\n"
             "    [ \"$w\" = \"$wid\" ] && continue; geom $w\n"
             "    if [ \"$W\" -le 32 ] && [ \"$H\" -le 32 ]; then icon=$w; IX=$X; IY=$Y; fi\n"
             "  done\n"
             "  [ -n \"$icon\" ] && break; sleep 0.1\n"
             "done\n"
             "[ -n \"$icon\" ] || { say noicon; kill $pid; exit 3; }\n"
             "say icon $IX $IY\n"
             "xdotool mousemove $((IX + 8)) $((IY + 8)) click 3; popup; shot traymenu; xdotool key Escape; gone $pw\n"
          // 预览新邮件: a summary check, which ends by saving the list.
          << TrayChoose(items, 0)
          << "for i in $(seq 300); do [ -f \"$dir/home/tmp/all.rec\" ] && break; sleep 0.1; done\n"
             "[ -f \"$dir/home/tmp/all.rec\" ] && say checked\n"
          // 意见反馈: no browser, a box with the address.
          << TrayChoose(items, 1)
          << "box=$(timeout 10 xdotool search --sync --onlyvisible --name '^提醒$' | head -1)\n"
             "[ -n \"$box\" ] && say nobrowser-box; shot nobrowser\n"
             "xdotool windowactivate --sync $box key Return; gone $box || say nobrowser-box-stays\n"
          // 检测新版本: the version document's notice in its box.
          << TrayChoose(items, 2)
          << "box=$(timeout 20 xdotool search --sync --onlyvisible --name '最新通告' | head -1)\n"
             "[ -n \"$box\" ] && say version-box\n"
             "xdotool windowactivate --sync $box key Return; gone $box || say version-box-stays\n"
          // The caption's close button hides the window; a left click on the
          // icon brings it back.
          << "geom $wid\n"
             "xdotool mousemove $((X + " << close.x() << ")) $((Y + " << close.y() << ")) click 1\n"
             "gone $wid && say hidden\n"
             "xdotool mousemove $((IX + 8)) $((IY + 8)) click 1\n"
             "timeout 10 xdotool search --sync --onlyvisible --name 'Quillrane\\(Tolvane\\)' > /dev/null && say restored\n"
             "shot restored\n"
          // 退出.
          << TrayChoose(items, 3)
          << "wait $pid; say rc $?\n"
             "kill $web $tray $wm 2>/dev/null\n";
    folder.WriteBytes("drive.sh", drive.str());
    const std::string command =
        "unshare -n sh -c " + Quote("ip link set lo up && " + XvfbCommand(dir, "drive.sh"));
    const int rc = std::system(command.c_str());
    const std::string out = folder.Read("out.txt");
    ASSERT_EQ(rc, 0) << out << folder.Read("xvfb.log");
    std::map<std::string, std::string> r = Results(out);
    EXPECT_EQ(r.count("menu0-stays") + r.count("menu1-stays") + r.count("menu2-stays"), 0u) << out;
    EXPECT_TRUE(r.count("checked")) << out;
    EXPECT_TRUE(r.count("nobrowser-box")) << out;
    EXPECT_TRUE(r.count("version-box")) << out;
    EXPECT_TRUE(r.count("hidden")) << out;
    EXPECT_TRUE(r.count("restored")) << out;
    EXPECT_EQ(r["rc"], "0") << out << folder.Read("xvfb.log");
    for (const char* name : {"traymenu", "nobrowser", "restored"})
        SaveGrab(dir, name);
}

// Right after a normal start the window manager and Qt agree where the
// window is: the menu bar's menus open under their titles, and a caption
// drag moves the window by the drag (the menus opened at the screen's
// corner and the drag threw the window while Qt took it to be at 0,0); a
// maximised window stays put under the drag.
TEST(WindowManager, MenusOpenUnderTheirTitlesAndACaptionDragMovesTheWindowByTheDrag)
{
    for (const char* tool : {"xvfb-run", "xdotool", "openbox", "xwininfo", "xprop"})
        if (!Have(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/deps.sh test installs it)";
    ProgramFolder folder;
    const std::string dir = folder.Dir();
    folder.WriteBytes("home/wendrake.ini", "[account]\r\nu{0}=pop.x[pw]\r\n");
    std::filesystem::create_directories(dir + "fb");
    std::filesystem::create_directories(dir + "tmp-private");

    // The titles' rectangles and the File menu's Exit, relative to the
    // window and to the menu.
    std::map<std::string, QRect> title;
    QPoint exitItem;
    {
        ProgramFolder layout;
        layout.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\n");
        auto w = MakeWindow(layout);
        for (const char* name : {"N29", "N32"}) {
            QMenu* menu = w->MainMenu1->findChild<QMenu*>(QString::fromLatin1(name));
            ASSERT_NE(menu, nullptr);
            const QRect r = w->MainMenu1->actionGeometry(menu->menuAction());
            title[name] = r.translated(w->MainMenu1->mapTo(w.get(), QPoint(0, 0)));
            if (std::string(name) == "N29") {
                menu->ensurePolished();
                menu->adjustSize();
                exitItem = menu->actionGeometry(Action(*w, "N45")).center();
            }
        }
    }

    std::ostringstream drive;
    drive << "exe=\"$1\"; dir=\"$2\"\n" << kShellHelpers
          << "QUILLRANE_HOME=\"$dir/home\" \"$exe\" & pid=$!\n"
             "wid=$(timeout 30 xdotool search --sync --onlyvisible --name 'Quillrane\\(Tolvane\\)' | head -1)\n"
             "[ -n \"$wid\" ] || { say nowindow; kill $pid; exit 3; }\n"
             "sleep 0.5; geom $wid; say window $X $Y\n"
             "open() {\n"
             "  geom $wid; wx=$X; wy=$Y\n"
             "  xdotool mousemove $((wx + $2)) $((wy + $3)) click 1\n"
             "  popup && say $1 $((X - wx)) $((Y - wy))\n"
             "}\n";
    auto open = [&](const char* name, const std::string& as) {
        const QRect& r = title[name];
        drive << "open " << as << " " << r.center().x() << " " << r.center().y() << "\n";
    };
    open("N29", "file");
    drive << "shot filemenu; xdotool key Escape; gone $pw\n";
    open("N32", "help");
    drive << "xdotool key Escape; gone $pw\n"
             // Press on the caption, left of its text's end, and drag by 30 x 15
             // in steps, as a hand does.
             "geom $wid; x0=$X; y0=$Y\n"
             "xdotool mousemove $((x0 + 300)) $((y0 + 10)) mousedown 1; sleep 0.3\n"
             "for s in 1 2 3 4 5; do xdotool mousemove $((x0 + 300 + 6 * s)) $((y0 + 10 + 3 * s)); sleep 0.1; done\n"
             "sleep 0.2; xdotool mouseup 1; sleep 0.5\n"
             "geom $wid; say dragged $((X - x0)) $((Y - y0))\n";
    open("N29", "file-after-drag");
    drive << "xdotool key Escape; gone $pw\n";
    // Maximised, the window stays put under the same drag.
    {
        using F = ui::TCustForm;
        const int fromRight = F::FrameSize().width() + 100 -
                              F::CaptionButtonRect(F::CaptionButton::MaxRestore, 100).center().x();
        const int top = F::CaptionButtonRect(F::CaptionButton::MaxRestore, 100).center().y();
        drive << "geom $wid; xdotool mousemove $((X + W - " << fromRight << ")) $((Y + " << top
              << ")) click 1; sleep 1\n"
                 "geom $wid; say maximised $X $Y $W $H; x0=$X; y0=$Y\n"
                 "xdotool mousemove $((x0 + 300)) $((y0 + 10)) mousedown 1; sleep 0.3\n"
                 "for s in 1 2 3 4 5; do xdotool mousemove $((x0 + 300 + 6 * s)) $((y0 + 10 + 3 * s)); sleep 0.1; done\n"
                 "sleep 0.2; xdotool mouseup 1; sleep 0.5\n"
                 "geom $wid; say maximised-dragged $X $Y $W $H\n";
    }
    open("N29", "file-maximised");
    drive << "xdotool mousemove $((X + " << exitItem.x() << ")) $((Y + " << exitItem.y() << ")) click 1\n"
             "wait $pid; say rc $?\n"
             "kill $wm 2>/dev/null\n";
    folder.WriteBytes("drive.sh", drive.str());
    const int rc = std::system(XvfbCommand(dir, "drive.sh").c_str());
    const std::string out = folder.Read("out.txt");
    ASSERT_EQ(rc, 0) << out << folder.Read("xvfb.log");
    std::map<std::string, std::string> r = Results(out);
    auto expectUnder = [&](const std::string& key, const QRect& t) {
        std::istringstream in(r[key]);
        int x = -1000, y = -1000;
        in >> x >> y;
        EXPECT_LE(std::abs(x - t.left()), 4) << key << ": " << out;
        EXPECT_LE(std::abs(y - (t.bottom() + 1)), 4) << key << ": " << out;
    };
    expectUnder("file", title["N29"]);
    expectUnder("help", title["N32"]);
    expectUnder("file-after-drag", title["N29"]);
    expectUnder("file-maximised", title["N29"]);
    EXPECT_EQ(r["dragged"], "30 15") << out;
    EXPECT_EQ(r["maximised"], "0 0 1280 1024") << out;
    EXPECT_EQ(r["maximised-dragged"], r["maximised"]) << out;
    EXPECT_EQ(r["rc"], "0") << out << folder.Read("xvfb.log");
    SaveGrab(dir, "filemenu");
}

#endif

} // namespace
