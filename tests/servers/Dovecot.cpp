/*
 * Runs a private Dovecot POP3 server for tests, with its configuration, passwords and mail in one
 * temporary folder. The constructor builds the folder and calls Start, which writes a
 * configuration for a free port, forks the server and polls until its own greeting answers. Users
 * and messages are then added as plain files that the running server picks up, and Messages reads
 * the stored mail back from the same folders. The folder path, the port and the child's process id
 * are the shared state; the destructor stops the child before it removes the folder.
 */
#include "tests/servers/Dovecot.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsrv {

namespace {

// Fixed install paths; Available requires both programs to be executable before a server is
// started.
const char* kDovecot = "/usr/sbin/dovecot";
const char* kDoveadm = "/usr/bin/doveadm";

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string and no error. Log can therefore be called
// before there is a log, and callers that must tell the two apart have to check first.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// True when the server on the port greets with greeting: with many test
// programs starting servers at once, two may have picked the same free port,
// and only the greeting tells ours from the one that bound it first.
bool PortAnswers(int port, const std::string& greeting)
{
    // Failures simply give false, because Start calls this again and again until the server is up.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok) {
        // Wait for the greeting so that the login process is really up.
        char b[256];
        // Limits the wait to 5 seconds, so a foreign listener that accepts but stays silent cannot
        // hang the poll.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ssize_t n = ::read(fd, b, sizeof b);
        // A timeout, a closed connection and a read error all give n <= 0 and count as no answer.
        ok = n > 0 && std::string(b, static_cast<std::size_t>(n)).find(greeting) != std::string::npos;
    }
    ::close(fd);
    return ok;
}

// Drops a CR only when an LF follows, so "a\r\nb\rc" becomes "a\nb\rc" and a lone CR stays in the
// message.
std::string ToLf(const std::string& message)
{
    std::string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
            continue;
        out.push_back(message[i]);
    }
    return out;
}

} // namespace

// Binding to port 0 lets the system choose a free port, and getsockname reads which one it was.
// The socket is closed before returning, so another process may take the port first; Start copes
// with that by trying again.
int FreeLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("no free port");
    }
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The reason is written only when the answer is false, and why may be null for callers that need
// just the answer.
bool DovecotServer::Available(std::string* why)
{
    auto no = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (::access(kDovecot, X_OK) != 0 || ::access(kDoveadm, X_OK) != 0)
        return no("dovecot is not installed (apt-get install dovecot-pop3d)");
    // Root is needed to hand the mail folders to another user and to let Dovecot switch to its own
    // users.
    if (::geteuid() != 0)
        return no("the private Dovecot needs root");
    if (!::getpwnam("dovenull") || !::getpwnam("dovecot"))
        return no("the users dovenull and dovecot are missing");
    return true;
}

DovecotServer::DovecotServer()
{
    std::string why;
    if (!Available(&why))
        throw std::runtime_error(why);
    // getpwnam returns storage that later calls may overwrite, so the two ids are copied at once.
    // Available has already made sure that the user exists.
    const passwd* pw = ::getpwnam("dovenull");
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/qr-dovecot-XXXXXX";
    if (!::mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    // The login and mail processes run as other users and must reach in.
    ::chmod(dir_.c_str(), 0755);
    fs::create_directories(dir_ + "/mail");
    fs::create_directories(dir_ + "/run");
    fs::create_directories(dir_ + "/state");
    // Mail is read and changed under the dovenull account named in the userdb section, so that
    // account must own the folder.
    if (::chown((dir_ + "/mail").c_str(), uid_, gid_) != 0)
        throw std::runtime_error("chown of the mail folder failed");
    fs::create_directories(dir_ + "/users");
    ::chmod((dir_ + "/users").c_str(), 0755);
    Start();
}

DovecotServer::~DovecotServer()
{
    // An exception must not leave a destructor, so failures in stopping are swallowed, and the
    // error_code form of remove_all below does not throw for file errors.
    try {
        Stop();
    } catch (...) {
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// Contains the unique name of the temporary folder: "/tmp/qr-dovecot-ab12CD" gives "qr-dovecot
// qr-dovecot-ab12CD ready". That is how PortAnswers tells this server from others.
std::string DovecotServer::Greeting() const
{
    return "qr-dovecot " + fs::path(dir_).filename().string() + " ready";
}

void DovecotServer::Start()
{
    // Each of the 5 attempts takes a new port and rewrites the configuration, because the port is
    // part of it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        const std::string& d = dir_;
        std::ostringstream c;
        c << "protocols = pop3\n"
          << "listen = 127.0.0.1\n"
          << "base_dir = " << d << "/run\n"
          << "state_dir = " << d << "/state\n"
          << "instance_name = qr-" << port_ << "\n"
          << "login_greeting = " << Greeting() << "\n"
          << "log_path = " << d << "/dovecot.log\n"
          << "ssl = no\n"
          << "disable_plaintext_auth = no\n"
          << "auth_mechanisms = plain login\n"
          << "auth_failure_delay = 0\n"
          << "mail_location = maildir:" << d << "/mail/%u/Maildir\n"
          << "first_valid_uid = 0\n"
          << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << d << "/users/%u\n}\n"
          << "userdb {\n  driver = static\n  args = uid=dovenull gid=dovenull home=" << d << "/mail/%u\n}\n"
          << "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = " << port_
          << "\n  }\n  chroot =\n}\n"
          << "service anvil {\n  chroot =\n}\n"
          << "default_internal_user = dovecot\n"
          << "default_login_user = dovenull\n";
        WriteFile(dir_ + "/dovecot.conf", c.str());
        // In the foreground, as a child that ends with this process: a test
        // that crashes or is killed leaves no server behind.
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The server's standard streams go to /dev/null to keep its output out of the test's;
            // its messages are written to dovecot.log.
            int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            // With -F the server stays in the foreground, so pid_ is the master process itself.
            // The _exit is reached only if the program could not be run, and the parent then sees
            // the child end.
            const std::string conf = dir_ + "/dovecot.conf";
            ::execl(kDovecot, kDovecot, "-F", "-c", conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // 400 rounds with a pause of 25 ms give the server at least 10 seconds to come up.
        for (int i = 0; i < 400; ++i) {
            if (PortAnswers(port_, Greeting()))
                return;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // Marks the child as already collected, so the Stop after the loop does nothing
                // and sends no signal to a reused process id.
                pid_ = -1;   // it gave up (the port was taken): try another
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // Reached with a live child when it ran but never gave the expected greeting; it must be
        // gone before the next attempt uses the same folder.
        Stop();
    }
    throw std::runtime_error("Dovecot did not start; log:\n" + Log());
}

void DovecotServer::Stop()
{
    // Makes a second call, or a call after a failed start, harmless.
    if (pid_ <= 0)
        return;
    // The master stops its children and leaves; wait for that so the folder
    // can be removed.
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waits up to about 5 seconds (200 times 25 ms) before the child is killed outright. Both ways
    // end in waitpid, so no zombie is left.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

// Must agree with mail_location in the configuration, or the server and the tests would look in
// different folders.
std::string DovecotServer::MaildirOf(const std::string& user) const
{
    return dir_ + "/mail/" + user + "/Maildir";
}

void DovecotServer::EnsureMaildir(const std::string& user)
{
    const std::string home = dir_ + "/mail/" + user;
    // The levels are listed one by one because new folders belong to root and each needs its own
    // chown. Folders that already exist are no error, so this can run again for every message.
    for (const std::string& p : {home, home + "/Maildir", home + "/Maildir/cur", home + "/Maildir/new",
                                 home + "/Maildir/tmp"}) {
        fs::create_directories(p);
        if (::chown(p.c_str(), uid_, gid_) != 0)
            throw std::runtime_error("chown failed: " + p);
    }
}

void DovecotServer::AddUser(const std::string& user, const std::string& password)
{
    // The name becomes both a file name and the first field of a line: "/" would point elsewhere,
    // ":" would end the field and a line break would start another entry.
    if (user.empty() || user.find_first_of(":/\n%") != std::string::npos || password.find('\n') != std::string::npos)
        throw std::invalid_argument("user name or password not usable in the password file");
    // One password file per user: Dovecot checks a known file for changes at
    // most once a second, but opens a file it has not seen at once.
    const std::string path = dir_ + "/users/" + user;
    // Written under another name and then renamed, so the server never reads a half-written
    // password file.
    WriteFile(path + ".new", user + ":{PLAIN}" + password + "\n");
    ::chmod((path + ".new").c_str(), 0644);
    fs::rename(path + ".new", path);
    EnsureMaildir(user);
}

void DovecotServer::AddMessage(const std::string& user, const std::string& message)
{
    EnsureMaildir(user);
    // Dovecot orders new mail by file name: a fixed stem and a zero-padded
    // counter keep the delivery order.
    char name[64];
    // The counter goes up first, so the first message is "1700000000.M00000001P1.qr". It is shared
    // by all users; gaps within one mailbox do not disturb the order.
    std::snprintf(name, sizeof name, "1700000000.M%08luP1.qr", ++seq_);
    const std::string tmp = MaildirOf(user) + "/tmp/" + name;
    const std::string dst = MaildirOf(user) + "/new/" + name;
    // The file is finished and given its owner in tmp, and the rename then makes it appear in new
    // in one step. The server cannot meet a partial message or one it may not read.
    WriteFile(tmp, ToLf(message));
    if (::chown(tmp.c_str(), uid_, gid_) != 0)
        throw std::runtime_error("chown failed: " + tmp);
    fs::rename(tmp, dst);
}

void DovecotServer::AddMessageFile(const std::string& user, const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // Checked here because ReadFile would turn a missing fixture into an empty message.
    if (!f)
        throw std::runtime_error("cannot read fixture " + path);
    AddMessage(user, ReadFile(path));
}

std::vector<std::string> DovecotServer::Messages(const std::string& user) const
{
    std::vector<std::pair<std::string, std::string>> found;
    for (const char* sub : {"/new", "/cur"}) {
        std::error_code ec;
        // With the error code a missing folder counts as empty, so a user without mail gives an
        // empty list.
        for (const auto& e : fs::directory_iterator(MaildirOf(user) + sub, ec)) {
            std::string name = e.path().filename().string();
            // Dovecot adds flags after a colon when it moves a message to cur, as in "name:2,S".
            // Cutting them off makes the sort key the delivery name, so messages from new and cur
            // come back in the order they were added.
            found.emplace_back(name.substr(0, name.find(':')), e.path().string());
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (const auto& f : found)
        out.push_back(ReadFile(f.second));
    return out;
}

std::string DovecotServer::Log() const
{
    return ReadFile(dir_ + "/dovecot.log");
}

} // namespace testsrv
