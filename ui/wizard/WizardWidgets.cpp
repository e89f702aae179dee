/*
 * Builds the preconfigured widgets the wizard pages are made of and keeps report lists in order.
 * Text passes between QString and GBK bytes here, because the engine's comparison works on GBK
 * strings while the widgets hold QString. InsertSorted depends on a list's rows already standing
 * in the order it uses itself, so rows added by other means must follow that order too.
 */
#include "ui/wizard/WizardWidgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>

#include "engine/RuleEdit.h"
#include "ui/QtText.h"

namespace ui::wizard {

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
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QString Trimmed(const QString& text)
{
    // QString::trimmed() would also strip wider Unicode spaces such as U+3000, which stay here.
    // Text made of blanks alone ends with b equal to e and gives an empty string.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

std::string GbkOf(const QString& text)
{
    // The first character from U+0080 up sends the whole text to the converter. Below that,
    // Latin-1 and GBK bytes are the same, so toLatin1 loses nothing.
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return ToGbk(text);
    return text.toLatin1().toStdString();
}

std::string TrimmedGbk(const QString& text) { return GbkOf(Trimmed(text)); }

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

QTreeWidgetItem* InsertSorted(QTreeWidget* list, QTreeWidgetItem* item)
{
    const std::string key = GbkOf(item->text(0));
    // Bisection: the lists hold up to many thousands of ranges.
    int lo = 0, hi = list->topLevelItemCount();
    // Rows before lo compare less than or equal to key, and rows from hi on compare greater. An
    // equal row therefore goes after its equals: adding b to a, b, b, c tests row 2 (lo = 3), then
    // row 3 (hi = 3), and inserts at 3.
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (SystemTextCompare(GbkOf(list->topLevelItem(mid)->text(0)), key) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    list->insertTopLevelItem(lo, item);
    return item;
}

QTreeWidgetItem* FindRow(QTreeWidget* list, const QString& text)
{
    // Only the row's side is trimmed, so a text passed with outer blanks never matches.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (Trimmed(list->topLevelItem(i)->text(0)) == text)
            return list->topLevelItem(i);
    return nullptr;
}

std::vector<std::string> RowTexts(const QTreeWidget* list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list->topLevelItemCount()));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out.push_back(GbkOf(list->topLevelItem(i)->text(0)));
    return out;
}

} // namespace ui::wizard
