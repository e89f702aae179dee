/*
 * Forks a Python process with pipes on its standard input and output and waits until it reports
 * that it is up. pid_ and stdinFd_ describe the running child and are -1 when there is none.
 * Stop() lets the child end by itself once its input closes, while Kill() ends it at once; both
 * wait for the process, so no zombie stays behind.
 */
#include "tests/servers/PythonChild.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsrv {

bool PythonChild::Start(const std::vector<std::string>& args, const std::string& logPath, std::string& ready)
{
    // Ends a child from an earlier Start(), whose pid and pipe would otherwise be overwritten and
    // lost.
    Stop();
    int in[2], out[2];
    // O_CLOEXEC keeps these ends out of other programs the test starts. A copy of in[1] held
    // elsewhere would keep the child's input open after Stop() closes ours. The dup2 copies at 0
    // and 1 do not inherit the flag.
    if (::pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    // Built before the fork, since a child forked from a threaded program should not allocate
    // memory before exec. The pointers lead into program and copies, which must therefore stay
    // unchanged.
    std::vector<char*> argv;
    std::string program = "python3";
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int errFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (errFd >= 0)
            ::dup2(errFd, 2);
        ::execv("/usr/bin/python3", argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    pid_ = pid;
    stdinFd_ = in[1];

    std::string seen;
    bool up = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The short poll lets the deadline be checked about every 200 ms while the child is silent.
    while (!up && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;   // the server ended (port taken, import failure)
        // The line may arrive in parts, so it counts only once its line feed is there. "READY
        // 8080" gives "8080".
        seen.append(buf, static_cast<std::size_t>(n));
        const auto at = seen.find("READY");
        const auto end = at == std::string::npos ? std::string::npos : seen.find('\n', at);
        if (end != std::string::npos) {
            ready = seen.substr(at + 5, end - at - 5);
            const auto first = ready.find_first_not_of(' ');
            ready = first == std::string::npos ? std::string() : ready.substr(first);
            up = true;
        }
    }
    ::close(out[0]);
    if (!up)
        Kill();
    return up;
}

void PythonChild::Stop()
{
    if (stdinFd_ >= 0)
        ::close(stdinFd_);
    stdinFd_ = -1;
    if (pid_ <= 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

void PythonChild::Kill()
{
    if (stdinFd_ >= 0)
        ::close(stdinFd_);
    stdinFd_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

std::string ReadLogFile(const std::string& path)
{
    std::string text;
    std::ifstream l(path);
    // Reads up to the first NUL byte, which for plain text is the whole file; a file that cannot
    // be opened gives an empty string.
    std::getline(l, text, '\0');
    return text;
}

} // namespace testsrv
