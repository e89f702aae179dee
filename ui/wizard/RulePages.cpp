#include "ui/wizard/RulePages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/RuleEdit.h"
#include "engine/WinReg.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "ui/Dialog.h"
#include "ui/EditMask.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"
#include "ui/wizard/WizardWidgets.h"
#include "ui/wizard/w_mailcfg.h"

namespace ui {

using namespace ui::wizard;

namespace {

// The one rule page with an operator box and a count instead of free text; the special cases for
// building, adding and removing rules all test for this number.
constexpr int kLengthPage = 9;

// The page number of one rule list and the names of its controls.
struct RulePageControls {
    // Serves as the page's object name and as the number its buttons pass on, so it must also be a
    // case in both List and Box.
    int page;
    const char* label;
    // This and the other widget names below become Qt object names; label and column are display
    // texts in UTF-8.
    const char* list;
    const char* column;
    const char* box;
    const char* add;
    const char* remove;
};

// The row order must match the lists and boxes arrays in the constructor, which are filled by the
// same index: row 0 is page 6 and so fills lvRtitle and edtRtitle.
const RulePageControls kPages[] = {
    {6, "拒收主题", "lvRtitle", "主题", "edtRtitle", "SpeedButton47", "SpeedButton50"},
    {7, "拒收内容", "lvRmid", "拒收内容", "edtRmid", "FlatButton3", "FlatButton4"},
    {8, "拒收发件人(或转信网站)", "lvRmail", "发件人", "edtRmail", "SpeedButton56", "SpeedButton57"},
    {9, "被拒收的信件长度", "lvRlen", "邮件长度", "edtRLen", "SpeedButton58", "SpeedButton59"},
    {10, "友好的收件人地址", "lvRdeliver", "友好的收件人地址", "edtRdeliver", "SpeedButton62", "SpeedButton63"},
    {11, "友好的发件人地址", "lvRtrust", "友好发件人地址", "edtRtrust", "FlatButton1", "FlatButton2"},
};

// Qt makes push buttons in a dialog auto-default, so Enter typed in a rule box could press one of
// them; switching that off leaves them to an explicit click or key press.
QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

void SetRows(QTreeWidget* list, const std::vector<std::string>& rules)
{
    list->clear();
    for (const std::string& rule : rules)
        InsertSorted(list, GbkRow(rule));
}

const RulePageControls* ControlsOf(int page)
{
    for (const RulePageControls& c : kPages)
        if (c.page == page)
            return &c;
    return nullptr;
}

// Adds the rules to a list in one go, as the page's add step would one by
// one. The rows already listed stay the same items; the list is rebuilt
// once rather than moved at every rule, which froze the window on large
// filter files.
void AddRows(QTreeWidget* list, const std::vector<std::string>& rules)
{
    const std::vector<std::string> rows = RowTexts(list);
    const std::vector<std::string> merged = MergeSortedRows(rows, rules);
    list->clearSelection();
    if (merged.size() == rows.size())
        return;
    list->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> items = list->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> out;
    out.reserve(static_cast<qsizetype>(merged.size()));
    qsizetype kept = 0;
    for (const std::string& r : merged) {
        if (kept < items.size() && rows[static_cast<std::size_t>(kept)] == r)
            out << items[kept++];
        else
            out << GbkRow(r);
    }
    list->addTopLevelItems(out);
    list->setUpdatesEnabled(true);
}

} // namespace

// Pages join the stack in the order 5, 6 to 11. Every widget has its page as parent, so Qt deletes
// it with the page, and this object itself is a child of the form.
TRulePages::TRulePages(TfrmMailCheck& form) : QObject(&form), form_(form)
{
    // Page 5: header conditions and filter files.
    auto* p5 = new QWidget(form.nbk_sys_step3);
    p5->setObjectName(QStringLiteral("5"));
    auto* v5 = new QVBoxLayout(p5);
    v5->setContentsMargins(40, 12, 40, 6);
    v5->addWidget(Text(p5,
                       QStringLiteral("下一步将引导你设置自已的垃圾邮件过滤表，如果你以前已经保存了过滤表，你可以点击“导入列表”从备份回存，或是点击“导出列表”保存新的备份。"),
                       true));
    chkRnoMsg = new QCheckBox(QStringLiteral("拒收没有[发件人]与[收件人]的邮件"), p5);
    chkRnoMsg->setObjectName(QStringLiteral("chkRnoMsg"));
    chkRdeliver = new QCheckBox(QStringLiteral("拒收收件人地址并不是自已邮箱地址的信件!"), p5);
    chkRdeliver->setObjectName(QStringLiteral("chkRdeliver"));
    v5->addWidget(chkRnoMsg);
    v5->addWidget(chkRdeliver);
    auto* h5 = new QHBoxLayout;
    SpeedButton49 = Button(p5, "SpeedButton49", QStringLiteral("导入过滤文件"));
    SpeedButton48 = Button(p5, "SpeedButton48", QStringLiteral("导出过滤文件"));
    h5->addStretch(1);
    h5->addWidget(SpeedButton49);
    h5->addWidget(SpeedButton48);
    v5->addLayout(h5);
    v5->addStretch(1);
    form.nbk_sys_step3->addWidget(p5);
    connect(SpeedButton49, &QPushButton::clicked, this, &TRulePages::SpeedButton49Click);
    connect(SpeedButton48, &QPushButton::clicked, this, &TRulePages::SpeedButton48Click);

    // Addresses of the member pointers, so that the loop can fill the public fields by index. A
    // new rule page needs an entry here, in kPages, in List and in Box.
    QTreeWidget** lists[] = {&lvRtitle, &lvRmid, &lvRmail, &lvRlen, &lvRdeliver, &lvRtrust};
    TRFlatMaskEdit** boxes[] = {&edtRtitle, &edtRmid, &edtRmail, &edtRLen, &edtRdeliver, &edtRtrust};
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        const RulePageControls& controls = kPages[i];
        auto* page = new QWidget(form.nbk_sys_step3);
        page->setObjectName(QString::number(controls.page));
        auto* v = new QVBoxLayout(page);
        v->setContentsMargins(40, 8, 40, 6);
        auto* row = new QHBoxLayout;
        row->addWidget(Text(page, QString::fromUtf8(controls.label)));
        if (controls.page == kLengthPage) {
            cbxRlenOpr = new QComboBox(page);
            cbxRlenOpr->setObjectName(QStringLiteral("cbxRlenOpr"));
            for (const char* op : kLengthOperators)
                cbxRlenOpr->addItem(QString::fromLatin1(op));
            row->addWidget(cbxRlenOpr);
        }
        TRFlatMaskEdit* box = FlatBox(page, controls.box, kRuleFlat, controls.page == kLengthPage ? "9999999;1;0" : "");
        if (controls.page == kLengthPage)
            box->SetColorBorder(kLengthBorder);
        *boxes[i] = box;
        row->addWidget(box, 1);
        if (controls.page == kLengthPage)
            row->addWidget(Text(page, QStringLiteral("字节")));
        QPushButton* add = Button(page, controls.add, QStringLiteral("加入"));
        QPushButton* remove = Button(page, controls.remove, QStringLiteral("删除"));
        row->addWidget(add);
        row->addWidget(remove);
        v->addLayout(row);
        *lists[i] = ReportList(page, controls.list, {QString::fromUtf8(controls.column)}, QAbstractItemView::SingleSelection);
        v->addWidget(*lists[i], 1);
        form.nbk_sys_step3->addWidget(page);
        // Copied into the lambdas, so each button stays tied to its own page and works without
        // asking which page is shown.
        const int number = controls.page;
        connect(add, &QPushButton::clicked, this, [this, number] { AddRuleOn(number); });
        connect(remove, &QPushButton::clicked, this, [this, number] { RemoveRuleOn(number); });
    }
}

// Gives null for a page without a rule list, such as page 5; AddRuleOn and RemoveRuleOn take that
// as nothing to do.
QTreeWidget* TRulePages::List(int page) const
{
    switch (page) {
    case 6: return lvRtitle;
    case 7: return lvRmid;
    case 8: return lvRmail;
    case 9: return lvRlen;
    case 10: return lvRdeliver;
    case 11: return lvRtrust;
    default: return nullptr;
    }
}

// Must cover the same page numbers as List: callers check only the list for null and then use the
// box unchecked.
TRFlatMaskEdit* TRulePages::Box(int page) const
{
    switch (page) {
    case 6: return edtRtitle;
    case 7: return edtRmid;
    case 8: return edtRmail;
    case 9: return edtRLen;
    case 10: return edtRdeliver;
    case 11: return edtRtrust;
    default: return nullptr;
    }
}

// Index 0 is the first entry of kLengthOperators, put in by the constructor.
void TRulePages::SelectFirstOperator() { cbxRlenOpr->setCurrentIndex(0); }

// On a shown page that has no rule list, both of these do nothing.
void TRulePages::AddRule() { AddRuleOn(form_.ShownPage()); }
void TRulePages::RemoveRule() { RemoveRuleOn(form_.ShownPage()); }

void TRulePages::AddRuleOn(int page)
{
    QTreeWidget* list = List(page);
    TRFlatMaskEdit* box = Box(page);
    if (!list)
        return;
    std::string rule;
    if (page == kLengthPage) {
        const QString digits = Trimmed(box->Text());
        if (digits.isEmpty())
            return;
        rule = LengthRule(cbxRlenOpr->currentIndex(), digits.toStdString());
    } else {
        const QString typed = Trimmed(box->Text());
        if (typed.isEmpty())
            return;
        // Stored as "?", an emoji would become a rule matching every text
        // that holds a "?".
        if (!FitsGbk(typed)) {
            ShowMessageBox(Gbk("“") + Gbk(ControlsOf(page)->label) + Gbk("”含有配置文件无法保存的字符。"), Gbk("注意"));
            return;
        }
        rule = ToGbk(typed);
    }
    delete FindRow(list, rule);
    QTreeWidgetItem* row = InsertSorted(list, GbkRow(rule));
    list->setCurrentItem(row);
    list->clearSelection();
    box->SetText(page == kLengthPage ? QStringLiteral("0") : QString());
}

// Takes the selected row out of the list and puts its text back into the box, so that a rule can
// be changed by removing, editing and adding it again. Whatever was in the box is overwritten.
void TRulePages::RemoveRuleOn(int page)
{
    QTreeWidget* list = List(page);
    if (!list)
        return;
    // The lists are created with single selection, so there is at most one entry.
    QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* row = selected.first();
    if (page == kLengthPage) {
        const std::string rule = ToGbk(row->text(0));
        cbxRlenOpr->setCurrentIndex(LengthRuleOperator(rule, cbxRlenOpr->currentIndex()));
        edtRLen->SetText(FromGbk(LengthRuleCount(rule)));
    } else {
        Box(page)->SetText(row->text(0));
    }
    // Comes last because the text is read from the row up to here.
    delete row;
}

// No separator is added, so ProgramFolder() has to end with one for this to name a subfolder.
std::string TRulePages::ModalFolder() const { return form_.ProgramFolder() + "modal"; }

void TRulePages::ImportFilterRules(const TFilterRules& rules)
{
    // As if each rule were typed into its page's box and added there: a
    // text page's box ends empty; the length page's operator and box end as
    // the last rule left them. The file's bytes go into the lists as they
    // stand.
    auto through = [this](int page, const std::vector<std::string>& list) {
        if (list.empty())
            return;
        AddRows(List(page), list);
        Box(page)->SetText(QString());
    };
    through(6, rules.Title);
    through(10, rules.Deliver);
    if (!rules.Length.empty()) {
        EditMask box(edtRLen->EditMaskText());
        int op = cbxRlenOpr->currentIndex();
        std::vector<std::string> added;
        std::string left;
        for (const std::string& raw : rules.Length) {
            const std::string rule = plat::Trim(raw);
            op = LengthRuleOperator(rule, op);
            left = LengthRuleCount(rule);
            box.SetText(left);
            const std::string digits = plat::Trim(box.Text());
            if (digits.empty())
                continue;
            added.push_back(LengthRule(op, digits));
            left = "0";
        }
        cbxRlenOpr->setCurrentIndex(op);
        AddRows(lvRlen, added);
        edtRLen->SetText(FromGbk(left));
    }
    through(8, rules.Mail);
}

void TRulePages::SpeedButton49Click()
{
    const std::string folder = ModalFolder();
    plat::ForceDirectories(folder);
    const QString chosen = Services().OpenFileName(&form_, QString(), QFile::decodeName(QByteArray::fromStdString(folder)),
                                                   QStringLiteral("过滤文件(*.rub) (*.rub *.RUB)"));
    if (Trimmed(chosen).isEmpty())
        return;
    ImportFilterRules(ReadFilterFile(QFile::encodeName(chosen).toStdString()));
    // The import button's page stays in front.
    form_.ShowPage(5);
}

void TRulePages::SpeedButton48Click()
{
    const std::string folder = ModalFolder();
    plat::ForceDirectories(folder);
    std::string path = AskSaveFileName(folder, Gbk("过滤列表文件(*.rub)") + '\0' + "*.rub;*.RUB" + '\0', "");
    if (path.empty())
        return;
    TFilterRules rules;
    rules.Title = RowTexts(lvRtitle);
    rules.Length = RowTexts(lvRlen);
    rules.Deliver = RowTexts(lvRdeliver);
    rules.Mail = RowTexts(lvRmail);
    try {
        WriteFilterFile(WithRubExtension(path), rules);
    } catch (const std::exception& e) {
        Services().ErrorBox(&form_, QString::fromUtf8(e.what()));
    }
}

// Each list is cleared before it is filled, so loading again drops unsaved changes. The edit boxes
// and the operator box keep their contents.
void TRulePages::Load(const TWizardSettings& s)
{
    chkRdeliver->setChecked(s.CheckDeliver);
    chkRnoMsg->setChecked(s.CheckNoMsg);
    SetRows(lvRmail, s.AddrRules);
    SetRows(lvRlen, s.LengthRules);
    SetRows(lvRtitle, s.TitleRules);
    SetRows(lvRmid, s.MsgIdRules);
    SetRows(lvRdeliver, s.DeliverRules);
    SetRows(lvRtrust, s.TrustRules);
}

// Counterpart of Load; each field must use the same widget in both. Text typed into a box but
// never added is not saved.
void TRulePages::Save(TWizardSettings& s) const
{
    s.CheckDeliver = chkRdeliver->isChecked();
    s.CheckNoMsg = chkRnoMsg->isChecked();
    s.AddrRules = RowTexts(lvRmail);
    s.LengthRules = RowTexts(lvRlen);
    s.TitleRules = RowTexts(lvRtitle);
    s.MsgIdRules = RowTexts(lvRmid);
    s.DeliverRules = RowTexts(lvRdeliver);
    s.TrustRules = RowTexts(lvRtrust);
}

} // namespace ui
