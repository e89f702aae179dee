#pragma once
// A scripted POP3/SMTP peer on 127.0.0.1 and a free port, for the faults a
// real server will not produce: odd greetings, replies cut short, stalls,
// closes in the middle of a message, over-long lines, garbage. It accepts one
// connection, plays its script and records every byte the client sent, so
// tests can assert the exact client transcript.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsrv {

class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Script steps, played in order once a client connects.
    FakeServer& Send(const std::string& bytes);         // bytes as they stand
    FakeServer& SendLine(const std::string& line);      // line + CR LF
    FakeServer& SendSlowly(const std::string& bytes);   // one byte per write
    // One byte every everyMs milliseconds; gives up, and ends the script,
    // as soon as the client has gone.
    FakeServer& Drip(const std::string& bytes, int everyMs);
    FakeServer& Expect(const std::string& line);        // wait for one client line
    FakeServer& Stall(int ms);                          // send nothing for a while
    FakeServer& Close();                                // close the connection

    // Starts listening and playing (in a thread of its own).
    void Start();
    int Port() const { return port_; }
    // Waits until the script has ended and the client has closed (at most a
    // few seconds), then gives every byte the client sent.
    std::string Received();
    // Lines that Expect did not get as scripted ("expected X, got Y").
    std::vector<std::string> Mismatches();

private:
    struct Step {
        enum Kind { Send, SendSlowly, Drip, Expect, Stall, Close } kind;
        std::string data;
        int ms = 0;
    };
    void Play();
    bool ReadLine(int fd, std::string& line);
    void Join();

    std::vector<Step> steps_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string received_;
    std::string pending_;   // received bytes not yet taken by Expect
    std::vector<std::string> mismatches_;
};

} // namespace testsrv
