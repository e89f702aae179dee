// Check-run throughput: one Dovecot, three accounts of 2000 generated
// messages each, a summary check with all six rule lists filled (100 rules
// each), run headless. Beside it, in the same process, the floor: the same
// POP3 commands (LIST n and TOP n 0 per message, three connections at once)
// from a minimal client that reads the replies and parses nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMail.h"
#include "engine/MailListModel.h"
#include "engine/MailPlan.h"
#include "engine/MainWindowPort.h"
#include "engine/SettingsFile.h"
#include "engine/RunController.h"
#include "platform/IniFile.h"
#include "platform/MainThread.h"
#include "tests/servers/Dovecot.h"

namespace {

constexpr int kAccounts = 3;
constexpr int kMessages = 2000;
constexpr int kRules = 100;
// The machine is shared and both figures are round-trip bound: the check run
// and the floor take turns, each going first in every other round, and the
// best of each counts.
constexpr int kRounds = 7;

using benchmail::QuietPort;

// Reads until the buffer ends with the terminator.
bool ReadUntil(int fd, std::string& buf, const char* end)
{
    std::size_t len = std::strlen(end);
    char chunk[65536];
    while (buf.size() < len || buf.compare(buf.size() - len, len, end) != 0) {
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        buf.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

void FloorClient(int port, const std::string& user)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        std::abort();
    std::string buf;
    auto cmd = [&](const std::string& c, const char* end) {
        std::string line = c + "\r\n";
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        buf.clear();
        ReadUntil(fd, buf, end);
    };
    buf.clear();
    ReadUntil(fd, buf, "\r\n");
    cmd("USER " + user, "\r\n");
    cmd("PASS pw", "\r\n");
    cmd("STAT", "\r\n");
    cmd("LIST", "\r\n.\r\n");
    for (int n = 1; n <= kMessages; ++n) {
        cmd("LIST " + std::to_string(n), "\r\n");
        cmd("TOP " + std::to_string(n) + " 0", "\r\n.\r\n");
    }
    cmd("QUIT", "\r\n");
    ::close(fd);
}

double FloorSeconds(int port)
{
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> t;
    for (int i = 0; i < kAccounts; ++i)
        t.emplace_back(FloorClient, port, "bench" + std::to_string(i));
    for (auto& x : t)
        x.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The resident-set high-water mark in MB, since the last ResetPeakMemory
// where the system allows one.
double PeakMemoryMB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(4096, '\n');
    }
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

// User plus system time of this process (the check run's threads, not
// Dovecot's), in seconds.
double CpuSeconds()
{
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string why;
    if (!testsrv::DovecotServer::Available(&why)) {
        std::printf("check-run benchmark skipped: %s\n", why.c_str());
        return 0;
    }
    testsrv::DovecotServer server;
    std::mt19937 rng(20240305);
    for (int i = 0; i < kAccounts; ++i) {
        std::string user = "bench" + std::to_string(i);
        server.AddUser(user, "pw");
        for (int n = 1; n <= kMessages; ++n)
            server.AddMessage(user, benchmail::Message(rng, user, n));
    }

    std::string appDir = (std::filesystem::temp_directory_path() / "qr-bench-check-run").string() + "/";
    std::filesystem::remove_all(appDir);
    std::filesystem::create_directories(appDir + "tmp/deleted");
    ::setenv("QUILLRANE_KEYFILE", (appDir + "secret.key").c_str(), 1);
    benchmail::WriteSettings(appDir, kAccounts, kRules);

    const int port = server.Port();
    std::printf("mailboxes filled; warming up\n");
    std::printf("warm-up floor: %.3f s\n", FloorSeconds(port));   // builds Dovecot's indexes

    double run = 0, floor = 0, peak = 0, cpu = 0;
    // The first round is the user's first check of a freshly started
    // program: tmp holds no per-message file yet, and every one is created.
    double firstRun = 0, firstFloor = 0;
    std::size_t examined = 0;
    for (int round = 1; round <= kRounds; ++round) {
        auto mainThread = std::make_shared<plat::PumpedMainThread>();
        QuietPort window;
        MailListModel rows;
        TMailPlan plan;
        TRunEnvironment env;
        env.appDir = appDir;
        env.pop3Port = [port](const std::string&) { return port; };
        TRunController controller(mainThread, window, rows, plan, env);

        double f = round % 2 == 0 ? FloorSeconds(port) : 0;
        if (round == 1)
            ResetPeakMemory();
        auto t0 = std::chrono::steady_clock::now();
        double c0 = CpuSeconds();
        controller.StartSummaryCheck();
        mainThread->PumpUntil([&] { return !controller.Busy(); }, 600000);
        double r = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double c = CpuSeconds() - c0;
        // The first round's peak is the run's: later rounds start from
        // what the allocator kept of the rounds before.
        if (round == 1)
            peak = PeakMemoryMB();
        if (round % 2 != 0)
            f = FloorSeconds(port);
        std::printf("round %d: check run %.3f s (CPU %.3f s), floor %.3f s\n", round, r, c, f);
        if (round == 1) {
            firstRun = r;
            firstFloor = f;
        }
        cpu = round == 1 ? c : std::min(cpu, c);
        if (round == 1 || r < run)
            run = r;
        if (round == 1 || f < floor)
            floor = f;
        examined = round == 1 ? rows.RowCount() : std::min(examined, rows.RowCount());
    }
    const int total = kAccounts * kMessages;
    std::printf("messages examined: %zu of %d\n", examined, total);
    std::printf("check run (best of %d): %.3f s, %.0f messages/s, peak memory %.1f MB (first round)\n", kRounds,
                run, total / run, peak);
    std::printf("check run CPU time (least of %d): %.3f s, %.0f us per message\n", kRounds, cpu, cpu / total * 1e6);
    std::printf("floor (LIST n + TOP n 0, 3 connections, best of %d): %.3f s\n", kRounds, floor);
    std::printf("first-round check-run/floor: %.2f (%.3f s / %.3f s)\n", firstRun / firstFloor, firstRun, firstFloor);
    std::printf("check-run/floor: %.2f\n", run / floor);
    std::filesystem::remove_all(appDir);
    return 0;
}
