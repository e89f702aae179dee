/*
 * Presents the engine's rows to Qt's views and passes on their changes. Everything a view may ask
 * for is limited by shown_, the number of rows announced so far, which can lag behind the engine's
 * count while appends are gathered. The listener methods come in pairs around a reset or an
 * append, and shown_ moves only between Qt's matching begin and end calls. Changes of single rows
 * go out at once, or as one range when a bracket is open.
 */
#include "ui/MailListItemModel.h"

#include "ui/QtText.h"

namespace ui {

namespace {

const char* const kTitles[TMailListItemModel::kColumns] = {
    "", "", "", "", "", "长度", "发件人", "标题", "邮箱", "序号", "收件人", "发件人所在地", "发件时间", "标记", "组织名称",
};

} // namespace

TMailListItemModel::TMailListItemModel(MailListModel& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), shown_(static_cast<int>(rows.RowCount()))
{
    gatherTimer_.setSingleShot(true);
    gatherTimer_.setInterval(kGatherMs);
    connect(&gatherTimer_, &QTimer::timeout, this, &TMailListItemModel::FlushAppends);
    // The model registers itself last, when shown_ and the timer are ready for a call.
    rows_.SetListener(this);
}

// The rows must outlive the model, since it still signs off from them here.
TMailListItemModel::~TMailListItemModel() { rows_.SetListener(nullptr); }

const std::string& TMailListItemModel::ColumnText(const MailListRow& row, int column)
{
    if (column <= 0 || column > kMailListSubItems)
        return row.Caption;
    // Column 1 reads sub-item 0. The reference points into the row and is good only as long as the
    // row is.
    return row.SubItems[static_cast<std::size_t>(column - 1)];
}

int TMailListItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_;
}

int TMailListItemModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TMailListItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns)
        return {};
    const MailListRow& row = RowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return {};
        return FromGbk(ColumnText(row, index.column()));
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return row.Checked ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool TMailListItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= rowCount())
        return false;
    // A row marked deleted stays unticked: the rows refuse the tick.
    rows_.SetChecked(static_cast<std::size_t>(index.row()), value.toInt() == Qt::Checked);
    return true;
}

QVariant TMailListItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return {};
    return QString::fromUtf8(kTitles[section]);
}

Qt::ItemFlags TMailListItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void TMailListItemModel::SetGatherAppends(bool on)
{
    if (gather_ == on)
        return;
    gather_ = on;
    if (!on)
        FlushAppends();
}

void TMailListItemModel::FlushAppends()
{
    // A direct call also cancels the pending shot, which would find nothing new.
    gatherTimer_.stop();
    const int total = static_cast<int>(rows_.RowCount());
    if (total <= shown_)
        return;
    // Qt wants the last row inclusive: with 10 shown and 14 in the engine, rows 10 to 13 are
    // announced.
    beginInsertRows(QModelIndex(), shown_, total - 1);
    shown_ = total;
    endInsertRows();
}

void TMailListItemModel::BeginChanges() { ++bracket_; }

void TMailListItemModel::EndChanges()
{
    // An end without a begin is ignored, and an inner end only lowers the depth.
    if (bracket_ == 0 || --bracket_ > 0)
        return;
    if (changedFirst_ >= 0) {
        const int first = changedFirst_, last = changedLast_;
        // Cleared before the signal, so that a change made by a receiver starts a fresh range. The
        // range spans lowest to highest: changes to rows 3 and 9 are told as 3 to 9.
        changedFirst_ = changedLast_ = -1;
        emit dataChanged(index(first, 0), index(last, kColumns - 1));
    }
}

void TMailListItemModel::RowsAboutToBeReset()
{
    // Old row numbers mean nothing after a reset, and RowsReset takes in any gathered rows, so
    // both the range and the timer are dropped.
    changedFirst_ = changedLast_ = -1;
    gatherTimer_.stop();
    beginResetModel();
}

void TMailListItemModel::RowsReset()
{
    shown_ = static_cast<int>(rows_.RowCount());
    endResetModel();
}

void TMailListItemModel::RowsAboutToBeAppended(std::size_t first, std::size_t count)
{
    // RowsAppended tests gather_ again; the flag must not change between the two calls, or Qt's
    // begin and end no longer pair up.
    if (gather_)
        return;
    // Nothing is gathered outside a gathering: the new rows follow the shown.
    beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(first + count) - 1);
}

void TMailListItemModel::RowsAppended(std::size_t, std::size_t)
{
    if (gather_) {
        // A running timer is not restarted, so a steady stream of rows cannot keep putting the
        // announcement off.
        if (!gatherTimer_.isActive())
            gatherTimer_.start();
        return;
    }
    shown_ = static_cast<int>(rows_.RowCount());
    endInsertRows();
}

void TMailListItemModel::RowChanged(std::size_t index)
{
    const int row = static_cast<int>(index);
    // A row the views do not know yet is drawn as it is when it is told.
    if (row >= shown_)
        return;
    if (bracket_ > 0) {
        if (changedFirst_ < 0 || row < changedFirst_)
            changedFirst_ = row;
        if (row > changedLast_)
            changedLast_ = row;
        return;
    }
    emit dataChanged(this->index(row, 0), this->index(row, kColumns - 1));
}

} // namespace ui
