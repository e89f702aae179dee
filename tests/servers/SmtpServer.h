#pragma once
// Starts a real SMTP server (aiosmtpd under /usr/bin/python3) on 127.0.0.1
// and a free port for one test, and reads back what it received: the
// greeting names, RSET and AUTH commands and every accepted message with its
// envelope and content bytes (after the server removed the dot-stuffing).
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/servers/PythonChild.h"

namespace testsrv {

struct SmtpEvent {
    std::string kind;                 // "EHLO", "HELO", "RSET", "AUTH", "DATA"
    std::vector<std::string> fields;  // decoded fields after the kind
};

struct SmtpEnvelope {
    std::string mailFrom;
    std::vector<std::string> rcptTos;  // in the order the client sent them
    std::string content;               // the message bytes as received
};

// A recipient the server refuses, as a mailbox it does not have (550).
inline constexpr const char* kRefusedRecipient = "nobody@example.com";

class SmtpServer {
public:
    enum class Auth {
        None,       // no AUTH in the EHLO reply
        Login,      // "AUTH LOGIN PLAIN"
        PlainOnly,  // "AUTH PLAIN"
    };
    explicit SmtpServer(Auth auth = Auth::None, std::string user = "user", std::string password = "secret");
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int Port() const { return port_; }
    // Re-reads the record file; events appear before the server's reply to
    // the command that caused them is sent.
    std::vector<SmtpEvent> Events() const;
    std::vector<SmtpEnvelope> Envelopes() const;
    int Count(const std::string& kind) const;

private:
    int port_ = 0;
    std::string dir_;
    PythonChild child_;
    std::string record_;
};

// A port on 127.0.0.1 that was free a moment ago.
int FreeLocalPort();

} // namespace testsrv
