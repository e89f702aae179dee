#pragma once
// A Python test server run as a child process: its standard input stays open
// for as long as the server is to run (it ends when that closes), its
// standard error goes to a log file, and it says that it is up with a line
// starting "READY" on its standard output.
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsrv {

class PythonChild {
public:
    PythonChild() = default;
    ~PythonChild() { Stop(); }
    PythonChild(const PythonChild&) = delete;
    PythonChild& operator=(const PythonChild&) = delete;

    // Runs /usr/bin/python3 with args and waits up to 30 s for its READY
    // line; ready gets what follows "READY" on that line, blanks trimmed.
    // false when the child ended or stayed silent (it is then gone).
    bool Start(const std::vector<std::string>& args, const std::string& logPath, std::string& ready);
    // Closes the child's input and waits up to 10 s for it to end, then
    // kills it.
    void Stop();

private:
    void Kill();

    pid_t pid_ = -1;
    int stdinFd_ = -1;
};

// The whole of a log file, for a failure message.
std::string ReadLogFile(const std::string& path);

} // namespace testsrv
