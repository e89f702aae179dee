#pragma once
// Starts a private Dovecot POP3 server on 127.0.0.1 and a free port for one
// test (or one test suite), in a temporary folder of its own, so that several
// test programs can each run their own at the same time. Users and messages
// can be added at any time; what is left in a mailbox can be read back.
// Needs root (the mail folders belong to dovenull). The server runs as a
// child that ends when the thread that started it ends, so create it on a
// thread that outlives it (the test's main thread).
#include <string>
#include <vector>

namespace testsrv {

class DovecotServer {
public:
    // Starts at once with no users.
    DovecotServer();
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    int Port() const { return port_; }
    const std::string& Folder() const { return dir_; }

    // Adds a user; its mailbox starts empty.
    void AddUser(const std::string& user, const std::string& password);
    // Delivers a message (bytes of an Internet message; CR LF or LF line
    // ends) into the user's mailbox, after every message delivered before.
    void AddMessage(const std::string& user, const std::string& message);
    // Delivers the file at path.
    void AddMessageFile(const std::string& user, const std::string& path);
    // The messages left in the user's mailbox, in delivery order, with LF
    // line ends as stored.
    std::vector<std::string> Messages(const std::string& user) const;
    // The server's log so far (for failure messages).
    std::string Log() const;

    // True when this machine can run the server (dovecot installed, root).
    static bool Available(std::string* why = nullptr);

private:
    void Start();
    void Stop();
    // The greeting that tells this server from another on the same port.
    std::string Greeting() const;
    std::string MaildirOf(const std::string& user) const;
    void EnsureMaildir(const std::string& user);

    std::string dir_;
    int port_ = 0;
    int pid_ = -1;
    unsigned uid_;
    unsigned gid_;
    unsigned long seq_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();

} // namespace testsrv
