// Message reader throughput: reads every file of a folder as a message, as
// a POP3 server would send it after TOP n 0 (header block only) and after
// RETR (whole), through the reader the POP3 client uses, from memory.
//
//   bench_reader FOLDER [SECONDS]
//
// prints
//   header: N msgs, X msg/s, Y MB/s
//   whole: N msgs, X msg/s, Y MB/s
//   memory: plain X MB, attachment Y MB
// where N is the number of files and the rates are over every pass made in
// about SECONDS (default 2) per mode; MB/s counts the files' own bytes. The
// memory line is the peak resident size over the baseline of one RETR of a
// generated 50 MB message into the message model: one with a plain-text
// body, one with a 45 MB base64 attachment (the received bytes are in the
// baseline). bench_reader_gmime prints the same lines for GMime.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMessages.h"
#include "protocol/IdMessage.h"
#include "protocol/IdPOP3.h"

namespace {

struct Sample {
    std::size_t bytes;    // the file's size
    std::string top;      // reply to "TOP n 0"
    std::string retr;     // reply to "RETR n"
};

// CR LF line ends and the transfer's dot-stuffing, as a server sends it.
std::string Wire(const std::string& text, bool headerOnly)
{
    std::string out = "+OK\r\n";
    out.reserve(text.size() + text.size() / 16 + 16);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string::npos ? text.size() : lf;
        std::size_t len = end - pos;
        if (len > 0 && text[end - 1] == '\r')
            --len;
        if (headerOnly && len == 0)
            break;
        if (len > 0 && text[pos] == '.')
            out += '.';
        out.append(text, pos, len);
        out += "\r\n";
        pos = lf == std::string::npos ? text.size() : lf + 1;
    }
    if (headerOnly)
        out += "\r\n";
    out += ".\r\n";
    return out;
}

void Run(const char* label, const std::vector<Sample>& samples, bool header, double seconds)
{
    using clock = std::chrono::steady_clock;
    TIdMessage message;
    std::size_t messages = 0, bytes = 0;
    const auto start = clock::now();
    double elapsed = 0;
    do {
        for (const Sample& s : samples) {
            TIdPOP3 client;
            client.AdoptBuffer(header ? s.top : s.retr);
            message.ClearMessage();
            try {
                if (header)
                    client.DownloadHeader(1, message);
                else
                    client.DownloadMessage(1, message);
            } catch (const std::exception&) {
                // Not a valid message: it still counts as read.
            }
            ++messages;
            bytes += s.bytes;
        }
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < seconds && !samples.empty());
    message.ClearMessage();
    const double t = elapsed > 0 ? elapsed : 1e-9;
    std::printf("%s: %zu msgs, %.0f msg/s, %.1f MB/s\n", label, samples.size(), messages / t, bytes / t / 1e6);
}

double Memory(std::string (*make)())
{
    std::unique_ptr<TIdPOP3> client;
    std::unique_ptr<TIdMessage> message;
    return bench::PeakOverBaselineMb(
        [&] {
            client = std::make_unique<TIdPOP3>();
            client->AdoptBuffer(Wire(make(), false));
            message = std::make_unique<TIdMessage>();
        },
        [&] {
            try {
                client->DownloadMessage(1, *message);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "memory: %s\n", e.what());
            }
        },
        [&] {
            message.reset();
            client.reset();
        });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    std::vector<std::string> texts;
    if (!bench::LoadFolder(argv[1], texts))
        return 1;
    std::vector<Sample> samples;
    for (const std::string& text : texts)
        samples.push_back({text.size(), Wire(text, true), Wire(text, false)});
    Run("header", samples, true, seconds);
    Run("whole", samples, false, seconds);
    std::printf("memory: plain %.0f MB, attachment %.0f MB\n", Memory(bench::PlainMessage),
                Memory(bench::AttachmentMessage));
    return 0;
}
