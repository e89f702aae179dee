/*
 * Turns one row of the mail list into what its cells show, then paints it. Look settles picture,
 * text and colour without touching a painter, and calls ShortenText, which relies on CutGbk, for
 * the text columns after the size. paint fetches the row from the model and draws what Look
 * returned. Cut lengths are counted in GBK bytes, so a text becomes the drawn QString only after
 * it has been shortened.
 */
#include "ui/MailListDelegate.h"

#include <QPainter>

#include "platform/ByteText.h"
#include "ui/MailListItemModel.h"
#include "ui/Pictures.h"
#include "ui/QtText.h"

namespace ui {

std::string TMailListDelegate::CutGbk(const std::string& gbk, int n)
{
    // ShortenText passes a negative count for a narrow column; cast to std::size_t it would become
    // a huge limit and let the whole text through.
    if (n <= 0)
        return {};
    std::size_t end = 0;
    const std::size_t limit = static_cast<std::size_t>(n);
    while (end < gbk.size()) {
        // A lead byte at the very end has no partner and counts as one byte. With n = 3 and two
        // double-byte characters, end reaches 2, the next step would need 4, and 2 bytes are
        // returned.
        const std::size_t len = plat::IsGbkLeadByte(gbk[end]) && end + 1 < gbk.size() ? 2 : 1;
        if (end + len > limit)
            break;
        end += len;
    }
    return gbk.substr(0, end);
}

std::string TMailListDelegate::ShortenText(const std::string& gbk, int columnWidth, const QFontMetrics& metrics)
{
    const int a = metrics.horizontalAdvance(QLatin1Char('a')) + 1;
    if (metrics.horizontalAdvance(FromGbk(gbk)) + 5 * a <= columnWidth)
        return gbk;
    // With a = 8 and a column of 100 pixels, a text wider than 60 is cut to 100 / 8 - 5 = 7 bytes
    // plus the dots. Under six units of width only the dots remain.
    return CutGbk(gbk, columnWidth / a - 5) + "...";
}

TCellLook TMailListDelegate::Look(const MailListRow& row, int column, int columnWidth, const QFontMetrics& metrics)
{
    TCellLook look;
    const auto& s = row.SubItems;
    // The mark sits inside the size text, apart from siDeleteState; it changes the pictures of
    // columns 0 and 2 and turns the texts grey.
    const bool checkDeleted = s[siSize].find('!') != std::string::npos;
    switch (column) {
    case 0:
        look.picture = checkDeleted ? 10 : row.Checked ? 8 : 9;
        break;
    case 1:
        if (s[siDeleteState] == "Deleted")
            look.picture = 0;
        break;
    case 2:
        if (s[siVerdict] == "Yes")
            look.picture = checkDeleted ? 2 : 1;
        else if (s[siVerdict] == "friend")
            look.picture = 11;
        break;
    case 3: {
        const std::string p = plat::Trim(s[siPriority]);
        // Only these exact texts have a picture; "1", "3" and an empty priority show none.
        look.picture = p == "5" ? 5 : p == "4" ? 6 : p == "2" ? 7 : -1;
        break;
    }
    case 4:
        look.picture = plat::LowerCase(s[siCharSetType]).find("text/plain") != std::string::npos ? 4 : 3;
        break;
    case 5: {
        look.hasText = true;
        std::string size = s[siSize];
        if (checkDeleted) {
            size.erase(size.find('!'), 1);
            look.colour = kGrey;
        } else {
            look.colour = kBlue;
        }
        look.text = FromGbk(size);
        break;
    }
    default:
        if (column < 6 || column >= TMailListItemModel::kColumns)
            break;
        look.hasText = true;
        look.colour = checkDeleted ? kGrey : kGreen;
        look.text = FromGbk(ShortenText(TMailListItemModel::ColumnText(row, column), columnWidth, metrics));
        break;
    }
    return look;
}

void TMailListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TMailListItemModel*>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const QRect r = option.rect;
    const QFontMetrics& fm = option.fontMetrics;
    const TCellLook look = Look(model->RowAt(index.row()), index.column(), r.width(), fm);
    const int x = r.left() + 2, y = r.top() + 2;
    if (look.picture >= 0)
        painter->drawPixmap(x, y, RowPicture(look.picture));
    if (look.hasText && !look.text.isEmpty()) {
        // Opaque: the text's own box is filled first.
        const QRect box(x, y, fm.horizontalAdvance(look.text), fm.height());
        painter->fillRect(box, (option.state & QStyle::State_HasFocus) ? kFocusYellow : kCream);
        painter->setFont(option.font);
        painter->setPen(look.colour);
        // drawText takes the baseline, not the top edge, hence the ascent.
        painter->drawText(x, y + fm.ascent(), look.text);
    }
}

QSize TMailListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // A font 14 pixels high still gives 20; one of 20 gives 24.
    return QSize(20, std::max(kRowHeight, option.fontMetrics.height() + 4));
}

} // namespace ui
