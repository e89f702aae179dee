#pragma once
// The mail list lvMailList: a report view over the rows with a tick in front
// of every row, drawn whole by its delegate, sorted by a click on a column
// header (the first header ticks or unticks every row instead), previewed in
// the memo under it on a click, and opened in the message window on a double
// click, Enter or the command "信件属性".
#include <QTreeView>
#include <string>
#include <string_view>

#include "engine/MailListModel.h"

class QPlainTextEdit;

namespace ui {

class TMailListItemModel;
class TMailListDelegate;

class TMailListView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int kColumnWidths[15] = {20, 20, 20, 20, 20, 80, 100, 200, 100, 25, 100, 100, 100, 1, 50};

    TMailListView(MailListModel& rows, std::string appDir, QWidget* parent = nullptr);
    ~TMailListView() override;

    TMailListItemModel& ItemModel() const { return *model_; }
    TMailListDelegate& Delegate() const { return *delegate_; }
    // The memo the preview fills.
    void SetPreviewMemo(QPlainTextEdit* memo) { memText_ = memo; }

    // Column and direction sorted last, and the tick the first header gave.
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }
    bool CheckAllState() const { return checkAllState_; }

    // A click on a column header.
    void lvMailListColumnClick(int column);
    // The compare rule: bytes, A to Z and a to z alike, then the lengths.
    static int CompareListText(std::string_view a, std::string_view b);
    // The menu's tick and untick: every row but the first.
    void CheckAllButFirst(bool checked);
    // The preview of the selected row (a mouse click on the list).
    void lvMailListClick();
    // Opens the selected row in the message window.
    void lvMailListDblClick();
    // The selected row, -1 for none.
    int SelectedRow() const;
    // Selects a row as a click would, without the click's preview.
    void SelectRow(int row);

protected:
    // Rows are all one height and have no children: a change of their data
    // needs no new layout, only a repaint, however many rows it covers.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ToggleTick(int row);

    MailListModel& rows_;
    std::string appDir_;
    TMailListItemModel* model_;
    TMailListDelegate* delegate_;
    QPlainTextEdit* memText_ = nullptr;
    int sortColumn_ = 0;
    bool sortAscending_ = false;
    bool checkAllState_ = false;
    bool pressOnTick_ = false;
};

} // namespace ui
