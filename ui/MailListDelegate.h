#pragma once
// Paints the mail list's cells as the list draws them: pictures of the row
// pictures list for the tick, delete state, verdict, priority and content
// kind, and opaque texts in blue, green or grey, shortened with "..." when
// they are too wide for their column. Nothing of the style's own item
// drawing is used (no check box, no selection colour).
#include <QColor>
#include <QFontMetrics>
#include <QStyledItemDelegate>
#include <string>

#include "engine/MailListModel.h"

namespace ui {

// What one cell of a row shows.
struct TCellLook {
    int picture = -1;    // row picture index, -1 for none
    bool hasText = false;
    QString text;        // as drawn
    QColor colour;
    bool operator==(const TCellLook&) const = default;
};

class TMailListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr QColor kCream{255, 251, 240};
    static constexpr QColor kFocusYellow{255, 255, 0};
    static constexpr QColor kBlue{0, 0, 255};
    static constexpr QColor kGreen{0, 128, 0};
    static constexpr QColor kGrey{128, 128, 128};
    static constexpr int kRowHeight = 20;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The look of column (0 to 14) of a row whose column is columnWidth wide,
    // in the list's font.
    static TCellLook Look(const MailListRow& row, int column, int columnWidth, const QFontMetrics& metrics);
    // A text of columns 6 to 14 as the column fits it: when its width plus
    // five letter widths (an "a" and a pixel) exceeds the column, its first
    // (width div letter) - 5 bytes and "...", never half a double-byte
    // character.
    static std::string ShortenText(const std::string& gbk, int columnWidth, const QFontMetrics& metrics);
    // The first at most n bytes of a GBK text, not cutting a character.
    static std::string CutGbk(const std::string& gbk, int n);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The tick is the list's own business (a click on the first column):
    // the style's check box handling would toggle it a second time.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return false;
    }
};

} // namespace ui
