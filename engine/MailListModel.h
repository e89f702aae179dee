#pragma once
// The rows of the main window's mail list, owned by the engine. A row is an
// empty caption carrying the tick and 14 sub-item texts; the list view shows
// them, and the mail-list files are loaded into and saved from them. Touched
// only on the main thread: workers reach it through hand-overs, so it has no
// lock of its own.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/MailListRecord.h"

inline constexpr int kMailListSubItems = 14;

// Sub-item indexes of a row.
enum MailListSubItem : int {
    siDeleteState = 0,
    siVerdict = 1,
    siPriority = 2,
    siCharSetType = 3,   // CharSetText + "[" + ContentTypeText + "]"
    siSize = 4,          // SizeText padded on the left to 8 bytes
    siFrom = 5,
    siSubject = 6,
    siMailbox = 7,
    siSeqNo = 8,
    siRecipients = 9,
    siLocation = 10,
    siDate = 11,
    siMessageKey = 12,
    siOrganization = 13,
};

struct MailListRow {
    bool Checked = false;
    std::string Caption;   // always empty; it carries the check box
    std::array<std::string, kMailListSubItems> SubItems;

    bool operator==(const MailListRow&) const = default;
};

// The row a record gives, tick included: ticked when the trimmed verdict is
// "Yes", unticked again when the trimmed delete state is "Deleted".
MailListRow RowFromRecord(const MailListRecord& record);
// Whether the row is marked deleted: its trimmed delete state is "Deleted".
bool RowMarkedDeleted(const MailListRow& row);
// The record a row gives when the list is saved: every sub-item back into its
// field, column 3 split at its first "[", and the verdict "Yes" for a ticked
// row, "friend" for an unticked row whose sub-item 1 is exactly "friend",
// else empty.
MailListRecord RecordFromRow(const MailListRow& row);
// The same, into a record whose every field it sets.
void RecordFromRow(const MailListRow& row, MailListRecord& into);

class MailListModel {
public:
    // Told about every change, on the main thread. A change of many rows is
    // announced before it is made and again once it is done, each exactly
    // once, so that a view's item model can bracket it; while a change is
    // announced the rows are as they were, and once it is done they are as
    // they are now. A tick or a text of one row is told after the change.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Rows are about to be removed, replaced or reordered (clear, a load
        // that clears first, sort).
        virtual void RowsAboutToBeReset() = 0;
        // They were: read them all again.
        virtual void RowsReset() = 0;
        // count rows are about to be appended, starting at index first.
        virtual void RowsAboutToBeAppended(std::size_t first, std::size_t count) = 0;
        // They were.
        virtual void RowsAppended(std::size_t first, std::size_t count) = 0;
        // The tick or a text of one row changed.
        virtual void RowChanged(std::size_t index) = 0;
    };

    void SetListener(Listener* listener) { listener_ = listener; }

    std::size_t RowCount() const { return rows_.size(); }
    const MailListRow& Row(std::size_t index) const { return rows_.at(index); }
    const std::vector<MailListRow>& Rows() const { return rows_; }

    void Clear();
    // A row marked deleted comes in unticked, whatever its tick was.
    void AppendRow(MailListRow row);
    // A row marked deleted (trimmed delete state "Deleted") is never ticked:
    // the server no longer has its message, and a tick would send the
    // deletion again.
    void SetChecked(std::size_t index, bool checked);
    // Marking a row deleted through its delete state unticks it too.
    void SetSubItem(std::size_t index, int subItem, std::string text);
    // Reorders the rows, keeping rows that compare equal in their order;
    // less gives the order (the view's compare rule). Returns, for each row
    // as it now stands, the index it had before, so a view can keep its
    // selection on the same rows.
    std::vector<std::size_t> SortRows(const std::function<bool(const MailListRow&, const MailListRow&)>& less);

    // A checking worker's record becomes one more row.
    void AddMailRow(const MailListRecord& record);
    // Appends one row per record of the file, in file order. An empty name,
    // or a file that cannot be opened, changes nothing (clearFirst included).
    void LoadMailList(const std::string& fileName, bool clearFirst);
    // Writes one record per row, in list order, replacing the file. An empty
    // name, or a file that cannot be created, does nothing. Returns 0, or the
    // cause (an errno value) when the rows did not all go in.
    int SaveMailList(const std::string& fileName) const;
    // The same for a list the user saves: written under a temporary name and
    // renamed into place, so that a failed save leaves no partial file; a
    // link at the name is followed and a replaced file keeps its mode.
    int SaveMailListAs(const std::string& fileName) const;

private:
    std::vector<MailListRow> rows_;
    Listener* listener_ = nullptr;
};
