// The POP3 dialogue of a check over a real loopback connection, with the
// server's replies cut into pieces that arrive apart: greeting, USER/PASS,
// STAT and LIST, the sizes asked ahead, TOP or RETR, DELE, RSET and QUIT.
// The client must raise or return, never crash or hang; every command it
// sends is one line of the dialogue; nothing follows QUIT; and a session
// counts as committed only when the server was asked to QUIT.
//
// Input: one byte of options, then the server's replies in order (the
// greeting first), each ended by a NUL; a byte 0x01 inside a reply cuts it
// there into two pieces. The server answers each command line with the next
// reply and closes the connection when the replies run out.
#include <arpa/inet.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/Pop3Session.h"
#include "fuzz/FuzzKit.h"
#include "protocol/IdMessage.h"
#include "protocol/IdPOP3.h"

namespace {

constexpr int kMaxMessages = 3;

// The listening socket on 127.0.0.1, made once per process.
int Listener(int& port)
{
    static int fd = -1;
    static int boundPort = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        Check(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        boundPort = ntohs(a.sin_port);
    }
    port = boundPort;
    return fd;
}

// Whether the thread sleeps in the kernel (in the client: waiting for
// bytes that will not come).
bool Sleeping(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    char buf[512];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const std::string stat(buf);
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

struct Dialogue {
    std::vector<std::vector<std::string>> replies;   // each a list of pieces
    std::vector<std::string> commands;               // as received, line end included
    std::string tail;                                // bytes after the last full line
};

void SendAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void SendReply(int fd, const std::vector<std::string>& pieces)
{
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            ::usleep(200);   // the piece before is read on its own
        SendAll(fd, pieces[i]);
    }
}

// The server's side: the greeting, then one reply per command line. A
// client that sleeps with no command on its way waits for the rest of a
// reply that the script does not hold: the connection closes then, as it
// does when the replies run out.
void Serve(int listener, pid_t client, Dialogue& d)
{
    // A client that never connected leaves nothing to serve.
    pollfd l{listener, POLLIN, 0};
    if (::poll(&l, 1, 5000) <= 0)
        return;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::size_t next = 0;
    std::string pending;
    bool open = next < d.replies.size();
    if (open)
        SendReply(fd, d.replies[next++]);
    int idle = 0;
    while (open) {
        std::size_t lf = pending.find('\n');
        if (lf != std::string::npos) {
            d.commands.push_back(pending.substr(0, lf + 1));
            pending.erase(0, lf + 1);
            idle = 0;
            if (next >= d.replies.size())
                break;
            SendReply(fd, d.replies[next++]);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 2);
        if (r > 0) {
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            pending.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (r < 0)
            break;
        if (Sleeping(client) && ++idle >= 3)
            break;
    }
    // What the client still sends before it sees the close counts too.
    ::shutdown(fd, SHUT_WR);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        pending.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos; pending.erase(0, lf + 1))
        d.commands.push_back(pending.substr(0, lf + 1));
    d.tail = pending;
    ::close(fd);
}

bool IsNumber(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A command line of the dialogue: its text, CR LF, nothing else.
bool WellFormed(const std::string& line)
{
    if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0)
        return false;
    const std::string c = line.substr(0, line.size() - 2);
    if (c == "USER alice" || c == "PASS secret1" || c == "STAT" || c == "LIST" || c == "RSET" || c == "QUIT")
        return true;
    for (const char* verb : {"LIST ", "RETR ", "DELE ", "TOP "}) {
        const std::string v = verb;
        if (c.compare(0, v.size(), v) != 0)
            continue;
        std::string arg = c.substr(v.size());
        if (v == "TOP ") {
            if (arg.size() < 2 || arg.compare(arg.size() - 2, 2, " 0") != 0)
                return false;
            arg.resize(arg.size() - 2);
        }
        return IsNumber(arg) && std::stoi(arg) >= 1 && std::stoi(arg) <= kMaxMessages;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned options = data[0];
    Dialogue d;
    std::vector<std::string> reply(1);
    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0') {
            d.replies.push_back(std::move(reply));
            reply.assign(1, std::string());
        } else if (c == '\x01') {
            reply.emplace_back();
        } else {
            reply.back() += c;
        }
    }
    if (reply.size() > 1 || !reply.back().empty())
        d.replies.push_back(std::move(reply));

    int port = 0;
    const int listener = Listener(port);
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::thread server([&] { Serve(listener, self, d); });

    const bool headerOnly = options & 1;
    const bool deleteAll = options & 2;
    const bool undo = options & 4;
    bool committed = false;
    {
        TIdPOP3 client;
        client.Host = "127.0.0.1";
        client.Port = port;
        client.Username = "alice";
        client.Password = "secret1";
        client.ReadTimeout = 5000;
        TIdMessage message;
        try {
            client.OpenConnection(-1);
            int count = client.CountMessages();
            if (count > 0 && (options & 8))
                (void)client.MailboxOctets();
            if (count > kMaxMessages)
                count = kMaxMessages;
            for (int n = 1; n <= count && client.IsConnected(); ++n) {
                try {
                    const int octets = client.MessageOctets(n);
                    BoundMessageRead(client, octets, headerOnly);
                    const int next = n < count ? n + 1 : 0;
                    message.ClearMessage();
                    if (headerOnly)
                        client.DownloadHeader(n, message, next);
                    else
                        client.DownloadMessage(n, message);
                    client.MaxReplyTime = 0;
                    if (next > 0 && client.IsConnected())
                        client.ListAhead(next);
                    if (deleteAll)
                        client.MarkDeleted(n);
                } catch (const std::exception&) {
                    client.MaxReplyTime = 0;
                }
            }
            if (undo && client.IsConnected())
                client.UndoDeletes();
        } catch (const std::exception&) {
        }
        committed = EndPop3Session(client);
        message.ClearMessage();
    }
    server.join();

    bool quit = false;
    for (const std::string& line : d.commands) {
        Check(!quit);   // nothing after QUIT
        Check(WellFormed(line));
        quit = line == "QUIT\r\n";
    }
    Check(d.tail.empty());
    if (committed)
        Check(quit);
    return 0;
}
