// Importing a large filter file into the configuration wizard's rule lists,
// through the wizard itself: the file read, and the rules going through the
// pages' add steps into lists that already hold many rules. Prints the time
// of each; the aim is well under a second for 100,000 rules into lists of
// 100,000.
//
//   bench_filter_import [rules]     (default 100000)
#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/FilterFile.h"
#include "platform/CodePage.h"
#include "ui/wizard/RulePages.h"
#include "ui/wizard/w_mailcfg.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Rules of several kinds, so the lists' text order has work to do: mixed
// letter case, digits first, Chinese words.
std::vector<std::string> Rules(const char* stem, std::size_t count, std::size_t from)
{
    const std::string words[] = {plat::Gbk("免费"), plat::Gbk("赚钱"), "Offer", "offer", "9x"};
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = from; i < from + count; ++i)
        out.push_back(words[i % 5] + stem + std::to_string(i * 7919 % 1000003));
    return out;
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Section(const char* name, const std::vector<std::string>& rules)
{
    std::string out = std::string("[") + name + "]\r\n";
    for (const std::string& r : rules)
        out += r + "=\r\n";
    return out;
}

// The lists hold `listed` rules in all, the file `imported`, half of which
// the lists already hold; `sections` of the four filter sections take part.
void Run(const char* what, std::size_t listed, std::size_t imported, int sections)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qr-bench-filter-import";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "modal");
    const std::string appDir = dir.string() + "/";

    struct Part {
        const char* ini;
        const char* filter;
        const char* stem;
    } const parts[] = {{"RMail_title", "Title", "t"}, {"RMail_Deliver", "Deliver", "d@"}, {"RMail_addr", "Mail", "m."},
                       {"RMail_Length", "length", ""}};
    std::string ini, filter;
    std::mt19937 random(7);
    for (int p = 0; p < sections; ++p) {
        const std::size_t inList = listed / static_cast<std::size_t>(sections);
        const std::size_t inFile = imported / static_cast<std::size_t>(sections);
        std::vector<std::string> have, add;
        if (std::string(parts[p].ini) == "RMail_Length") {
            for (std::size_t i = 0; i < inList; ++i)
                have.push_back((i % 2 ? ">=" : "==") + std::to_string(i * 2));
            for (std::size_t i = 0; i < inFile; ++i)
                add.push_back((i % 2 ? ">=" : "==") + std::to_string(i + inList / 2));
        } else {
            have = Rules(parts[p].stem, inList, 0);
            add = Rules(parts[p].stem, inFile, inList / 2);
        }
        std::shuffle(add.begin(), add.end(), random);
        ini += Section(parts[p].ini, have);
        filter += Section(parts[p].filter, add);
    }
    Write(appDir + "wendrake.ini", ini);
    const std::string file = appDir + "modal/big.rub";
    Write(file, filter);

    ui::TfrmMailCheck wizard(nullptr, appDir);
    auto count = [&wizard] {
        int n = 0;
        for (const char* name : {"lvRtitle", "lvRdeliver", "lvRmail", "lvRlen"})
            n += wizard.findChild<QTreeWidget*>(QString::fromLatin1(name))->topLevelItemCount();
        return n;
    };
    const int before = count();
    Clock::time_point t0 = Clock::now();
    const TFilterRules rules = ReadFilterFile(file);
    const double read = Seconds(t0);
    t0 = Clock::now();
    wizard.Rules().ImportFilterRules(rules);
    const double add = Seconds(t0);
    std::printf("%-10s %7zu rules in %d section(s) into lists of %7d: read %.3f s, added %.3f s, total %.3f s; "
                "lists then hold %d\n",
                what, imported, sections, before, read, add, read + add, count());
    std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    Run("subjects", n, n, 1);
    Run("four", n, n, 4);
    return 0;
}
