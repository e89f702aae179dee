/*
 * Turns the IP-range table between fixed-size records on disk and trimmed text rows in memory.
 * Loading and importing both read through ReadIpTable and IpRowFromRecord; saving and exporting
 * both go through Encode, which cuts each text with CutGbk before packing it. No state is held
 * here: the caller owns the rows and passes them in. IpRowInsertIndex and ImportIpRows rely on the
 * rows already being sorted by start under SystemTextCompare, and nothing here checks that.
 */
#include "engine/IpTableEdit.h"

#include <algorithm>
#include <unordered_set>

#include "engine/RuleEdit.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/Files.h"

namespace {

// Capacities of the four short fields. With a length byte each they fill the record: 16 + 16 + 31
// + 61 = 124. A change here has to match the layout in engine/IpRange.h.
constexpr std::size_t kStartField = 15;
constexpr std::size_t kStopField = 15;
constexpr std::size_t kAreaField = 30;
constexpr std::size_t kPlaceField = 60;

// Packs the rows back to back with no header. Each text is cut at a character boundary first, so
// EncodeIpRangeRecord has nothing left to cut and cannot split a double-byte character. trim works
// on copies; the caller's rows stay as they are.
std::string Encode(const std::vector<TIpRow>& rows, bool trim)
{
    std::string out;
    out.reserve(rows.size() * kIpRangeRecordSize);
    for (const TIpRow& row : rows) {
        auto t = [trim](const std::string& s) { return trim ? plat::Trim(s) : s; };
        IpRangeRecord r{CutGbk(t(row.Start), kStartField), CutGbk(t(row.Stop), kStopField),
                        CutGbk(t(row.Area), kAreaField), CutGbk(t(row.Place), kPlaceField)};
        out += EncodeIpRangeRecord(r);
    }
    return out;
}

} // namespace

TIpRow IpRowFromRecord(const IpRangeRecord& record)
{
    return {NormalizeNumberText(record.StartIP), NormalizeNumberText(record.StopIP), plat::Trim(record.Area),
            plat::Trim(record.Place)};
}

// Walks from the start because a GBK trail byte cannot be told from a single byte when looked at
// alone. For one ASCII letter followed by two double-byte characters (5 bytes) and max 4, i goes
// 0, 1, 3; the next step would reach 5, so 3 bytes are returned.
std::string CutGbk(const std::string& text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    std::size_t i = 0;
    while (i < max) {
        std::size_t step = plat::IsGbkLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
        if (i + step > max)
            break;
        i += step;
    }
    return text.substr(0, i);
}

// appDir must end in a path separator, since the folder name is appended directly.
std::string WizardIpTablePath(const std::string& appDir)
{
    std::string user = plat::ResolveCaseInsensitive(appDir + "setting/ipuser.dat");
    if (plat::FileExists(user))
        return user;
    return plat::ResolveCaseInsensitive(appDir + "setting/ip.dat");
}

// On failure records is left empty and *truncated is not touched, so the caller has to initialise
// its flag. A 300-byte file gives 300 / 124 = 2 records and a remainder of 52, which sets the
// flag.
bool ReadIpTable(const std::string& path, std::vector<IpRangeRecord>& records, bool* truncated)
{
    records.clear();
    std::string bytes;
    const std::string found = plat::ResolveCaseInsensitive(path);
    if (!plat::FileExists(found) || !plat::ReadWholeFile(found, bytes))
        return false;
    std::size_t count = bytes.size() / kIpRangeRecordSize;
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        records.push_back(DecodeIpRangeRecord(bytes.data() + i * kIpRangeRecordSize));
    if (truncated)
        *truncated = bytes.size() % kIpRangeRecordSize != 0;
    return true;
}

// An unreadable table and an empty one both come back as no rows; a short last piece is not
// reported either.
std::vector<TIpRow> LoadIpRows(const std::string& appDir)
{
    std::vector<IpRangeRecord> records;
    std::vector<TIpRow> rows;
    if (!ReadIpTable(WizardIpTablePath(appDir), records))
        return rows;
    rows.reserve(records.size());
    for (const IpRangeRecord& r : records)
        rows.push_back(IpRowFromRecord(r));
    return rows;
}

// Binary search for the first row greater than start. With starts 1, 3, 3, 5 and a new 3, mid 2
// moves lo to 3, then mid 3 moves hi to 3, giving index 3, behind both equal rows.
std::size_t IpRowInsertIndex(const std::vector<TIpRow>& rows, const std::string& start)
{
    std::size_t lo = 0, hi = rows.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (SystemTextCompare(rows[mid].Start, start) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool SaveIpRows(const std::string& appDir, const std::vector<TIpRow>& rows, std::string& failedPath)
{
    const std::string dir = appDir + "setting";
    const std::string path = plat::ResolveCaseInsensitive(dir + "/ipuser.dat");
    // The folder has to exist before the file is written. failedPath names the table file even
    // when creating the folder was what failed.
    if (!plat::ForceDirectories(dir) || !plat::WriteFileAtomic(path, Encode(rows, true))) {
        failedPath = path;
        return false;
    }
    return true;
}

TIpImport ImportIpRows(const std::string& path, std::vector<TIpRow>& rows)
{
    TIpImport result;
    std::vector<IpRangeRecord> records;
    bool truncated = false;
    if (!ReadIpTable(path, records, &truncated))
        return result;
    // Starts compared without ASCII case, as a set: tables run to many
    // thousands of ranges.
    std::unordered_set<std::string> listed;
    for (const TIpRow& row : rows)
        listed.insert(plat::LowerCase(row.Start));
    for (const IpRangeRecord& r : records) {
        if (listed.count(plat::LowerCase(plat::Trim(r.StartIP))))
            continue;
        TIpRow row = IpRowFromRecord(r);
        // Recording the new start at once makes a later record of the same file with that start a
        // duplicate too.
        listed.insert(plat::LowerCase(row.Start));
        rows.push_back(std::move(row));
        ++result.added;
    }
    // One merge rather than an insertion per record; rows already listed
    // stay before new ones that sort equal, as single insertions leave them.
    auto before = [](const TIpRow& a, const TIpRow& b) { return SystemTextCompare(a.Start, b.Start) < 0; };
    // New rows were appended at the end, so the last result.added rows are the unsorted part: with
    // 5 rows listed and 3 added, middle is index 5. inplace_merge needs both parts sorted by the
    // same rule, hence the sort of the tail first.
    auto middle = rows.end() - static_cast<std::ptrdiff_t>(result.added);
    std::stable_sort(middle, rows.end(), before);
    std::inplace_merge(rows.begin(), middle, rows.end(), before);
    result.ok = !truncated;
    return result;
}

bool ExportIpRows(const std::string& path, const std::vector<TIpRow>& rows)
{
    return plat::WriteFileAtomic(path, Encode(rows, false), plat::ReplaceTarget::UserChosen);
}
