#pragma once
// The IP-range table as the configuration wizard edits it: rows of four
// texts (start, end, area, place), read from and written to table files of
// IpRangeRecord (engine/IpRange.h). The wizard's own table is
// setting/ipuser.dat (setting/ip.dat until the first save). The check reads
// its own table in modal/, which nothing here writes: a table edited in the
// wizard reaches the check once the user copies setting/ipuser.dat there.
//
// Pure file operations on GBK byte text; reentrant.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/IpRange.h"

struct TIpRow {
    std::string Start;   // normalised, as the list's first column
    std::string Stop;
    std::string Area;
    std::string Place;

    bool operator==(const TIpRow&) const = default;
};

// The row the list shows for a stored record: both addresses through
// NormalizeNumberText, area and place trimmed.
TIpRow IpRowFromRecord(const IpRangeRecord& record);
// The first bytes of text, at most max, never ending inside a GBK
// double-byte character.
std::string CutGbk(const std::string& text, std::size_t max);

// appDir + "setting/ipuser.dat" when it exists (any letter case), else
// appDir + "setting/ip.dat".
std::string WizardIpTablePath(const std::string& appDir);
// Every whole record of a table file in file order. False when the file
// cannot be read; a short last piece is ignored and sets *truncated.
bool ReadIpTable(const std::string& path, std::vector<IpRangeRecord>& records, bool* truncated = nullptr);
// The wizard's rows from its table file; none when it is missing.
std::vector<TIpRow> LoadIpRows(const std::string& appDir);

// Where a row with this start goes in rows kept sorted by start (the
// system's text order), after rows that sort equal.
std::size_t IpRowInsertIndex(const std::vector<TIpRow>& rows, const std::string& start);

// Writes the rows in their order, each text trimmed and cut to its field
// without splitting a character, to appDir/setting/ipuser.dat (setting/
// created when missing), through a temporary file renamed over it last, so
// a failure leaves the old file as it was. On failure returns false with
// the path that could not be written.
bool SaveIpRows(const std::string& appDir, const std::vector<TIpRow>& rows, std::string& failedPath);

// What an import did.
struct TIpImport {
    bool ok = false;           // the file was read whole
    std::size_t added = 0;
};
// Adds the records of a table file to rows (kept sorted), skipping a record
// whose trimmed start equals a row's start without regard to ASCII case,
// rows added by this import included. A file that cannot be read adds
// nothing; one with a short last piece adds its whole records and is not ok.
TIpImport ImportIpRows(const std::string& path, std::vector<TIpRow>& rows);
// Writes the rows as they stand (not trimmed), cut to their fields, to path,
// replacing it as a file the user picked (see plat::ReplaceTarget). False
// when it cannot be written.
bool ExportIpRows(const std::string& path, const std::vector<TIpRow>& rows);
