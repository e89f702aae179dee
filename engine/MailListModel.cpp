/*
 * Keeps the mail list's rows in memory, converts them to and from records, and tells a single
 * listener about changes. Records enter through RowFromRecord, from a file or one at a time, and
 * leave through RecordFromRow when the list is saved. The tick and the delete state are kept in
 * step on the way in and by both setters, so a row marked deleted does not stay ticked. Changes to
 * many rows, and appends, are bracketed by a call before and one after; the listener must see the
 * old rows in the first and the new ones in the second.
 */
#include "engine/MailListModel.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <string_view>

#include "engine/RecordFile.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/Files.h"

MailListRow RowFromRecord(const MailListRecord& r)
{
    MailListRow row;
    auto& s = row.SubItems;
    s[siDeleteState] = r.DeleteState;
    s[siVerdict] = r.Verdict;
    s[siPriority] = r.PriorityDigit;
    s[siCharSetType] = r.CharSetText + "[" + r.ContentTypeText + "]";
    // The padded text is what the row keeps and what a save writes back: "1234" becomes four
    // blanks and "1234".
    s[siSize] = PadLeft(r.SizeText, 8);
    s[siFrom] = r.FromText;
    s[siSubject] = r.SubjectText;
    s[siMailbox] = r.Mailbox;
    s[siSeqNo] = r.SeqNo;
    s[siRecipients] = r.RecipientText;
    s[siLocation] = r.SenderLocation;
    s[siDate] = r.DateText;
    s[siMessageKey] = r.MessageKey;
    s[siOrganization] = r.OrganizationText;
    // The delete state is tested after the verdict and wins: a record with "Yes" and "Deleted"
    // comes in unticked, and so is saved without its "Yes".
    row.Checked = plat::Trim(r.Verdict) == "Yes";
    if (plat::Trim(r.DeleteState) == "Deleted")
        row.Checked = false;
    return row;
}

// Sets each field on every path, clearing those without a value, because the save loops reuse one
// record and a skipped field would carry over the previous row's text.
void RecordFromRow(const MailListRow& row, MailListRecord& r)
{
    const auto& s = row.SubItems;
    r.DeleteState = s[siDeleteState];
    r.PriorityDigit = s[siPriority];
    r.SizeText = s[siSize];
    r.FromText = s[siFrom];
    r.SubjectText = s[siSubject];
    r.Mailbox = s[siMailbox];
    r.SeqNo = s[siSeqNo];
    r.RecipientText = s[siRecipients];
    r.SenderLocation = s[siLocation];
    r.DateText = s[siDate];
    r.MessageKey = s[siMessageKey];
    r.OrganizationText = s[siOrganization];

    // Undoes the joining in RowFromRecord: "GB2312[text/html]" splits at index 6 into "GB2312" and
    // "text/html". A text without "[" goes whole into the content type.
    const std::string& kind = s[siCharSetType];
    auto open = kind.find('[');
    if (open == std::string::npos) {
        r.CharSetText.clear();
        r.ContentTypeText = kind;
    } else {
        r.CharSetText.assign(kind, 0, open);
        std::string_view rest(kind);
        rest.remove_prefix(open + 1);
        // Only one closing bracket at the very end is dropped; a "]" elsewhere belongs to the
        // content type.
        if (!rest.empty() && rest.back() == ']')
            rest.remove_suffix(1);
        r.ContentTypeText = rest;
    }

    // The tick decides, not the text shown in the verdict column: unticking a row that shows "Yes"
    // saves an empty verdict.
    if (row.Checked)
        r.Verdict = "Yes";
    else if (s[siVerdict] == "friend")
        r.Verdict = "friend";
    else
        r.Verdict.clear();
}

MailListRecord RecordFromRow(const MailListRow& row)
{
    MailListRecord r;
    RecordFromRow(row, r);
    return r;
}

bool RowMarkedDeleted(const MailListRow& row) { return plat::Trim(row.SubItems[siDeleteState]) == "Deleted"; }

void MailListModel::Clear()
{
    if (listener_)
        listener_->RowsAboutToBeReset();
    rows_.clear();
    if (listener_)
        listener_->RowsReset();
}

void MailListModel::AppendRow(MailListRow row)
{
    // Done before the row is stored, so the listener never sees a deleted row with a tick.
    if (row.Checked && RowMarkedDeleted(row))
        row.Checked = false;
    const std::size_t at = rows_.size();
    if (listener_)
        listener_->RowsAboutToBeAppended(at, 1);
    rows_.push_back(std::move(row));
    if (listener_)
        listener_->RowsAppended(at, 1);
}

// An index out of range throws std::out_of_range. Ticking a deleted row is turned into unticking,
// which for an already unticked row changes nothing and tells the listener nothing.
void MailListModel::SetChecked(std::size_t index, bool checked)
{
    auto& row = rows_.at(index);
    if (checked && RowMarkedDeleted(row))
        checked = false;
    if (row.Checked == checked)
        return;
    row.Checked = checked;
    if (listener_)
        listener_->RowChanged(index);
}

void MailListModel::SetSubItem(std::size_t index, int subItem, std::string text)
{
    auto& row = rows_.at(index);
    // A negative subItem becomes a huge unsigned value in the cast, so at() throws for it as for
    // one that is too large.
    auto& item = row.SubItems.at(static_cast<std::size_t>(subItem));
    // Worked out before text is moved from below. Changing the delete state away from "Deleted"
    // later does not bring the tick back.
    const bool untick = row.Checked && subItem == siDeleteState && plat::Trim(text) == "Deleted";
    if (item == text && !untick)
        return;
    item = std::move(text);
    if (untick)
        row.Checked = false;
    if (listener_)
        listener_->RowChanged(index);
}

// Sorts indexes rather than rows, which yields the returned mapping directly. Rows C, A, B give
// {1, 2, 0}: the row now first was at index 1. less must be a strict weak ordering, as
// std::stable_sort requires.
std::vector<std::size_t> MailListModel::SortRows(const std::function<bool(const MailListRow&, const MailListRow&)>& less)
{
    if (listener_)
        listener_->RowsAboutToBeReset();
    std::vector<std::size_t> before(rows_.size());
    std::iota(before.begin(), before.end(), std::size_t{0});
    std::stable_sort(before.begin(), before.end(),
                     [&](std::size_t a, std::size_t b) { return less(rows_[a], rows_[b]); });
    // Rows are moved only once the sort is finished, since the comparison reads them in their old
    // places. Each index occurs once in before, so no row is moved from twice.
    std::vector<MailListRow> sorted;
    sorted.reserve(rows_.size());
    for (const std::size_t i : before)
        sorted.push_back(std::move(rows_[i]));
    rows_.swap(sorted);
    if (listener_)
        listener_->RowsReset();
    return before;
}

void MailListModel::AddMailRow(const MailListRecord& record) { AppendRow(RowFromRecord(record)); }

void MailListModel::LoadMailList(const std::string& fileName, bool clearFirst)
{
    if (fileName.empty())
        return;
    RecordFile file(kMailListRecordSize);
    if (!file.OpenRead(fileName))
        return;
    // The whole file is read before the rows change, so that the change is
    // announced once, with its size, and the view redraws once.
    std::vector<MailListRow> loaded;
    std::string buf(kMailListRecordSize, '\0');
    while (file.ReadNext(buf.data()))
        loaded.push_back(RowFromRecord(DecodeMailListRecord(buf.data())));
    file.Close();
    // A file that opens but holds no records still empties the list here; when appending, such a
    // file causes no announcement.
    if (clearFirst) {
        if (listener_)
            listener_->RowsAboutToBeReset();
        rows_ = std::move(loaded);
        if (listener_)
            listener_->RowsReset();
        return;
    }
    if (loaded.empty())
        return;
    const std::size_t first = rows_.size(), count = loaded.size();
    if (listener_)
        listener_->RowsAboutToBeAppended(first, count);
    rows_.insert(rows_.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
    if (listener_)
        listener_->RowsAppended(first, count);
}

// Rows are encoded into a buffer of 64 records and written by record number. 130 rows make two
// full writes at records 0 and 64, then a last one of 2 records at 128.
int MailListModel::SaveMailList(const std::string& fileName) const
{
    if (fileName.empty())
        return 0;
    // The list of the last run is written over, not emptied first, and some
    // rows at a time: a check run's list has thousands of rows, and one
    // write for each would cost more than making the records.
    RecordFile file(kMailListRecordSize);
    if (!file.OpenRewrite(fileName))
        return errno != 0 ? errno : EIO;
    constexpr std::size_t kBatch = 64;
    std::string buf(kBatch * kMailListRecordSize, '\0');
    std::size_t filled = 0, written = 0;
    int err = 0;
    MailListRecord record;   // one for all rows: its texts keep their room
    for (const auto& row : rows_) {
        RecordFromRow(row, record);
        EncodeMailListRecord(record, buf.data() + filled * kMailListRecordSize);
        if (++filled == kBatch) {
            if (!file.WriteMany(written, buf.data(), filled)) {
                err = errno;
                break;
            }
            written += filled;
            filled = 0;
        }
    }
    if (err == 0 && filled > 0) {
        if (file.WriteMany(written, buf.data(), filled))
            written += filled;
        else
            err = errno;
    }
    // Writing over a longer earlier list would leave its last records behind the new ones, so the
    // file is cut after the records written. The cut is tried after a failed write too, but the
    // first error is the one returned.
    if (!file.CutAfter(written) && err == 0)
        err = errno;
    file.Close();
    return err;
}

// Batches as SaveMailList does, but the single writes are not checked: the loop stops once the
// file is no longer Ok, and the result is read from Error() after Commit(), so a failure in the
// rename counts as well.
int MailListModel::SaveMailListAs(const std::string& fileName) const
{
    if (fileName.empty())
        return 0;
    plat::ReplacingFile file(fileName, plat::ReplaceTarget::UserChosen);
    constexpr std::size_t kBatch = 64;
    std::string buf(kBatch * kMailListRecordSize, '\0');
    std::size_t filled = 0;
    MailListRecord record;
    for (const auto& row : rows_) {
        if (!file.Ok())
            break;
        RecordFromRow(row, record);
        EncodeMailListRecord(record, buf.data() + filled * kMailListRecordSize);
        if (++filled == kBatch) {
            file.Write(buf.data(), buf.size());
            filled = 0;
        }
    }
    // Only the filled part is written; the rest of the buffer may still hold records of the
    // previous batch.
    if (filled > 0)
        file.Write(buf.data(), filled * kMailListRecordSize);
    file.Commit();
    return file.Error();
}
