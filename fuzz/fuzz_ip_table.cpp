// Relay lines and range tables of any bytes: the first line is the relay
// line, the rest the table file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/IpRange.h"
#include "fuzz/FuzzKit.h"

namespace {

const std::string& TablePath()
{
    static const std::string path = Folder() + "ip.dat";
    return path;
}

bool IsNormalisedAddress(const std::string& a)
{
    int dots = 0;
    std::size_t run = 0;
    for (char c : a) {
        if (c == '.') {
            Check(run >= 3);
            ++dots;
            run = 0;
        } else {
            Check(c >= '0' && c <= '9');
            ++run;
        }
    }
    return dots == 3 && run >= 3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t nl = bytes.find('\n');
    std::string line = bytes.substr(0, nl);
    // Without a newline the whole input is the relay line and the table is empty.
    std::string table = nl == std::string::npos ? std::string() : bytes.substr(nl + 1);

    NormalizeIPv4(line);
    std::string list = ExtractIPv4List(line);
    std::size_t start = 0;
    // The list is not changed here, so a non-empty one leaves through the break after its last
    // entry.
    while (!list.empty()) {
        std::size_t bar = list.find('|', start);
        Check(IsNormalisedAddress(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }

    std::FILE* f = std::fopen(TablePath().c_str(), "wb");
    Check(f != nullptr);
    if (!table.empty())
        Check(std::fwrite(table.data(), 1, table.size(), f) == table.size());
    // Closing flushes the buffered bytes, so the lookups below find the full table under this
    // path.
    std::fclose(f);

    for (const std::string& key : {list, line}) {
        std::string location = LookupIpLocation(key, TablePath());
        bool bracketed = location.size() >= 3 && location[0] == '(';
        bool dots = location.size() >= 3 && location.compare(location.size() - 3, 3, "...") == 0;
        Check(bracketed || dots);
        // The division drops a partial record at the end, which keeps each decode inside the
        // table.
        for (std::size_t i = 0; i < table.size() / kIpRangeRecordSize; ++i) {
            IpRangeRecord r = DecodeIpRangeRecord(table.data() + i * kIpRangeRecordSize);
            Check(r.StartIP.size() <= 15 && r.StopIP.size() <= 15 && r.Area.size() <= 30 && r.Place.size() <= 60);
        }
    }
    return 0;
}
