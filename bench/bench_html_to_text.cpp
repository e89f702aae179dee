// Plain-text copies of large one-line HTML bodies: the stripper must stay
// linear in the line's length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/http.h"

namespace {

// A one-line HTML part of about `bytes` bytes, dense with tags, entities and
// closed style blocks, and a last style block left open.
std::string OneLineHtml(std::size_t bytes)
{
    const std::string unit = "<td class=x>cell&nbsp;text &gt; more</td><p><style>p{}</style><br>";
    std::string line;
    line.reserve(bytes + unit.size());
    while (line.size() < bytes)
        line += unit;
    return line;
}

void BM_StripHtmlLine(benchmark::State& state)
{
    const std::string line = OneLineHtml(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy = line;
        bool inBlock = false;
        StripHtmlLine(copy, inBlock);
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StripHtmlLine)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// Many ">" before each "<": the tag loop must not scan the line again.
void BM_StripHtmlLineTagEnds(benchmark::State& state)
{
    std::string line;
    while (line.size() < static_cast<std::size_t>(state.range(0)))
        line += "a>b>c>d>e>f>g>h>i>j<";
    for (auto _ : state) {
        std::string copy = line;
        bool inBlock = false;
        StripHtmlLine(copy, inBlock);
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StripHtmlLineTagEnds)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_HtmlFileToText(benchmark::State& state)
{
    char dir[] = "/tmp/qr-bench-html-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string body = std::string(dir) + "/body";
    const std::string line = OneLineHtml(static_cast<std::size_t>(state.range(0)));
    if (std::FILE* f = std::fopen(body.c_str(), "wb")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    for (auto _ : state)
        HtmlFileToText(body, false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    std::remove((body + ".txt").c_str());
    std::remove(body.c_str());
    ::rmdir(dir);
}
BENCHMARK(BM_HtmlFileToText)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
