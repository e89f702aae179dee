// What the window costs a check run, and how the mail list copes with a long
// list. First: one Dovecot, three accounts of 2000 generated messages, all
// six rule lists filled with 100 rules each; a summary check runs headless
// (the engine over a pumped main thread) and through the real main window
// (offscreen, started by a click on its toolbar button, with the list, tree,
// status bar and event log updated as the rows arrive), taking turns, and
// the main thread's CPU time of each is printed beside it. Then:
// a list of 20,000 rows in tmp/all.rec is loaded into the window's list
// (the root of the tree chosen), sorted once by the subject column and
// ticked all from the first header, each step timed to the list's repaint.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <time.h>

#include "bench/BenchMail.h"
#include "engine/MailListModel.h"
#include "engine/MailPlan.h"
#include "engine/MainWindowPort.h"
#include "engine/RecordFile.h"
#include "engine/RunController.h"
#include "engine/SettingsFile.h"
#include "platform/IniFile.h"
#include "platform/MainThread.h"
#include "tests/servers/Dovecot.h"
#include "ui/AccountTree.h"
#include "ui/MailListView.h"
#include "ui/ProgramEntry.h"
#include "ui/UiServices.h"
#include "ui/mailtabl.h"

namespace {

constexpr int kAccounts = 3;
constexpr int kMessages = 2000;
constexpr int kRules = 100;
// Odd rounds run the headless check first and even rounds the window check, so of the five rounds
// headless leads in 1, 3 and 5 and the window in 2 and 4.
constexpr int kRounds = 5;
constexpr int kListRows = 20000;
constexpr int kListRounds = 5;

// Boxes are printed, questions answered no, dialogs cancelled.
class BenchServices : public ui::UiServices {
public:
    // Printed to stderr, so that stdout carries only the benchmark's own lines.
    void MessageBox(QWidget*, const QString& text, const QString&) override { Print(text); }
    void Inform(QWidget*, const QString& text, const QString&) override { Print(text); }
    bool AskOkCancel(QWidget*, const QString&, const QString&) override { return false; }
    // The answer is delivered before this returns, so a caller's callback runs inside its own
    // call. The null result stands for a dialog that was never opened.
    QDialog* AskYesNoLater(QWidget*, const QString&, const QString&, std::function<void(bool)> answer) override
    {
        answer(false);
        return nullptr;
    }
    void ErrorBox(QWidget*, const QString& text) override { Print(text); }
    // 0 is QDialog::Rejected, the result a cancelled dialog gives.
    int RunModal(QDialog&) override { return 0; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override { return {}; }
    bool OpenUrl(const QUrl&) override { return false; }
    bool StartProgram(const QString&, const QStringList&, const QString&) override { return false; }
    bool TrayAvailable() override { return false; }
    QDateTime Now() override { return QDateTime::currentDateTime(); }

private:
    static void Print(const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

using benchmail::QuietPort;

// Lets the window lay itself out and draw.
void Settle()
{
    QElapsedTimer t;
    t.start();
    // Polls for at least 50 ms instead of stopping at the first empty queue, since layout and
    // paint events can post further ones.
    while (t.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// CPU time of the calling thread, in seconds.
double ThreadCpu()
{
    // The thread clock leaves out work done on other threads and time spent waiting, so it shows
    // what the main thread itself had to do. Two readings must come from the same thread for their
    // difference to mean anything.
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void WriteSettings(const std::string& appDir)
{
    benchmail::WriteSettings(appDir, kAccounts, kRules);
}

// Each check overwrites it, so a caller copies it out before starting the next one.
double g_mainCpu = 0;   // the main thread's CPU time in the last check

double HeadlessCheck(const std::string& appDir, int port, std::size_t& rowsOut)
{
    // Taken before the controller and its parts are built, so the CPU figure includes that setup;
    // the elapsed time starts only at the check itself.
    const double cpu0 = ThreadCpu();
    // This and the other parts are declared ahead of the controller, so they are destroyed after
    // it.
    auto mainThread = std::make_shared<plat::PumpedMainThread>();
    QuietPort window;
    MailListModel rows;
    TMailPlan plan;
    TRunEnvironment env;
    env.appDir = appDir;
    // Whatever host is asked for, the answer is the test server's port.
    env.pop3Port = [port](const std::string&) { return port; };
    TRunController controller(mainThread, window, rows, plan, env);
    const auto t0 = std::chrono::steady_clock::now();
    controller.StartSummaryCheck();
    mainThread->PumpUntil([&] { return !controller.Busy(); }, 600000);
    const double s = Seconds(t0);
    g_mainCpu = ThreadCpu() - cpu0;
    rowsOut = rows.RowCount();
    return s;
}

double WindowCheck(ui::TfrmReport& w, std::size_t& rowsOut)
{
    const double cpu0 = ThreadCpu();
    const auto t0 = std::chrono::steady_clock::now();
    // click() runs the connected slots before it returns, so the run has been asked for by the
    // time the loop first tests Busy().
    w.sbtnCheckHeader->click();
    while (w.Runs().Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // What the user sees is drawn too.
    QCoreApplication::processEvents();
    // repaint() draws at once, where update() would only queue a paint event; the drawing
    // therefore falls inside both figures taken below.
    w.repaint();
    const double s = Seconds(t0);
    g_mainCpu = ThreadCpu() - cpu0;
    rowsOut = w.Rows().RowCount();
    return s;
}

void CheckRuns()
{
    std::string why;
    // A missing server skips this half only: main goes on to the list and still returns 0.
    if (!testsrv::DovecotServer::Available(&why)) {
        std::printf("window check benchmark skipped: %s\n", why.c_str());
        return;
    }
    testsrv::DovecotServer server;
    // A fixed seed gives the same random sequence in every run, so figures from two runs can be
    // compared.
    std::mt19937 rng(20240305);
    for (int i = 0; i < kAccounts; ++i) {
        const std::string user = "bench" + std::to_string(i);
        server.AddUser(user, "pw");
        for (int n = 1; n <= kMessages; ++n)
            server.AddMessage(user, benchmail::Message(rng, user, n));
    }
    // The closing slash matters: paths below are made by plain concatenation, as in dir +
    // "tmp/deleted".
    const std::string headlessDir = (std::filesystem::temp_directory_path() / "qr-bench-headless").string() + "/";
    const std::string windowDir = (std::filesystem::temp_directory_path() / "qr-bench-window").string() + "/";
    for (const std::string& dir : {headlessDir, windowDir}) {
        // Clears what an interrupted earlier run may have left. The two ways of checking get a
        // directory each, so neither finds the other's files.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "tmp/deleted");
        WriteSettings(dir);
    }
    const int port = server.Port();

    ui::TfrmReport::Options options;
    options.appDir = windowDir;
    options.run.pop3Port = [port](const std::string&) { return port; };
    ui::TfrmReport window(options);
    window.FormCreate({});
    window.show();
    Settle();

    std::size_t rows = 0;
    // The first check of each kind is printed but kept out of the best figures, so one-time costs
    // don't count against either side.
    std::printf("mailboxes filled; warming up: headless %.3f s", HeadlessCheck(headlessDir, port, rows));
    std::printf(", window %.3f s\n", WindowCheck(window, rows));
    double headless = 0, inWindow = 0;
    for (int round = 1; round <= kRounds; ++round) {
        std::size_t hRows = 0, wRows = 0;
        double h = 0, w = 0, hCpu = 0, wCpu = 0;
        // Taking turns at going first keeps a drift in the machine or the server from always
        // favouring the same side.
        if (round % 2) {
            h = HeadlessCheck(headlessDir, port, hRows);
            hCpu = g_mainCpu;
            w = WindowCheck(window, wRows);
            wCpu = g_mainCpu;
        } else {
            w = WindowCheck(window, wRows);
            wCpu = g_mainCpu;
            h = HeadlessCheck(headlessDir, port, hRows);
            hCpu = g_mainCpu;
        }
        std::printf("round %d: headless %.3f s (%zu rows, main thread CPU %.3f s), window %.3f s (%zu rows, main "
                    "thread CPU %.3f s)\n",
                    round, h, hRows, hCpu, w, wRows, wCpu);
        // Round 1 sets the value, so the initial 0 never wins the minimum. The fastest round is
        // kept because interference from other work only adds time: 1.30, 1.21 and 1.25 s give
        // 1.21.
        headless = round == 1 ? h : std::min(headless, h);
        inWindow = round == 1 ? w : std::min(inWindow, w);
    }
    std::printf("headless check (best of %d): %.3f s\n", kRounds, headless);
    std::printf("window check (best of %d): %.3f s\n", kRounds, inWindow);
    // 1.10 would mean that the window adds a tenth to the headless time.
    std::printf("window-check/headless-check: %.2f\n", inWindow / headless);
    // Runs are stopped before the directories they work in are removed.
    window.Runs().Stop();
    std::filesystem::remove_all(headlessDir);
    std::filesystem::remove_all(windowDir);
}

void LongList()
{
    const std::string dir = (std::filesystem::temp_directory_path() / "qr-bench-list").string() + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "tmp/deleted");
    {
        // The inner block ends the ini object's life before the window is created on the same
        // directory.
        plat::IniFile ini(dir + "wendrake.ini");
        settings::WriteAccounts(ini, {{"bench", "127.0.0.1", "pw", ""}});
    }
    ui::TfrmReport::Options options;
    options.appDir = dir;
    ui::TfrmReport window(options);
    window.FormCreate({});   // cleans tmp: the list is written afterwards
    window.show();
    Settle();

    std::mt19937 rng(7);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(kListRows) * kMailListRecordSize);
    for (int i = 0; i < kListRows; ++i) {
        MailListRecord r;
        // The verdicts cycle by row: 0 is "Yes", 1 "friend", 2 empty, 3 "Yes" again, which makes
        // 6667, 6667 and 6666 rows.
        r.Verdict = i % 3 == 0 ? "Yes" : i % 3 == 1 ? "friend" : "";
        r.FromText = "\"Sender " + std::to_string(rng() % 500) + "\" <sender@example.org>";
        r.SubjectText = benchmail::Word(rng) + " " + benchmail::Word(rng) + " " + std::to_string(rng() % 100000);
        // Built from the name and host of the account written above.
        r.Mailbox = "bench[127.0.0.1]";
        r.SeqNo = std::to_string(i + 1);
        r.MessageKey = "<" + std::to_string(rng()) + "@mail.example.org>";
        r.SizeText = std::to_string(1000 + rng() % 90000);
        r.DateText = "2024-3-5 10:20:30";
        r.CharSetText = "us-ascii";
        r.ContentTypeText = "text/plain";
        r.PriorityDigit = "3";
        bytes += EncodeMailListRecord(r);
    }
    const std::string list = dir + "tmp/all.rec";
    std::FILE* f = std::fopen(list.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the buffered bytes, so the whole list is on disk before the first load reads
    // it.
    std::fclose(f);

    ui::TMailListView& view = *window.lvMailList;
    // Times a step together with the redraw it causes, in milliseconds: 12,500,000 ns gives 12.5.
    // The viewport is repainted because an item view draws its rows there.
    auto timed = [&](auto&& step) {
        QElapsedTimer t;
        t.start();
        step();
        view.viewport()->repaint();
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    };
    double load = 0, sort = 0, tick = 0;
    for (int round = 1; round <= kListRounds; ++round) {
        // Loading again in each round puts the rows back in file order, so the sort never starts
        // from a list it has already sorted.
        const double l = timed([&] { window.TreeView1->TreeView1Change(window.TreeView1->Root()); });
        // A short load would make the timings look better than they are, so it is reported.
        if (window.Rows().RowCount() != static_cast<std::size_t>(kListRows))
            std::printf("loaded %zu rows of %d\n", window.Rows().RowCount(), kListRows);
        const double s = timed([&] { view.lvMailListColumnClick(7); });
        const double k = timed([&] { view.lvMailListColumnClick(0); });
        std::printf("round %d: load %.1f ms, sort by subject %.1f ms, tick all %.1f ms\n", round, l, s, k);
        load = round == 1 ? l : std::min(load, l);
        sort = round == 1 ? s : std::min(sort, s);
        tick = round == 1 ? k : std::min(tick, k);
    }
    std::printf("20000 rows (best of %d): load all.rec %.1f ms, sort by subject %.1f ms, tick all %.1f ms\n",
                kListRounds, load, sort, tick);
    std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering shows each finished line at once even when the output goes to a pipe or file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Set before QApplication is constructed, which is when Qt picks its platform; a value from
    // the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Each half creates and destroys its own window, and the first one going must not ask the
    // application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::InstallFontSubstitutes();
    BenchServices services;
    ui::SetServices(&services);
    // The key file is directed to a scratch directory before either half writes settings.
    const std::string keyDir = (std::filesystem::temp_directory_path() / "qr-bench-window-key").string();
    std::filesystem::create_directories(keyDir);
    ::setenv("QUILLRANE_KEYFILE", (keyDir + "/secret.key").c_str(), 1);
    // "list" or "check" runs one half only.
    const std::string only = argc > 1 ? argv[1] : "";
    // With no argument, or any other word, both halves run.
    if (only != "list")
        CheckRuns();
    if (only != "check")
        LongList();
    // services lives on main's stack, so the pointer to it is withdrawn before it goes.
    ui::SetServices(nullptr);
    std::filesystem::remove_all(keyDir);
    return 0;
}
