// IP tables of any bytes imported into a small list: the list stays sorted,
// no start is listed twice, whole records are added at most, and the export
// of the result reads back as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/IpTableEdit.h"
#include "engine/RuleEdit.h"
#include "fuzz/FuzzKit.h"
#include "platform/ByteText.h"
#include "platform/FileOverwrite.h"
#include "platform/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Folder() + "in.dat";
    plat::OverwriteWholeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    std::vector<TIpRow> rows = {{"010.000.000.000", "010.255.255.255", "a", "b"}};
    TIpImport r = ImportIpRows(path, rows);
    Check(r.ok == (size % kIpRangeRecordSize == 0));
    Check(r.added <= size / kIpRangeRecordSize);
    Check(rows.size() == 1 + r.added);
    for (std::size_t i = 1; i < rows.size(); ++i)
        Check(SystemTextCompare(rows[i - 1].Start, rows[i].Start) <= 0);
    for (const TIpRow& row : rows) {
        Check(row.Start.size() <= 15 && row.Stop.size() <= 15 && row.Area.size() <= 30 && row.Place.size() <= 60);
        Check(row.Area == plat::Trim(row.Area));
    }
    const std::string out = Folder() + "out.dat";
    Check(ExportIpRows(out, rows));
    std::vector<IpRangeRecord> back;
    Check(ReadIpTable(out, back));
    Check(back.size() == rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        Check(IpRowFromRecord(back[i]) == IpRowFromRecord({rows[i].Start, rows[i].Stop, rows[i].Area, rows[i].Place}));
    return 0;
}
