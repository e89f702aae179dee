/*
 * Creates the uniformly styled widgets of the wizard and keeps list rows tied to their GBK bytes.
 * Rows are compared, searched and read back through RowGbk, so sorting and saving use the stored
 * bytes rather than the displayed text.
 */
#include "ui/wizard/WizardWidgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>

#include "engine/RuleEdit.h"
#include "platform/ByteText.h"
#include "ui/QtText.h"

namespace ui::wizard {

// Read at call time, when the application has its palette; a box keeps the colour it was built
// with.
QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

TRFlatMaskEdit* FlatBox(QWidget* parent, const char* objectName, const QColor& flat, const std::string& mask)
{
    auto* box = new TRFlatMaskEdit(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->SetColorFocused(kFocused);
    box->SetColorBorder(kBorder);
    box->SetColorFlat(flat);
    if (!mask.empty())
        box->SetEditMask(mask);
    return box;
}

QLabel* Text(QWidget* parent, const QString& text, bool wrap)
{
    auto* label = new QLabel(text, parent);
    // Without this, QLabel would guess the format and could render text containing tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// QString::trimmed would also strip Unicode spaces such as U+3000, which stay here. For " ab" plus
// a tab, b stops at 1 and e at 3, giving "ab"; a text of blanks only gives an empty one.
QString Trimmed(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

std::string GbkOf(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return ToGbk(text);
    return text.toLatin1().toStdString();
}

std::string TrimmedGbk(const QString& text) { return GbkOf(Trimmed(text)); }

bool FitsGbk(const QString& text) { return FromGbk(ToGbk(text)) == text; }

namespace {

constexpr int kGbkRole = Qt::UserRole + 7;

} // namespace

QTreeWidget* ReportList(QWidget* parent, const char* objectName, const QStringList& columns,
                        QAbstractItemView::SelectionMode selection)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(objectName));
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionMode(selection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformRowHeights(true);
    list->header()->setSectionsMovable(false);
    return list;
}

QTreeWidgetItem* InsertSorted(QTreeWidget* list, const QStringList& texts)
{
    return InsertSorted(list, new QTreeWidgetItem(texts));
}

// The list must already be in this order. An equal row moves lo past it, so a new row lands behind
// its equals: with three equal rows lo goes 0, 2, 3.
QTreeWidgetItem* InsertSorted(QTreeWidget* list, QTreeWidgetItem* item)
{
    const std::string key = RowGbk(item);
    // Bisection: the lists hold up to many thousands of ranges.
    int lo = 0, hi = list->topLevelItemCount();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (SystemTextCompare(RowGbk(list->topLevelItem(mid)), key) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    list->insertTopLevelItem(lo, item);
    return item;
}

// Calling setText on such a row later leaves the kept bytes unchanged, and RowGbk would still
// return the old ones.
QTreeWidgetItem* GbkRow(const std::string& gbk)
{
    auto* row = new QTreeWidgetItem(QStringList{FromGbk(gbk)});
    row->setData(0, kGbkRole, QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())));
    return row;
}

std::string RowGbk(const QTreeWidgetItem* row)
{
    const QVariant kept = row->data(0, kGbkRole);
    // Validity is tested, not length, so a row kept with empty bytes still counts as kept.
    if (kept.isValid())
        return kept.toByteArray().toStdString();
    return GbkOf(row->text(0));
}

// Only the row's side is trimmed; the caller must pass gbk already trimmed, or it cannot match.
QTreeWidgetItem* FindRow(QTreeWidget* list, const std::string& gbk)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (plat::Trim(RowGbk(list->topLevelItem(i))) == gbk)
            return list->topLevelItem(i);
    return nullptr;
}

std::vector<std::string> RowTexts(const QTreeWidget* list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list->topLevelItemCount()));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back(RowGbk(list->topLevelItem(i)));
    return out;
}

} // namespace ui::wizard
