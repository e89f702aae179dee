#include "ui/MailListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "ui/MailListDelegate.h"
#include "ui/MailListItemModel.h"
#include "ui/MessageFiles.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"
#include "ui/letter.h"

namespace ui {

TMailListView::TMailListView(MailListModel& rows, std::string appDir, QWidget* parent)
    : QTreeView(parent), rows_(rows), appDir_(std::move(appDir)), model_(new TMailListItemModel(rows, this)),
      delegate_(new TMailListDelegate(this))
{
    setObjectName("lvMailList");
    // The header has no sections until the model is set, so the column widths and resize modes
    // below depend on this coming first.
    setModel(model_);
    setItemDelegate(delegate_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // One height can serve for all rows because the delegate's sizeHint ignores the index.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);

    QHeaderView* h = header();
    // Column 13 is a single pixel wide, which a larger minimum would not allow for.
    h->setMinimumSectionSize(1);
    h->setStretchLastSection(false);
    h->setSectionsClickable(true);
    h->setSectionsMovable(false);
    h->setSortIndicatorShown(false);
    h->setHighlightSections(false);
    for (int c = 0; c < TMailListItemModel::kColumns; ++c) {
        h->resizeSection(c, kColumnWidths[c]);
        const bool fixed = c <= 4 || c == 13;
        h->setSectionResizeMode(c, fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
    connect(h, &QHeaderView::sectionClicked, this, &TMailListView::lvMailListColumnClick);
}

TMailListView::~TMailListView() = default;

int TMailListView::CompareListText(std::string_view a, std::string_view b)
{
    // Equal bytes fold alike, so runs of them are skipped whole; only a pair
    // that differs is folded.
    const std::size_t n = std::min(a.size(), b.size());
    // Bytes are taken as unsigned, so those above 127 sort after ASCII instead of before it.
    auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : static_cast<int>(c); };
    std::size_t i = 0;
    while (true) {
        // For "abC" and "abd" the common "ab" is skipped, then C (67) meets d folded to D (68) and
        // the result is -1. If the shorter text runs out first, the lengths decide: "ab" against
        // "abcd" gives -2.
        i = static_cast<std::size_t>(std::mismatch(a.data() + i, a.data() + n, b.data() + i).first - a.data());
        if (i >= n)
            return static_cast<int>(a.size()) - static_cast<int>(b.size());
        const int d = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (d != 0)
            return d;
        ++i;
    }
}

void TMailListView::lvMailListColumnClick(int column)
{
    if (column < 0 || column >= TMailListItemModel::kColumns)
        return;
    if (column == 0) {
        checkAllState_ = !checkAllState_;
        model_->BeginChanges();
        for (std::size_t i = 0; i < rows_.RowCount(); ++i)
            if (rows_.Row(i).SubItems[siDeleteState] != "Deleted")
                rows_.SetChecked(i, checkAllState_);
        model_->EndChanges();
        return;
    }
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    const bool ascending = sortAscending_;
    // The selected and the focused row stay selected and focused where the
    // sort puts them, as the list keeps them on the row, not the place.
    const int selected = SelectedRow();
    const QModelIndex current = currentIndex();
    const int focused = current.isValid() ? current.row() : -1;
    const int focusedColumn = current.isValid() ? current.column() : 0;
    const std::vector<std::size_t> before = rows_.SortRows([column, ascending](const MailListRow& x, const MailListRow& y) {
        const int d = CompareListText(TMailListItemModel::ColumnText(x, column), TMailListItemModel::ColumnText(y, column));
        return ascending ? d < 0 : d > 0;
    });
    int newSelected = -1, newFocused = -1;
    for (std::size_t now = 0; now < before.size(); ++now) {
        if (static_cast<int>(before[now]) == selected)
            newSelected = static_cast<int>(now);
        if (static_cast<int>(before[now]) == focused)
            newFocused = static_cast<int>(now);
    }
    if (newFocused >= 0)
        selectionModel()->setCurrentIndex(model_->index(newFocused, focusedColumn), QItemSelectionModel::NoUpdate);
    if (newSelected >= 0)
        selectionModel()->select(model_->index(newSelected, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TMailListView::CheckAllButFirst(bool checked)
{
    model_->BeginChanges();
    // Starts at 1, so a list of one row is left alone. Unlike the header click, it does not test
    // the delete state itself.
    for (std::size_t i = 1; i < rows_.RowCount(); ++i)
        rows_.SetChecked(i, checked);
    model_->EndChanges();
}

int TMailListView::SelectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList sel = selectionModel()->selectedRows();
    if (sel.isEmpty() || sel.first().row() >= static_cast<int>(rows_.RowCount()))
        return -1;
    return sel.first().row();
}

void TMailListView::SelectRow(int row)
{
    // Checked against the rows the model has announced, so a row still being gathered cannot be
    // selected and clears the selection instead.
    if (row < 0 || row >= model_->rowCount()) {
        clearSelection();
        return;
    }
    setCurrentIndex(model_->index(row, 0));
    selectionModel()->select(model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TMailListView::lvMailListClick()
{
    if (rows_.RowCount() == 0 || !memText_)
        return;
    QPlainTextEdit* memo = memText_;
    memo->setUpdatesEnabled(false);
    memo->clear();
    QStringList lines;
    const int sel = SelectedRow();
    if (sel >= 0) {
        const MailListRow& row = rows_.Row(static_cast<std::size_t>(sel));
        const auto& s = row.SubItems;
        bool failed = false;
        const TMessageFiles files = FindMessageFiles(appDir_, s[siMessageKey]);
        if (files.Exists()) {
            const TPlainTextCopy copy = MakePlainTextCopy(files);
            if (!copy.Ok()) {
                failed = true;
                Services().ErrorBox(window(), QStringLiteral("Cannot open file \"%1\". %2")
                                                  .arg(QString::fromLocal8Bit(files.text.c_str()),
                                                       QString::fromLocal8Bit(std::strerror(copy.error))));
            } else {
                // A NUL must not hide the rest of the message.
                for (std::string_view line : SplitByteLines(copy.bytes))
                    lines << FromGbkShown(line);
            }
        }
        if (!failed) {
            lines << QString() << QString(32, QLatin1Char('=')) << QString();
            lines << QStringLiteral("发件人：") + FromGbk(s[siFrom]) << QStringLiteral("标题：") + FromGbk(s[siSubject])
                  << QStringLiteral("组织：") + FromGbk(s[siOrganization])
                  << QStringLiteral("收件人：") + FromGbk(s[siRecipients])
                  << QStringLiteral("地址：") + FromGbk(s[siLocation])
                  << QStringLiteral("优先级：") + FromGbk(PriorityWord(s[siPriority]))
                  << QStringLiteral("时间：") + FromGbk(s[siDate]);
        }
        memo->setPlainText(lines.join(QLatin1Char('\n')));
    }
    memo->setUpdatesEnabled(true);
    memo->raise();
    memo->viewport()->update();
}

void TMailListView::lvMailListDblClick()
{
    const int sel = SelectedRow();
    if (sel < 0)
        return;
    // The window gets its own copy: the list may change while it is open.
    const MailListRow row = rows_.Row(static_cast<std::size_t>(sel));
    OpenMessageWindow(window(), row, appDir_);
}

void TMailListView::ToggleTick(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.RowCount()))
        return;
    // Only asks for the opposite tick; the repaint comes from the model's dataChanged.
    rows_.SetChecked(static_cast<std::size_t>(row), !rows_.Row(static_cast<std::size_t>(row)).Checked);
}

void TMailListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // The tree view would look at every row of the range for a new height
    // and for children, and the item view would measure every row's place:
    // a change of many rows repaints what is shown instead.
    if (topLeft.row() == bottomRight.row())
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    else
        viewport()->update();
}

void TMailListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QHeaderView* h = header();
    const int row = index.row();
    const QRect r = option.rect;
    painter->fillRect(r, Qt::white);
    const QModelIndex current = currentIndex();
    const bool focused = current.isValid() && current.row() == row;
    for (int c = 0; c < TMailListItemModel::kColumns; ++c) {
        if (h->isSectionHidden(c))
            continue;
        QStyleOptionViewItem cell = option;
        cell.rect = QRect(h->sectionViewportPosition(c), r.top(), h->sectionSize(c), r.height());
        // The state is reduced to focus alone, which the delegate turns into a yellow text
        // background. It follows the current row, not the selection.
        cell.state = focused ? QStyle::State_HasFocus : QStyle::State_None;
        delegate_->paint(painter, cell, model_->index(row, c));
    }
    if (focused) {
        // The frame ends with column 13, leaving column 14 outside. At the initial widths,
        // unscrolled, that edge is 906. The 1 taken off below makes up for drawRect drawing one
        // pixel beyond the given width and height.
        const int right = h->sectionViewportPosition(13) + h->sectionSize(13);
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(r.left(), r.top(), right - r.left() - 1, r.height() - 1));
    }
}

void TMailListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // Noted before the base class handles the press, so it describes the list as it was when the
    // button went down.
    pressOnTick_ = event->button() == Qt::LeftButton && at.isValid() && at.column() == 0;
    QTreeView::mousePressEvent(event);
}

void TMailListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    // A tick needs both press and release in column 0; the row under the release is the one
    // toggled.
    if (pressOnTick_ && at.isValid() && at.column() == 0)
        ToggleTick(at.row());
    pressOnTick_ = false;
    // Runs after the base class and the toggle, so the preview reads the settled selection.
    if (event->button() == Qt::LeftButton)
        lvMailListClick();
}

void TMailListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Not the tree's own double click: it would try to expand the row.
    pressOnTick_ = false;
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        lvMailListDblClick();
}

void TMailListView::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the selected row and still goes on to the base class; Space works on the current
    // row and stops here, so the view's own use of that key does not follow.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        lvMailListDblClick();
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        ToggleTick(currentIndex().row());
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace ui
