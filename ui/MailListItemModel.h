#pragma once
// The Qt item model of the mail list over the engine's rows: fifteen columns
// (column 0 the tick, column k the row's sub-item k - 1), texts converted
// from GBK when they are shown. It hears every change of the rows through
// their listener and announces it to the views before and after, so a view
// never reads a half-changed list.
#include <QAbstractTableModel>
#include <QTimer>
#include <string>

#include "engine/MailListModel.h"

namespace ui {

class TMailListItemModel : public QAbstractTableModel, private MailListModel::Listener {
    Q_OBJECT
public:
    static constexpr int kColumns = 15;

    explicit TMailListItemModel(MailListModel& rows, QObject* parent = nullptr);
    ~TMailListItemModel() override;

    MailListModel& Rows() { return rows_; }
    const MailListRow& RowAt(int row) const { return rows_.Row(static_cast<std::size_t>(row)); }
    // The GBK text of a column of a row: empty for column 0 (the caption).
    static const std::string& ColumnText(const MailListRow& row, int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Many single-row changes in a row (tick all): while a bracket is open
    // the changes are gathered and told once, when the outermost closes.
    void BeginChanges();
    void EndChanges();

    // While a check run adds its rows one by one, the views are told about
    // the new rows a few times a second, all that came since at once; the
    // model shows them from then on. Turning it off tells the rest at once.
    void SetGatherAppends(bool on);
    bool GatherAppends() const { return gather_; }
    // Tells the views about the rows gathered so far.
    void FlushAppends();
    static constexpr int kGatherMs = 150;

private:
    void RowsAboutToBeReset() override;
    void RowsReset() override;
    void RowsAboutToBeAppended(std::size_t first, std::size_t count) override;
    void RowsAppended(std::size_t first, std::size_t count) override;
    void RowChanged(std::size_t index) override;

    MailListModel& rows_;
    // The rows the views know of; behind the engine's while appends gather.
    int shown_ = 0;
    bool gather_ = false;
    QTimer gatherTimer_;
    int bracket_ = 0;
    int changedFirst_ = -1;
    int changedLast_ = -1;
};

} // namespace ui
