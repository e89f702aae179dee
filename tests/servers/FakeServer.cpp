/*
 * Plays a scripted list of steps to one TCP client on a background thread and keeps the bytes the
 * client sends. The step calls append to steps_ without a lock and Play() walks that vector, so
 * the whole script must be in place before Start(). Start() binds and listens on the calling
 * thread, so the port is known and a client can connect as soon as it returns. Received() and
 * Mismatches() first wait for the thread to end, so they give the final state.
 */
#include "tests/servers/FakeServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsrv {

namespace {

const int kWaitMs = 5000;   // longest wait for a client that stays silent

void WriteAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        // One send may take only part of the bytes, so the loop moves p on by what was taken.
        // MSG_NOSIGNAL makes a vanished client an error return; without it SIGPIPE would end the
        // test program.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) {
            if (w < 0 && errno == EINTR)
                continue;
            return;   // the client went away; the script goes on quietly
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

} // namespace

FakeServer::FakeServer() = default;

FakeServer::~FakeServer()
{
    // The thread uses listenFd_ and the other members, so it must end before the socket is closed
    // and they are destroyed. With no client connected this can wait out the 20 s in Play().
    Join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

FakeServer& FakeServer::Send(const std::string& bytes)
{
    steps_.push_back({Step::Send, bytes});
    return *this;
}

FakeServer& FakeServer::SendLine(const std::string& line)
{
    return Send(line + "\r\n");
}

FakeServer& FakeServer::SendSlowly(const std::string& bytes)
{
    steps_.push_back({Step::SendSlowly, bytes});
    return *this;
}

FakeServer& FakeServer::Drip(const std::string& bytes, int everyMs)
{
    steps_.push_back({Step::Drip, bytes, everyMs});
    return *this;
}

FakeServer& FakeServer::Expect(const std::string& line)
{
    steps_.push_back({Step::Expect, line});
    return *this;
}

FakeServer& FakeServer::Stall(int ms)
{
    steps_.push_back({Step::Stall, "", ms});
    return *this;
}

FakeServer& FakeServer::Close()
{
    steps_.push_back({Step::Close, ""});
    return *this;
}

void FakeServer::Start()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0, so the system picks a free port, and getsockname() below reads it back
    // into a.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 4) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("fake server cannot listen");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Play(); });
}

bool FakeServer::ReadLine(int fd, std::string& line)
{
    // One recv may bring half a line or several. With "USER a\r\nPASS b\r\n" in pending_, this
    // call gives "USER a" and the next one finds "PASS b" without touching the socket.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::size_t lf = pending_.find('\n');
            if (lf != std::string::npos) {
                line = pending_.substr(0, lf);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                pending_.erase(0, lf + 1);
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        // The limit starts afresh with each wait, so it bounds silence and not the time for a
        // whole line. The mutex is not held here, as the lock above ended with its block.
        if (::poll(&p, 1, kWaitMs) <= 0)
            return false;
        char b[4096];
        ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0)
            return false;
        std::lock_guard<std::mutex> lock(mutex_);
        // received_ is the full transcript and is never shortened, while pending_ loses each line
        // as it is taken.
        received_.append(b, static_cast<std::size_t>(n));
        pending_.append(b, static_cast<std::size_t>(n));
    }
}

void FakeServer::Play()
{
    pollfd lp{listenFd_, POLLIN, 0};
    if (::poll(&lp, 1, 20000) <= 0)
        return;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0)
        return;
    bool open = true;
    for (const Step& s : steps_) {
        if (!open)
            break;
        switch (s.kind) {
        case Step::Send:
            WriteAll(fd, s.data.data(), s.data.size());
            break;
        case Step::SendSlowly:
            // Unlike Drip, this does not look whether the client has gone: WriteAll reports
            // nothing, so all bytes are tried.
            for (char c : s.data) {
                WriteAll(fd, &c, 1);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            break;
        case Step::Drip:
            for (char c : s.data) {
                // A client that closed makes the next send fail (or the
                // socket readable at its end): nobody is left to drip to.
                pollfd p{fd, POLLIN, 0};
                char b[4096];
                // A recv of 0 means the client closed its side. MSG_PEEK leaves any bytes in the
                // socket, so a later Expect still gets them.
                if (::poll(&p, 1, 0) > 0 && ::recv(fd, b, sizeof b, MSG_PEEK | MSG_DONTWAIT) == 0) {
                    open = false;
                    break;
                }
                if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
                    open = false;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
            }
            break;
        case Step::Expect: {
            std::string line;
            bool got = ReadLine(fd, line);
            // The comparison is without the line end. A mismatch is only noted and the script goes
            // on, so one run can report several.
            if (!got || line != s.data) {
                std::lock_guard<std::mutex> lock(mutex_);
                mismatches_.push_back("expected \"" + s.data + "\", got " + (got ? "\"" + line + "\"" : "nothing"));
            }
            break;
        }
        case Step::Stall:
            std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
            break;
        case Step::Close:
            open = false;
            break;
        }
    }
    if (open) {
        // Record whatever else the client sends until it closes.
        std::string line;
        while (ReadLine(fd, line)) {
        }
    } else {
        // Closing with unread input would send a reset; take it in first.
        ::shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        char b[4096];
        // Ends at the client's close or after 50 ms of silence. No Expect can follow, so the bytes
        // go to received_ alone.
        while (::poll(&p, 1, 50) > 0) {
            ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(b, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
}

void FakeServer::Join()
{
    // Not joinable before Start() or after an earlier join, so repeated calls do nothing.
    if (thread_.joinable())
        thread_.join();
}

std::string FakeServer::Received()
{
    // Joining must come before the lock: Play() takes the same mutex, and waiting for it with the
    // mutex held could block for ever.
    Join();
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::string> FakeServer::Mismatches()
{
    Join();
    std::lock_guard<std::mutex> lock(mutex_);
    return mismatches_;
}

} // namespace testsrv
