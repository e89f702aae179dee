/*
 * Turns the IPv4 addresses found in a line of text into a place name by binary search in a table
 * of fixed-size records. ExtractIPv4List finds the addresses and pads them through NormalizeIPv4,
 * and LookupIpLocation picks one of them as its key. Addresses are compared as text throughout, so
 * the key and the table must use the same zero-padded form and the records must be sorted by start
 * address.
 */
#include "engine/IpRange.h"

#include <climits>
#include <cstring>
#include <vector>

#include "engine/RecordFile.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"

namespace {

// Each field takes one length byte plus its capacity: 0+16, 16+16, 32+31 and 63+61, which ends at
// 124.
constexpr std::size_t oStart = 0, oStop = 16, oArea = 32, oPlace = 63;
static_assert(oPlace + 61 == kIpRangeRecordSize);

// A part of an address: decimal digits only, within 32 bits.
bool ReadPart(const std::string& part, int& value)
{
    if (part.empty())
        return false;
    long long v = 0;
    for (char c : part) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Tested after each digit, so a long run of digits is refused before v itself can
        // overflow.
        if (v > INT_MAX)
            return false;
    }
    value = static_cast<int>(v);
    return true;
}

} // namespace

void EncodeIpRangeRecord(const IpRangeRecord& r, char* out)
{
    PutShortField(out + oStart, 15, r.StartIP);
    PutShortField(out + oStop, 15, r.StopIP);
    PutShortField(out + oArea, 30, r.Area);
    PutShortField(out + oPlace, 60, r.Place);
}

std::string EncodeIpRangeRecord(const IpRangeRecord& record)
{
    std::string bytes(kIpRangeRecordSize, '\0');
    EncodeIpRangeRecord(record, bytes.data());
    return bytes;
}

IpRangeRecord DecodeIpRangeRecord(const char* in)
{
    IpRangeRecord r;
    r.StartIP = GetShortField(in + oStart, 15);
    r.StopIP = GetShortField(in + oStop, 15);
    r.Area = GetShortField(in + oArea, 30);
    r.Place = GetShortField(in + oPlace, 60);
    return r;
}

std::string NormalizeIPv4(std::string_view text)
{
    std::string rest = plat::Trim(text);
    std::string parts[4];
    for (int i = 0; i < 3; ++i) {
        auto dot = rest.find('.');
        if (dot == std::string::npos)
            continue;   // no "." left: the part is empty and the rest stays for the last part
        parts[i] = plat::Trim(rest.substr(0, dot));
        rest.erase(0, dot + 1);
    }
    parts[3] = plat::Trim(rest);

    std::string result;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            result += '.';
        if (parts[i].empty()) {
            result += "000";
            continue;
        }
        int value = 0;
        if (!ReadPart(parts[i], value))
            return {};
        result += ZeroPad(value, 3);
    }
    return result;
}

std::string ExtractIPv4List(std::string_view text)
{
    std::string s = plat::Trim(text);
    for (char& c : s)
        if (c != '.' && (c < '0' || c > '9'))
            c = ' ';
    std::string result;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        std::size_t start = i;
        int dots = 0;
        while (i < s.size() && s[i] != ' ') {
            if (s[i] == '.')
                ++dots;
            ++i;
        }
        if (i == start || dots != 3)
            continue;
        std::string address = NormalizeIPv4(std::string_view(s).substr(start, i - start));
        if (address.empty())
            continue;
        if (!result.empty())
            result += '|';
        result += address;
    }
    return result;
}

std::string LookupIpLocation(std::string_view addressList, const std::string& tablePath)
{
    RecordFile file(kIpRangeRecordSize);
    if (!file.OpenRead(tablePath))
        return {};
    return LookupIpLocation(addressList, file);
}

std::string LookupIpLocation(std::string_view addressList, const RecordFile& file)
{
    if (!file.IsOpen())
        return {};
    // The next-to-last address of the list, or the only one.
    std::string key;
    auto last = addressList.rfind('|');
    if (last == std::string_view::npos) {
        key = addressList;
    } else {
        // For "a|b|c" front is "a|b" and the key is "b"; for "a|b" front is "a", which is the key.
        std::string_view front = addressList.substr(0, last);
        auto before = front.rfind('|');
        key = before == std::string_view::npos ? front : front.substr(before + 1);
    }

    const long long count = static_cast<long long>(file.Count());
    std::string buf(kIpRangeRecordSize, '\0');
    IpRangeRecord candidate;   // the record read last; empty fields before any read
    // Signed, because high becomes -1 for an empty table or a key below the first record, and that
    // has to end the loop.
    long long low = 0, high = count - 1, middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        if (!file.Read(static_cast<std::size_t>(middle), buf.data()))
            break;
        candidate = DecodeIpRangeRecord(buf.data());
        int c = key.compare(plat::Trim(candidate.StartIP));
        if (c > 0)
            low = middle + 1;
        else if (c < 0)
            high = middle - 1;
        else
            break;
    }

    // Text order equals numeric order only through the padding: "9" sorts after "10", but "009"
    // sorts before "010".
    auto covers = [&key](const IpRangeRecord& r) { return key >= r.StartIP && key <= r.StopIP; };
    auto place = [](const IpRangeRecord& r) { return "(" + r.Area + "@" + r.Place + ")"; };

    std::string result;
    if (covers(candidate)) {
        result = place(candidate);
    } else {
        // Without an exact match the search may stop on the record just after the key. With first
        // parts 010, 020 and 030 and a key in 025, it reads record 1, then record 2, and stops
        // there; the range that can hold the key is record 1, so middle - 1 is tried. The test
        // middle >= 1 keeps the first record from stepping back to -1.
        if (key < candidate.StartIP && middle >= 1 && middle <= count - 1) {
            if (file.Read(static_cast<std::size_t>(middle - 1), buf.data()))
                candidate = DecodeIpRangeRecord(buf.data());
            if (covers(candidate))
                result = place(candidate);
        }
        // Added whether or not the previous record covered the key, so the dots alone mean that no
        // place was found.
        result += "...";
    }
    return result;
}
