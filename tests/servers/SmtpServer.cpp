/*
 * Runs a Python SMTP server as a child and reads back what it recorded. The constructor makes a
 * temporary folder with an empty record file and starts the child on a free port. Events() parses
 * the whole record at each call, and Envelopes() and Count() build on it, so each result shows the
 * record as it stands at that moment.
 */
#include "tests/servers/SmtpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsrv {

namespace {

std::string Unhex(const std::string& h)
{
    std::string out;
    out.reserve(h.size() / 2);
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Empty parts are kept and the result is never empty: "a,,b" gives three parts and an empty string
// gives one empty part. Events() relies on this when it takes the first field.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            break;
        start = p + 1;
    }
    return parts;
}

} // namespace

int FreeLocalPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port. The socket is closed again before the return, so the
    // number is not reserved for the caller.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot find a free port");
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

SmtpServer::SmtpServer(Auth auth, std::string user, std::string password)
{
    char tmpl[] = "/tmp/qr-smtp-XXXXXX";
    if (!::mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    record_ = dir_ + "/record.txt";
    std::ofstream(record_).close();
    const std::string script = std::string(QR_TEST_SERVERS) + "/smtp_server.py";
    const std::string log = dir_ + "/server.log";
    const char* mode = auth == Auth::None ? "none" : auth == Auth::Login ? "login" : "plain";

    // A few attempts: the free port may be taken between the check and the
    // server's bind.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt takes a new port; a false from Start() means that child is already gone.
        port_ = FreeLocalPort();
        std::string ready;
        if (child_.Start({script, std::to_string(port_), record_, mode, user, password}, log, ready))
            return;
    }
    // The child's log is opened for appending, so this text covers all the failed attempts.
    const std::string why = ReadLogFile(log);
    throw std::runtime_error("aiosmtpd did not start: " + why);
}

SmtpServer::~SmtpServer()
{
    // The child must end before its record and log are deleted. The error code keeps a failed
    // removal from throwing out of the destructor.
    child_.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::vector<SmtpEvent> SmtpServer::Events() const
{
    std::vector<SmtpEvent> events;
    std::ifstream f(record_);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty())
            continue;
        auto fields = Split(line, '\t');
        SmtpEvent e;
        // The kind comes first and the rest are its fields, each in hex, so a message with tabs or
        // line ends still fits on one line.
        e.kind = Unhex(fields[0]);
        for (std::size_t i = 1; i < fields.size(); ++i)
            e.fields.push_back(Unhex(fields[i]));
        events.push_back(std::move(e));
    }
    return events;
}

std::vector<SmtpEnvelope> SmtpServer::Envelopes() const
{
    std::vector<SmtpEnvelope> out;
    for (const auto& e : Events()) {
        // A DATA event needs sender, recipients and content, in that order; events with fewer
        // fields are passed over.
        if (e.kind != "DATA" || e.fields.size() < 3)
            continue;
        SmtpEnvelope env;
        env.mailFrom = e.fields[0];
        // Splitting an empty text would give one empty recipient, so the list is left empty
        // instead.
        if (!e.fields[1].empty())
            env.rcptTos = Split(e.fields[1], ',');
        env.content = e.fields[2];
        out.push_back(std::move(env));
    }
    return out;
}

int SmtpServer::Count(const std::string& kind) const
{
    int n = 0;
    // The comparison adds 1 or 0; letter case matters.
    for (const auto& e : Events())
        n += e.kind == kind;
    return n;
}

} // namespace testsrv
