// Header-field throughput: fills a message from the header blocks of the
// fixture folder over and over (ParseHeaderFields with its decoding, mailbox
// parsing and dates), builds a reply header block, and times one hostile
// field: a 64 KiB address list of nothing but separators; and the header-word
// decoder on a 1 MiB subject of words in one charset and in 21 in turn.
//
//   bench_header_fields [FOLDER] [SECONDS]
//
// prints
//   parse: N blocks, X blocks/s
//   build: X blocks/s
//   hostile list (64 KiB): T ms
//   1 MiB subject: 1 charset T ms, 21 charsets in turn T ms
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/Files.h"
#include "protocol/IdMessage.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : std::string(QR_TEST_DATA) + "/protocol/headers";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;

    std::vector<std::vector<std::string>> blocks;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string bytes;
        if (!entry.is_regular_file() || !plat::ReadWholeFile(entry.path().string(), bytes))
            continue;
        std::vector<std::string> lines;
        for (const std::string& l : plat::SplitLines(bytes)) {
            if (l.empty())
                break;
            lines.push_back(l);
        }
        blocks.push_back(lines);
    }
    if (blocks.empty()) {
        std::fprintf(stderr, "no header blocks in %s\n", folder.c_str());
        return 1;
    }

    TIdMessage m;
    long long parsed = 0;
    auto start = Clock::now();
    while (Seconds(start) < seconds) {
        for (const auto& b : blocks) {
            m.ClearMessage();
            for (const auto& l : b)
                m.RawHeaders.Add(l);
            m.ParseHeaderFields();
            ++parsed;
        }
    }
    std::printf("parse: %zu blocks, %.0f blocks/s\n", blocks.size(), parsed / Seconds(start));

    long long built = 0;
    start = Clock::now();
    while (Seconds(start) < seconds) {
        m.ClearMessage();
        m.From.SetText("Wang Wu <wangwu@example.cn>");
        m.Subject = "Re: quarterly numbers and the reading list for the next meeting of the group";
        m.Recipients.ParseAddressList("a@example.com, \"Doe, John\" <jd@example.com>");
        m.ContentType = "text/plain;";
        m.BuildHeaderLines();
        ++built;
    }
    std::printf("build: %.0f blocks/s\n", built / Seconds(start));

    std::string hostile;
    while (hostile.size() < 65536)
        hostile += "a ";
    start = Clock::now();
    TIdEMailAddressList list;
    list.ParseAddressList(hostile);
    std::printf("hostile list (64 KiB): %.1f ms\n", Seconds(start) * 1000.0);

    // Each word in a thread of its own, so that no converter of an earlier
    // run is kept.
    const char* const charsets[] = {"ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
                                    "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-9",   "ISO-8859-10",
                                    "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "WINDOWS-1250", "WINDOWS-1251",
                                    "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255", "WINDOWS-1256",
                                    "KOI8-R"};
    auto subjectTime = [&](std::size_t count) {
        std::string subject;
        for (std::size_t i = 0; subject.size() < (1u << 20); ++i)
            subject += std::string("=?") + charsets[i % count] + "?B?Q2Fm6Q==?= x ";
        double ms = 0;
        std::thread([&] {
            auto t = Clock::now();
            (void)DecodeHeaderWord(subject);
            ms = Seconds(t) * 1000.0;
        }).join();
        return ms;
    };
    const double one = subjectTime(1);
    std::printf("1 MiB subject: 1 charset %.1f ms, 21 charsets in turn %.1f ms\n", one, subjectTime(std::size(charsets)));
    return 0;
}
