#include "ui/wizard/IpPages.h"

#include <QFile>
#include <algorithm>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/RuleEdit.h"
#include "engine/WinReg.h"
#include "ui/Dialog.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"
#include "ui/wizard/WizardWidgets.h"
#include "ui/wizard/w_mailcfg.h"

namespace ui {

using namespace ui::wizard;

namespace {

const char* const kAddressMask = "!999.999.999.999;1;0";

// A row of the list that keeps its texts as the table stores them, so the
// save of a large table converts nothing back.
class IpItem : public QTreeWidgetItem {
public:
    // The base class is initialised before row_, so the display texts are built from row while it
    // is still whole, and only then is it moved.
    explicit IpItem(TIpRow row)
        : QTreeWidgetItem(QStringList{FromGbk(row.Start), FromGbk(row.Stop), FromGbk(row.Area), FromGbk(row.Place)}),
          row_(std::move(row))
    {
    }
    const TIpRow& Row() const { return row_; }

private:
    TIpRow row_;
};

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Both address boxes share one mask, so start and stop are typed in the same form.
TRFlatMaskEdit* AddressBox(QWidget* parent, const char* name)
{
    TRFlatMaskEdit* box = FlatBox(parent, name, ButtonFace(), kAddressMask);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(12);
    box->setFont(f);
    box->setFixedWidth(130);
    return box;
}

} // namespace

// Adds page "12" for entry and page "13" for the list to the wizard's stack. The three list
// buttons are connected here; btnAddIP is not.
TIpPages::TIpPages(TfrmMailCheck& form) : QObject(&form), form_(form)
{
    auto* p12 = new QWidget(form.nbk_sys_step3);
    p12->setObjectName(QStringLiteral("12"));
    auto* v12 = new QVBoxLayout(p12);
    v12->setContentsMargins(30, 8, 30, 6);
    v12->addWidget(Text(p12,
                        QStringLiteral("IP地址往往是一个范围，比如四川成都电信169的用户，其地址范围一般时61.139.001.001到61.141.255.255，你可以将这个范围的起始IP与结束IP建立一个真实地理位置的对应关系，填写到列表里。这样所有位于这个范围内的邮件的IP，都可被自动判断为来自成都电信169的用户。"),
                        true));
    v12->addWidget(Text(p12, QStringLiteral("你可以在下面建立一个你知道的IP与真实地址对照关系。（不知道也可不填，直接进入下一步。）"), true));
    auto* f12 = new QFormLayout;
    f12->setContentsMargins(40, 4, 40, 0);
    meIPstart = AddressBox(p12, "meIPstart");
    meIPstop = AddressBox(p12, "meIPstop");
    edtArea = FlatBox(p12, "edtArea", ButtonFace());
    edtPlace = FlatBox(p12, "edtPlace", ButtonFace());
    f12->addRow(Text(p12, QStringLiteral("起始IP")), meIPstart);
    f12->addRow(Text(p12, QStringLiteral("结束IP")), meIPstop);
    f12->addRow(Text(p12, QStringLiteral("所在区域")), edtArea);
    f12->addRow(Text(p12, QStringLiteral("详细地址")), edtPlace);
    v12->addLayout(f12);
    // Its hint says it adds; the row is added by "下一步".
    btnAddIP = Button(p12, "btnAddIP", QStringLiteral("+"));
    btnAddIP->setFixedWidth(28);
    auto* h12 = new QHBoxLayout;
    h12->addStretch(1);
    h12->addWidget(btnAddIP);
    v12->addLayout(h12);
    v12->addStretch(1);
    form.nbk_sys_step3->addWidget(p12);

    auto* p13 = new QWidget(form.nbk_sys_step3);
    p13->setObjectName(QStringLiteral("13"));
    auto* v13 = new QVBoxLayout(p13);
    v13->setContentsMargins(12, 6, 12, 6);
    lvIP = ReportList(p13, "lvIP",
                      {QStringLiteral("起始IP"), QStringLiteral("结束IP"), QStringLiteral("所在区域"),
                       QStringLiteral("详细地点")},
                      QAbstractItemView::ExtendedSelection);
    lvIP->setColumnWidth(0, 110);
    lvIP->setColumnWidth(1, 110);
    lvIP->setColumnWidth(2, 80);
    lvIP->setColumnWidth(3, 320);
    lvIP->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"));
    v13->addWidget(lvIP, 1);
    auto* h13 = new QHBoxLayout;
    FlatSpeedButton1 = Button(p13, "FlatSpeedButton1", QStringLiteral("清除被选地址"));
    SpeedButton53 = Button(p13, "SpeedButton53", QStringLiteral("导入列表"));
    SpeedButton54 = Button(p13, "SpeedButton54", QStringLiteral("导出列表"));
    h13->addWidget(FlatSpeedButton1);
    h13->addStretch(1);
    h13->addWidget(SpeedButton53);
    h13->addWidget(SpeedButton54);
    v13->addLayout(h13);
    form.nbk_sys_step3->addWidget(p13);
    connect(FlatSpeedButton1, &QPushButton::clicked, this, &TIpPages::FlatSpeedButton1Click);
    connect(SpeedButton53, &QPushButton::clicked, this, &TIpPages::SpeedButton53Click);
    connect(SpeedButton54, &QPushButton::clicked, this, &TIpPages::SpeedButton54Click);
}

// Start folder for both the import and the export dialog. The table itself is loaded from and
// saved to the program folder.
std::string TIpPages::SettingFolder() const { return form_.ProgramFolder() + "setting/"; }

std::vector<TIpRow> TIpPages::Rows() const
{
    std::vector<TIpRow> rows;
    rows.reserve(static_cast<std::size_t>(lvIP->topLevelItemCount()));
    for (int i = 0; i < lvIP->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* r = lvIP->topLevelItem(i);
        // An IpItem hands back its stored bytes. A plain item has none, so its four column texts
        // are converted instead.
        if (const auto* item = dynamic_cast<const IpItem*>(r))
            rows.push_back(item->Row());
        else
            rows.push_back({GbkOf(r->text(0)), GbkOf(r->text(1)), GbkOf(r->text(2)), GbkOf(r->text(3))});
    }
    return rows;
}

// Replaces the whole list, in the order given and without sorting, and drops the selection.
// Callers that need an order must sort first.
void TIpPages::SetRows(const std::vector<TIpRow>& rows)
{
    lvIP->setUpdatesEnabled(false);
    lvIP->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const TIpRow& r : rows)
        items << new IpItem(r);
    // Handing over all items in one call, with updates off, spares a large table a repaint and a
    // model change per row. The list owns the items from here on.
    lvIP->addTopLevelItems(items);
    lvIP->setUpdatesEnabled(true);
}

bool TIpPages::AddIPRange()
{
    const std::string start = NormalizeNumberText(ToGbk(meIPstart->Text()));
    if (start == "000.000.000.000")
        return true;
    // What GBK cannot hold would be stored as "?"; the user corrects it here.
    const std::pair<TRFlatMaskEdit*, const char*> texts[] = {{edtArea, "所在区域"}, {edtPlace, "详细地址"}};
    for (const auto& [box, field] : texts)
        if (!FitsGbk(box->Text())) {
            ShowMessageBox(Gbk("“") + Gbk(field) + Gbk("”含有配置文件无法保存的字符。"), Gbk("注意"));
            return false;
        }
    InsertSorted(lvIP, new IpItem({start, NormalizeNumberText(ToGbk(meIPstop->Text())), TrimmedGbk(edtArea->Text()),
                                   TrimmedGbk(edtPlace->Text())}));
    for (TRFlatMaskEdit* box : {meIPstart, meIPstop, edtArea, edtPlace})
        box->SetText(QString());
    return true;
}

void TIpPages::LoadIPTable()
{
    // The stored order is kept: it is the start order the lookup needs.
    std::vector<TIpRow> rows = LoadIpRows(form_.ProgramFolder());
    // Orders by start address as text, which agrees with numeric order only for padded groups:
    // "061." comes before "211.", but "61." would come after it. The sort is stable, so ranges
    // with the same start keep their stored order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TIpRow& a, const TIpRow& b) { return SystemTextCompare(a.Start, b.Start) < 0; });
    SetRows(rows);
}

void TIpPages::SaveIPTable()
{
    std::string failed;
    // On failure SaveIpRows names the file in failed. The name is in file system encoding, so it
    // is decoded and then turned into GBK for the message box. The method returns nothing, so the
    // caller cannot tell that the save failed.
    if (!SaveIpRows(form_.ProgramFolder(), Rows(), failed))
        ShowMessageBox(Gbk("IP地址对照表无法保存到 ") + ToGbk(QFile::decodeName(QByteArray::fromStdString(failed))) +
                           Gbk("，原来的文件没有改变。"),
                       Gbk("注意"));
}

// Removes the selected rows and puts each into the entry boxes of the other page, where it can be
// corrected and added again. With several selected, each overwrites the one before, so the boxes
// end up with the last.
void TIpPages::FlatSpeedButton1Click()
{
    lvIP->setUpdatesEnabled(false);
    // i advances only past rows that stay, because a deletion moves the next row to the same
    // index. With A and B selected out of A, B, C, i stays 0 for both and becomes 1 after C.
    for (int i = 0; i < lvIP->topLevelItemCount();) {
        QTreeWidgetItem* row = lvIP->topLevelItem(i);
        if (!row->isSelected()) {
            ++i;
            continue;
        }
        meIPstart->SetText(row->text(0));
        meIPstop->SetText(row->text(1));
        edtArea->SetText(row->text(2));
        edtPlace->SetText(row->text(3));
        delete row;
    }
    lvIP->setUpdatesEnabled(true);
}

void TIpPages::SpeedButton53Click()
{
    const QString chosen = Services().OpenFileName(&form_, QString(),
                                                   QFile::decodeName(QByteArray::fromStdString(SettingFolder())),
                                                   QStringLiteral("Quorvik(*.dat) (*.dat *.DAT)"));
    if (chosen.isEmpty())
        return;
    std::vector<TIpRow> rows = Rows();
    TIpImport result = ImportIpRows(QFile::encodeName(chosen).toStdString(), rows);
    if (result.added > 0)
        SetRows(rows);
    if (result.ok)
        ShowMessageBox(Gbk("地址对照文件已被成功导入！"), Gbk("注意"));
    else
        ShowMessageBox(Gbk("地址文件已被损坏!"), Gbk("注意"));
}

void TIpPages::SpeedButton54Click()
{
    const std::string path = AskSaveFileName(SettingFolder(), Gbk("地址对照文件(*.dat)") + '\0' + "*.dat;*.DAT" + '\0', "Quorvik.dat");
    if (path.empty())
        return;
    if (ExportIpRows(path, Rows()))
        ShowMessageBox(Gbk("地址对照文件已被成功导出！"), Gbk("注意"));
    else
        ShowMessageBox(Gbk("地址对照文件已被损坏！"), Gbk("注意"));
}

} // namespace ui
