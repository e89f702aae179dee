// The reader benchmark's peer: GMime 3 parsing the same files from memory,
// so that both figures come from one machine and one run.
//
//   bench_reader_gmime FOLDER [SECONDS]
//
// prints the lines bench_reader prints:
//   header: N msgs, X msg/s, Y MB/s     (the header block, as after TOP n 0)
//   whole: N msgs, X msg/s, Y MB/s      (the whole message, as after RETR)
//   memory: plain X MB, attachment Y MB
// Each message is copied into a memory stream and parsed into a message
// object, which is then freed; MB/s counts the files' own bytes. GMime does
// not decode part contents while parsing: they stay in the input stream.
#include <gmime/gmime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchMessages.h"

namespace {

GMimeStream* StreamOf(const std::string& bytes)
{
    return g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
}

void Parse(GMimeStream* stream)
{
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    if (message)
        g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
}

void Parse(const std::string& bytes)
{
    Parse(StreamOf(bytes));
}

void Run(const char* label, const std::vector<std::string>& inputs, const std::vector<std::size_t>& sizes,
         double seconds)
{
    using clock = std::chrono::steady_clock;
    std::size_t messages = 0, bytes = 0;
    const auto start = clock::now();
    double elapsed = 0;
    do {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            Parse(inputs[i]);
            ++messages;
            bytes += sizes[i];
        }
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < seconds && !inputs.empty());
    const double t = elapsed > 0 ? elapsed : 1e-9;
    std::printf("%s: %zu msgs, %.0f msg/s, %.1f MB/s\n", label, inputs.size(), messages / t, bytes / t / 1e6);
}

double Memory(std::string (*make)())
{
    // The stream holds its own copy of the bytes, as the reader's
    // connection does: that copy is part of the baseline.
    GMimeStream* stream = nullptr;
    return bench::PeakOverBaselineMb([&] { stream = StreamOf(make()); }, [&] { Parse(stream); });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    g_mime_init();
    std::vector<std::string> texts;
    if (!bench::LoadFolder(argv[1], texts))
        return 1;
    std::vector<std::string> headers;
    std::vector<std::size_t> sizes;
    for (const std::string& t : texts) {
        headers.push_back(bench::HeaderBlockOf(t));
        sizes.push_back(t.size());
    }
    Run("header", headers, sizes, seconds);
    Run("whole", texts, sizes, seconds);
    std::printf("memory: plain %.0f MB, attachment %.0f MB\n", Memory(bench::PlainMessage),
                Memory(bench::AttachmentMessage));
    g_mime_shutdown();
    return 0;
}
