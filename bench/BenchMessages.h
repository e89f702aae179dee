#pragma once
// What the reader benchmark and its GMime peer share, so that both read the
// same bytes and measure memory the same way: the folder of messages, the
// header block of a message, the two generated large messages, and the peak
// resident size of one reading over the baseline before it.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// Every plain file of the folder, in name order; false when it cannot be read.
inline bool LoadFolder(const char* folder, std::vector<std::string>& texts)
{
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file())
            files.push_back(e.path());
    if (ec) {
        std::fprintf(stderr, "cannot read folder %s: %s\n", folder, ec.message().c_str());
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        texts.push_back(s.str());
    }
    return true;
}

// The message up to and including its first empty line (all of it when it
// has none): what a server sends for TOP n 0, before the transfer's framing.
inline std::string HeaderBlockOf(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string::npos)
            break;
        std::size_t len = lf - pos;
        if (len == 0 || (len == 1 && text[pos] == '\r'))
            return text.substr(0, lf + 1);
        pos = lf + 1;
    }
    return text + "\r\n";
}

// Text lines of mixed ASCII and GBK Chinese, about `bytes` long, CR LF ends.
inline void AppendTextLines(std::string& out, std::size_t bytes)
{
    static const char* const kLines[] = {
        "The quarterly figures are attached; please check the totals before Friday.",
        "\xC4\xE3\xBA\xC3\xA3\xAC\xD5\xE2\xCA\xC7\xD2\xBB\xB7\xE2\xB2\xE2\xCA\xD4\xD3\xCA\xBC\xFE "
        "-- a line with some GBK text in it, as Chinese mail has.",
        "",
        ".a line that starts with a dot, stuffed on the wire",
        "Short line.",
    };
    const std::size_t target = out.size() + bytes;
    for (std::size_t i = 0; out.size() < target; ++i) {
        out += kLines[i % 5];
        out += "\r\n";
    }
}

// A 50 MB message whose body is plain text.
inline std::string PlainMessage()
{
    std::string m = "From: a@example.com\r\nTo: b@example.com\r\nSubject: plain\r\n"
                    "Date: Mon, 21 Dec 2026 10:00:00 +0800\r\n\r\n";
    AppendTextLines(m, 50u << 20);
    return m;
}

// A 50 MB multipart message: a short text part and an attachment of 45 MB
// of base64 lines.
inline std::string AttachmentMessage()
{
    std::string m = "From: a@example.com\r\nTo: b@example.com\r\nSubject: attachment\r\n"
                    "Date: Mon, 21 Dec 2026 10:00:00 +0800\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                    "--b1\r\nContent-Type: text/plain; charset=gb2312\r\n\r\n";
    AppendTextLines(m, (50u << 20) - (45u << 20) - 4096);
    m += "--b1\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n";
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t target = m.size() + (45u << 20);
    std::string line(76, 'A');
    for (std::size_t n = 0; m.size() < target; ++n) {
        for (std::size_t k = 0; k < line.size(); ++k)
            line[k] = kAlphabet[(n * 7 + k * 13) % 64];
        m += line;
        m += "\r\n";
    }
    m += "--b1--\r\n";
    return m;
}

// The kB of one field of /proc/self/status ("VmRSS:", "VmHWM:").
inline long StatusKb(const char* field)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n);
    return -1;
}

// Runs prepare and then read in a child process of its own, so that nothing
// the parent allocated or freed before counts, and returns the child's peak
// resident size during read over its resident size after prepare, in MB;
// negative when it cannot be measured. The child ends with _exit, which runs
// no destructor: finish, run after the measure, frees what read made that
// outlives the process (a message's attachment is a temporary file).
inline double PeakOverBaselineMb(const std::function<void()>& prepare, const std::function<void()>& read,
                                 const std::function<void()>& finish = {})
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::close(fds[0]);
        prepare();
        // Heap pages freed while preparing would be counted in the baseline
        // and then reused unseen: they go back to the system first.
        ::malloc_trim(0);
        double mb = -1;
        // Writing 5 to clear_refs starts the peak resident size anew.
        if (std::FILE* c = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", c);
            std::fclose(c);
            const long base = StatusKb("VmRSS:");
            read();
            const long peak = StatusKb("VmHWM:");
            if (base >= 0 && peak >= 0)
                mb = (peak - base) / 1024.0;
        }
        if (finish)
            finish();
        if (::write(fds[1], &mb, sizeof mb) != static_cast<ssize_t>(sizeof mb))
            _exit(1);
        _exit(0);
    }
    ::close(fds[1]);
    double mb = -1;
    if (::read(fds[0], &mb, sizeof mb) != static_cast<ssize_t>(sizeof mb))
        mb = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return mb;
}

} // namespace bench
