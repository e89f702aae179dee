#pragma once
// Script pieces for a scripted fake POP3 server that plays one mailbox.
#include <string>

#include "tests/servers/FakeServer.h"

namespace runtest {

// Greeting, login and the mailbox summary of count messages of 100 bytes.
inline void Login(testsrv::FakeServer& s, const std::string& user, int count)
{
    s.SendLine("+OK ready")
        .Expect("USER " + user).SendLine("+OK")
        .Expect("PASS pw").SendLine("+OK")
        .Expect("STAT").SendLine("+OK " + std::to_string(count) + " " + std::to_string(count * 100));
    if (count < 1)
        return;
    s.Expect("LIST").SendLine("+OK");
    for (int i = 1; i <= count; ++i)
        s.SendLine(std::to_string(i) + " 100");
    s.SendLine(".");
}

// A header block as the server sends it, end line included.
inline std::string Header(const std::string& from, const std::string& id, const std::string& subject = "s")
{
    return "From: " + from + "\r\nTo: u@h\r\nSubject: " + subject + "\r\nMessage-ID: " + id + "\r\n\r\n.\r\n";
}

} // namespace runtest
