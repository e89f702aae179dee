#pragma once
// Small pieces the wizard's pages share: flat boxes in the wizard's colours,
// plain-text labels, the sorted report lists and the trimming the engine
// applies, done on QString.
#include <QColor>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <string>

#include "ui/TRFlatCustomMaskEdit.h"

namespace ui::wizard {

// The colours of the wizard's flat boxes.
inline const QColor kFocused{250, 208, 112};
inline const QColor kBorder{0, 128, 192};
inline const QColor kLengthBorder{0, 64, 128};
inline const QColor kRuleFlat{255, 255, 255};
// The account, option and IP boxes take the button face.
QColor ButtonFace();

TRFlatMaskEdit* FlatBox(QWidget* parent, const char* objectName, const QColor& flat, const std::string& mask = "");
QLabel* Text(QWidget* parent, const QString& text, bool wrap = false);

// Removes every character up to U+0020 at both ends, as the engine trims.
QString Trimmed(const QString& text);
// GBK bytes of a text, ASCII without the converter: the IP table's tens of
// thousands of addresses are all ASCII.
std::string GbkOf(const QString& text);
// GBK bytes of the trimmed text.
std::string TrimmedGbk(const QString& text);
// Whether GBK holds every character of the text: what it cannot hold would
// be stored as "?", another text.
bool FitsGbk(const QString& text);

// A read-only report list with whole-row selection.
QTreeWidget* ReportList(QWidget* parent, const char* objectName, const QStringList& columns,
                        QAbstractItemView::SelectionMode selection);
// Adds a row where the system's text order of its first column puts it and
// returns it.
QTreeWidgetItem* InsertSorted(QTreeWidget* list, const QStringList& texts);
// The same with an item made by the caller (taken over by the list).
QTreeWidgetItem* InsertSorted(QTreeWidget* list, QTreeWidgetItem* item);
// A one-column row that keeps its text's GBK bytes as they were stored, so
// that a rule whose bytes no character stands for is saved as it was read.
QTreeWidgetItem* GbkRow(const std::string& gbk);
// The bytes a row stands for: those GbkRow kept, else the GBK of its first
// column.
std::string RowGbk(const QTreeWidgetItem* row);
// The first row whose trimmed bytes equal gbk (exact), or null.
QTreeWidgetItem* FindRow(QTreeWidget* list, const std::string& gbk);
// The bytes of every row, in list order.
std::vector<std::string> RowTexts(const QTreeWidget* list);

} // namespace ui::wizard
