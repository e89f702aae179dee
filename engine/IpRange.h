#pragma once
// The IP-range tables (files of 124-byte records sorted by start address)
// and the lookup that turns the addresses of a relay line into a place.
#include <cstddef>
#include <string>
#include <string_view>

class RecordFile;

inline constexpr std::size_t kIpRangeRecordSize = 124;

struct IpRangeRecord {
    std::string StartIP;   // short, 15: normalised address
    std::string StopIP;    // short, 15
    std::string Area;      // short, 30
    std::string Place;     // short, 60

    bool operator==(const IpRangeRecord&) const = default;
};

// 124 bytes: every text cut to its field, the bytes after a text zero.
void EncodeIpRangeRecord(const IpRangeRecord& record, char* out);
std::string EncodeIpRangeRecord(const IpRangeRecord& record);
// A length byte above its field's capacity reads as the capacity.
IpRangeRecord DecodeIpRangeRecord(const char* in);

// Four parts of at least three digits joined by "." ("010.000.000.001"); an
// empty part is "000". The empty text when a part is no decimal number or is
// too large for a 32-bit integer.
std::string NormalizeIPv4(std::string_view text);
// The normalised addresses of a relay line, in order, joined by "|". Only
// tokens of digits and exactly three "." count, and only when every part
// reads as a number.
std::string ExtractIPv4List(std::string_view text);
// The location text of the address list's key (the next-to-last address, or
// the only one) in the table file: "(" area "@" place ")" for the record the
// search stopped on, the same followed by "..." for the record before it,
// "..." when none covers the key, and the empty text when the file cannot be
// opened.
std::string LookupIpLocation(std::string_view addressList, const std::string& tablePath);
// The same lookup in a table file of kIpRangeRecordSize records already open
// for reading (the empty text when it is not open), for a caller that looks
// up many lines in one table.
std::string LookupIpLocation(std::string_view addressList, const RecordFile& table);
