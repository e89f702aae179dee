// Mail-list files of any bytes: every record reads within its fields, and
// rows saved and loaded again settle after one round.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/MailListModel.h"
#include "engine/MailListRecord.h"
#include "fuzz/FuzzKit.h"

namespace {

// Opening with "wb" creates or truncates the file, so an empty input still leaves an empty file
// for the loader; only the write itself is skipped.
void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    if (size)
        Check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
}

// Collects blocks until fread returns 0, so the text may hold NUL bytes and be of any length.
std::string ReadFile(const std::string& path)
{
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Check(f != nullptr);
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Integer division leaves out a cut record at the end. The model has to do the same, since its
    // row count is compared with this number below.
    const size_t whole = size / kMailListRecordSize;
    for (size_t i = 0; i < whole; ++i) {
        MailListRecord r = DecodeMailListRecord(reinterpret_cast<const char*>(data) + i * kMailListRecordSize);
        Check(r.Verdict.size() <= 10 && r.SeqNo.size() <= 5 && r.OrganizationText.size() <= 100);
        Check(r.FromText.size() <= 501 && r.MessageKey.size() <= 501);
        MailListRecord again = DecodeMailListRecord(EncodeMailListRecord(r).data());
        // Only a long field of 501 bytes without NUL changes: it is stored cut.
        if (r.FromText.size() <= 500 && r.SenderLocation.size() <= 500 && r.RecipientText.size() <= 500 &&
            r.Mailbox.size() <= 500 && r.SubjectText.size() <= 500 && r.MessageKey.size() <= 500)
            Check(again == r);
        // The trip through a row may change other fields, so only the verdict is checked, against
        // the three values a row may give back.
        MailListRecord saved = RecordFromRow(RowFromRecord(r));
        Check(saved.Verdict.empty() || saved.Verdict == "Yes" || saved.Verdict == "friend");
    }

    const std::string in = Folder() + "in.rec", one = Folder() + "one.rec", two = Folder() + "two.rec";
    WriteFile(in, data, size);
    MailListModel model;
    model.LoadMailList(in, true);
    Check(model.RowCount() == whole);
    model.SaveMailList(one);
    Check(ReadFile(one).size() == whole * kMailListRecordSize);

    // The chain is in.rec to one.rec to two.rec and back to one.rec. Loading arbitrary bytes may
    // normalise them, so the strict comparisons start with rows read from a file the model wrote
    // itself.
    MailListModel first;
    first.LoadMailList(one, true);
    first.SaveMailList(two);
    MailListModel second;
    second.LoadMailList(two, true);
    // Overwrites the first save on purpose: the last check then compares what first and second
    // wrote, not the output of the raw load.
    second.SaveMailList(one);
    Check(first.RowCount() == whole && second.RowCount() == whole);
    for (size_t i = 0; i < whole; ++i) {
        // After one save and load only the size column may still settle.
        MailListRow a = first.Row(i), b = second.Row(i);
        // Both rows are local copies, so clearing the column leaves the models as they were.
        a.SubItems[siSize].clear();
        b.SubItems[siSize].clear();
        Check(a == b);
    }
    Check(ReadFile(one) == ReadFile(two));
    return 0;
}
