// The six rule pages with their own boxes and buttons, the length rules, and
// the filter-file import and export of page 5.
#include <QDir>

#include "engine/FilterFile.h"
#include "platform/CodePage.h"
#include "tests/ui/wizard/WizardKit.h"

namespace uitest {
namespace {

// Works the wizard's rule pages through their boxes, lists and buttons, with the object names of
// the plain text pages held in one table so that a single test body serves them. The length page
// is tested apart, because its rules join an operator from a combo box to a number. Import and
// export go through the fake file dialog: a path is queued in Fake().fileAnswers before the click,
// and a click with an empty queue counts as a cancel. Rules get in from wendrake.ini, by typing or
// by import, and the lists' rows are what the tests compare.
struct RulePage {
    int page;
    const char* list;
    const char* box;
    const char* add;
    const char* remove;
};

// Page 9 is left out since it has the operator as well. The pages stand in rising order, so GoTo()
// walks the wizard forward once.
const RulePage kTextPages[] = {
    {6, "lvRtitle", "edtRtitle", "SpeedButton47", "SpeedButton50"},
    {7, "lvRmid", "edtRmid", "FlatButton3", "FlatButton4"},
    {8, "lvRmail", "edtRmail", "SpeedButton56", "SpeedButton57"},
    {10, "lvRdeliver", "edtRdeliver", "SpeedButton62", "SpeedButton63"},
    {11, "lvRtrust", "edtRtrust", "FlatButton1", "FlatButton2"},
};

TEST_F(WizardTest, EachRulePageAddsAndRemovesInItsOwnListAndBox)
{
    Show();
    for (const RulePage& p : kTextPages) {
        GoTo(p.page);
        // The blanks must be gone in the list, where the row is expected as "zeta".
        Type(p.box, "  zeta ");
        Click(p.add);
        EXPECT_EQ(Box(p.box)->Text(), QString()) << p.list;
        Type(p.box, "abc");
        Click(p.add);
        Type(p.box, "abc");
        Click(p.add);
        Type(p.box, "ABC");
        Click(p.add);
        Click(p.add);   // empty box: nothing
        // Rows are sorted, not in typing order. The second "abc" is refused as a duplicate, while
        // "ABC" counts as a different rule and follows it.
        EXPECT_EQ(Column(List(p.list)),
                  (QStringList{QStringLiteral("abc"), QStringLiteral("ABC"), QStringLiteral("zeta")}))
            << p.list;
        Click(p.remove);   // nothing selected: nothing happens
        EXPECT_EQ(List(p.list)->topLevelItemCount(), 3);
        List(p.list)->topLevelItem(2)->setSelected(true);
        Click(p.remove);
        // Removing a row hands its text back to the box for editing. It is still there when the
        // loop moves on, and the final count of 2 shows that leaving the page does not add it.
        EXPECT_EQ(Box(p.box)->Text(), QStringLiteral("zeta")) << p.list;
        EXPECT_EQ(List(p.list)->topLevelItemCount(), 2);
    }
    // Nothing crossed over to another page's list.
    for (const RulePage& p : kTextPages)
        EXPECT_EQ(List(p.list)->topLevelItemCount(), 2) << p.list;
    // The walk from page 8 to 10 passes the length page, which must not add a rule of its own.
    EXPECT_EQ(List("lvRlen")->topLevelItemCount(), 0);
}

TEST_F(WizardTest, LengthRulesCarryTheirOperator)
{
    Show();
    GoTo(9);
    auto* op = Find<QComboBox>("cbxRlenOpr");
    EXPECT_EQ(op->currentText(), QStringLiteral("=="));
    op->setCurrentIndex(1);
    Type("edtRLen", "5000");
    Click("SpeedButton58");
    EXPECT_EQ(Column(List("lvRlen")), QStringList{QStringLiteral(">=5000")});
    EXPECT_EQ(Box("edtRLen")->Text().trimmed(), QStringLiteral("0"));
    op->setCurrentIndex(2);
    Type("edtRLen", "1020");
    Click("SpeedButton58");
    op->setCurrentIndex(2);
    Type("edtRLen", "300");
    Click("SpeedButton58");
    // The operator is not set again before this add, so "<=1234567" also shows that the choice
    // outlives an add. The eighth digit is dropped.
    Type("edtRLen", "12345678");   // seven digits at most
    Click("SpeedButton58");
    QStringList rows = Column(List("lvRlen"));
    EXPECT_TRUE(rows.contains(QStringLiteral("<=1020")));
    EXPECT_TRUE(rows.contains(QStringLiteral("<=1234567")));
    // Taking "<=300" out selects its operator and puts the count back.
    op->setCurrentIndex(0);
    QTreeWidget* lv = List("lvRlen");
    // Looks the row up by its text because sorting decides its position, and deselects the others
    // so that one rule is taken out.
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        lv->topLevelItem(i)->setSelected(lv->topLevelItem(i)->text(0) == QStringLiteral("<=300"));
    Click("SpeedButton59");
    // The combo was set to "==" just before, so "<=" can only have come from the removed row.
    EXPECT_EQ(op->currentText(), QStringLiteral("<="));
    EXPECT_EQ(Box("edtRLen")->Text().trimmed(), QStringLiteral("300"));
    EXPECT_FALSE(Column(lv).contains(QStringLiteral("<=300")));
}

// After 加入 the box holds "0"; the next number typed is the next rule.
TEST_F(WizardTest, TheNumberTypedAfterAnAddIsTheNextLengthRule)
{
    Show();
    GoTo(9);
    Type("edtRLen", "5000");
    Click("SpeedButton58");
    EXPECT_EQ(Box("edtRLen")->text().trimmed(), QStringLiteral("0"));
    // ClickAndType() is used because Type() empties the box first and would hide a leftover 0. The
    // result has to be 42, not 042 or 420.
    ClickAndType("edtRLen", -1, QStringLiteral("42"));
    Click("SpeedButton58");
    // Enters at the left edge this time, where the caret could end up before the 0.
    ClickAndType("edtRLen", 1, QStringLiteral("77"));
    Click("SpeedButton58");
    auto* op = Find<QComboBox>("cbxRlenOpr");
    op->setFocus();
    // The third way in is the keyboard: Tab from the operator must reach the number box, and the 0
    // must again give way to the typed digit.
    QTest::keyClick(op, Qt::Key_Tab);
    ASSERT_TRUE(Box("edtRLen")->hasFocus());
    QTest::keyClicks(Box("edtRLen"), QStringLiteral("9"));
    Click("SpeedButton58");
    // The order is that of text, not of numbers: "==5000" stands before "==77" because 5 sorts
    // before 7.
    EXPECT_EQ(Column(List("lvRlen")), (QStringList{QStringLiteral("==42"), QStringLiteral("==5000"),
                                                   QStringLiteral("==77"), QStringLiteral("==9")}));
}

// Rules hold colons and numbers; no clock is read into them.
TEST_F(WizardTest, RulesWithAColonAreAddedAsTyped)
{
    Show();
    GoTo(6);
    ClickAndType("edtRtitle", -1, QStringLiteral("Re:100 off"));
    Click("SpeedButton47");
    GoTo(7);
    // A slash after the digits, as well as the colon before them, must come through the masked box
    // unchanged.
    ClickAndType("edtRmid", -1, QStringLiteral("port:8080/x"));
    Click("FlatButton3");
    EXPECT_EQ(Column(List("lvRtitle")), QStringList{QStringLiteral("Re:100 off")});
    EXPECT_EQ(Column(List("lvRmid")), QStringList{QStringLiteral("port:8080/x")});
}

TEST_F(WizardTest, AHandMadeLengthRuleWithoutOperatorLosesTwoCharacters)
{
    WriteIni("[RMail_Length]\r\n123456=\r\n");
    Show();
    GoTo(9);
    auto* op = Find<QComboBox>("cbxRlenOpr");
    // Sets ">=" so the test can see that it stays: the first two characters, "12", are taken as
    // the operator, match no item and leave the choice alone. The remaining "3456" goes into the
    // box.
    op->setCurrentIndex(1);
    List("lvRlen")->topLevelItem(0)->setSelected(true);
    Click("SpeedButton59");
    EXPECT_EQ(op->currentText(), QStringLiteral(">="));
    EXPECT_EQ(Box("edtRLen")->Text().trimmed(), QStringLiteral("3456"));
}

TEST_F(WizardTest, FilterImportAddsThroughEachPageAndStaysOnPageFive)
{
    QDir().mkpath(QString::fromStdString(Path("modal")));
    // "old" is also in the settings file and must not appear twice. The Mid section is there to be
    // ignored: lvRmid stays empty.
    Write(Path("modal/set.rub"), plat::Gbk("[Title]\r\n免费=\r\nold=\r\n[length]\r\n==1024=\r\n[Deliver]\r\nnews@x.example=\r\n"
                                          "[Mail]\r\nspam.example=\r\n[Mid]\r\nnever=\r\n"));
    WriteIni("[RMail_title]\r\nold=\r\n");
    Show();
    GoTo(6);
    // Text left in two boxes without adding it, one on a page the import will use and one on a
    // page it will not.
    Type("edtRtitle", "typed");
    Type("edtRtrust", "kept");
    GoTo(5);
    Fake().boxes.clear();   // the empty-account warning on the way
    Fake().fileAnswers.push_back(QString::fromStdString(Path("modal/set.rub")));
    Click("SpeedButton49");
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_EQ(Fake().dialogs[0].filter, QStringLiteral("过滤文件(*.rub)"));
    EXPECT_EQ(Fake().dialogs[0].dir, QString::fromStdString(Path("modal")));
    EXPECT_EQ(W().PageNumber(), 5);
    EXPECT_EQ(W().ShownPage(), 5);
    EXPECT_EQ(Column(List("lvRtitle")), (QStringList{QStringLiteral("old"), QStringLiteral("免费")}));
    EXPECT_EQ(Column(List("lvRlen")), QStringList{QStringLiteral("==1024")});
    EXPECT_EQ(Column(List("lvRdeliver")), QStringList{QStringLiteral("news@x.example")});
    EXPECT_EQ(Column(List("lvRmail")), QStringList{QStringLiteral("spam.example")});
    EXPECT_EQ(List("lvRmid")->topLevelItemCount(), 0);
    // The import passes its title rules through this box, so "typed" is gone and was not added as
    // a rule. No trust rules were imported, so that box keeps its text.
    EXPECT_EQ(Box("edtRtitle")->Text(), QString());
    EXPECT_EQ(Box("edtRtrust")->Text(), QStringLiteral("kept"));
    // A file without sections and a cancelled dialog add nothing.
    Write(Path("modal/none.rub"), "just text\r\n");
    Fake().fileAnswers.push_back(QString::fromStdString(Path("modal/none.rub")));
    // The first click takes the queued none.rub; the second finds the queue empty and so is the
    // cancelled dialog.
    Click("SpeedButton49");
    Click("SpeedButton49");
    EXPECT_EQ(List("lvRtitle")->topLevelItemCount(), 2);
    EXPECT_TRUE(Fake().boxes.empty());
}

TEST_F(WizardTest, FilterExportAppendsRubAndTwiceLeavesEachRuleOnce)
{
    // Four sections go out under other names, RMail_addr as Mail for example; RMail_MsgID has no
    // counterpart in the exported file.
    WriteIni("[RMail_title]\r\nfree=\r\n[RMail_Length]\r\n>=20=\r\n[RMail_Deliver]\r\nd@x=\r\n[RMail_addr]\r\nm.example=\r\n"
             "[RMail_MsgID]\r\nnot exported=\r\n");
    Show();
    GoTo(5);
    Fake().boxes.clear();   // the empty-account warning on the way
    Click("SpeedButton48");   // cancelled
    EXPECT_TRUE(QDir(QString::fromStdString(Path("modal"))).entryList(QDir::Files).isEmpty());
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_EQ(Fake().dialogs[0].kind, QStringLiteral("save"));
    EXPECT_EQ(Fake().dialogs[0].filter, QStringLiteral("过滤列表文件(*.rub)"));
    EXPECT_EQ(Fake().dialogs[0].proposedName, QString());
    // The answer has no ending, and the file is then read as backup.rub. The next answer already
    // has it and must not get a second one.
    Fake().fileAnswers.push_back(QString::fromStdString(Path("modal/backup")));
    Click("SpeedButton48");
    const std::string once = Read(Path("modal/backup.rub"));
    EXPECT_EQ(once, "[Title]\r\nfree=\r\n[length]\r\n>=20=\r\n[Deliver]\r\nd@x=\r\n[Mail]\r\nm.example=\r\n");
    Fake().fileAnswers.push_back(QString::fromStdString(Path("modal/backup.rub")));
    Click("SpeedButton48");
    // Exporting over an existing file must leave the same bytes, with no rule repeated.
    EXPECT_EQ(Read(Path("modal/backup.rub")), once);
    // Back in through the import, nothing doubles.
    Fake().fileAnswers.push_back(QString::fromStdString(Path("modal/backup.rub")));
    Click("SpeedButton49");
    EXPECT_EQ(List("lvRtitle")->topLevelItemCount(), 1);
    EXPECT_EQ(List("lvRlen")->topLevelItemCount(), 1);
    // A file that cannot be written: the error box.
    QDir().mkpath(QString::fromStdString(Path("modal/taken.rub/x")));
    Fake().fileAnswers.push_back(QString::fromStdString(Path("modal/taken.rub")));
    Click("SpeedButton48");
    // A count of one also shows that the exports and the import before this raised no box.
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(Fake().boxes[0].text.startsWith(QStringLiteral("Unable to write to ")));
}

} // namespace
} // namespace uitest
