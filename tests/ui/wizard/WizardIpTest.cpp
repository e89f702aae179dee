// The IP pages: adding from page 12, removing several rows, import and
// export with their messages, the save sorted by start, and a check run that
// locates a relay by the range the user added.
#include <QDir>

#include "engine/IpRange.h"
#include "engine/IpTableEdit.h"
#include "platform/CodePage.h"
#include "tests/engine/RunTestKit.h"
#include "tests/ui/wizard/WizardKit.h"

namespace uitest {
namespace {

using plat::Gbk;

// Builds the bytes of a table file: the encoded records one after another, with no header and
// nothing between them. Import reads this layout, so a test can append to the result to damage it.
std::string Table(const std::vector<IpRangeRecord>& records)
{
    std::string out;
    for (const auto& r : records)
        out += EncodeIpRangeRecord(r);
    return out;
}

class WizardIp : public WizardTest {
protected:
    // Enters one range as a user does. Next does the adding when page 12 is left, so the wizard
    // stands on page 13 afterwards. GoTo at the start allows calls in a row.
    void AddRange(const char* start, const char* stop, const QString& area, const QString& place)
    {
        GoTo(12);
        Type("meIPstart", QString::fromLatin1(start));
        Type("meIPstop", QString::fromLatin1(stop));
        Type("edtArea", area);
        Type("edtPlace", place);
        Next();
    }
};

TEST_F(WizardIp, Page12AddsARowOnlyWithAStartAddress)
{
    Show();
    GoTo(12);
    // With the start box untouched, Next moves on without adding a row.
    Next();
    EXPECT_EQ(List("lvIP")->topLevelItemCount(), 0);
    GoTo(12);
    Type("meIPstart", "61.139.1.1");
    Next();
    QTreeWidget* lv = List("lvIP");
    ASSERT_EQ(lv->topLevelItemCount(), 1);
    EXPECT_EQ(lv->topLevelItem(0)->text(0), QStringLiteral("061.139.001.001"));
    EXPECT_EQ(lv->topLevelItem(0)->text(1), QStringLiteral("000.000.000.000"));
    EXPECT_EQ(lv->topLevelItem(0)->text(2), QString());
    // The boxes are emptied.
    EXPECT_EQ(Box("meIPstart")->text(), QStringLiteral("000.000.000.000"));
    AddRange("10.0.0.1", "10.0.0.9", QStringLiteral("  四川 "), QStringLiteral("成都"));
    // The later range comes first, since the list is kept sorted by start. The padding makes text
    // order the same as number order. The blanks typed around the area are cut off.
    EXPECT_EQ(Column(lv), (QStringList{QStringLiteral("010.000.000.001"), QStringLiteral("061.139.001.001")}));
    EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("四川"));
}

TEST_F(WizardIp, AnAddressTypedAfterAClickAnywhereInItsBoxIsTheRowAndTheSavedRange)
{
    struct Case {
        int x;   // < 0: the middle
        const char* start;
        const char* stop;
        const char* row[2];
    } cases[] = {
        {-1, "61.139.1.1", "61.141.255.255", {"061.139.001.001", "061.141.255.255"}},
        {4, "10.0.0.1", "10.255.255.255", {"010.000.000.001", "010.255.255.255"}},
        {30, "202098099034", "202.98.99.34", {"202.098.099.034", "202.098.099.034"}},
        {200, "1.2.3.4", "1.2.3.400", {"001.002.003.004", "001.002.003.400"}},
    };
    Show();
    QStringList starts;
    for (const auto& c : cases) {
        GoTo(12);
        ClickAndType("meIPstart", c.x, QString::fromLatin1(c.start));
        ClickAndType("meIPstop", c.x, QString::fromLatin1(c.stop));
        // The box shows what goes into the row.
        EXPECT_EQ(Box("meIPstart")->text(), QString::fromLatin1(c.row[0])) << c.start << " at " << c.x;
        EXPECT_EQ(Box("meIPstop")->text(), QString::fromLatin1(c.row[1])) << c.stop << " at " << c.x;
        Next();
        QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < List("lvIP")->topLevelItemCount(); ++i)
            if (List("lvIP")->topLevelItem(i)->text(0) == QString::fromLatin1(c.row[0]))
                row = List("lvIP")->topLevelItem(i);
        ASSERT_NE(row, nullptr) << c.start << " at " << c.x << ": " << Column(List("lvIP")).join(' ').toStdString();
        EXPECT_EQ(row->text(1), QString::fromLatin1(c.row[1])) << c.stop;
    }
    Click("btnSave");
    std::vector<IpRangeRecord> saved;
    ASSERT_TRUE(ReadIpTable(Path("setting/ipuser.dat"), saved));
    ASSERT_EQ(saved.size(), std::size(cases));
    EXPECT_EQ(saved[2].StartIP, "061.139.001.001");
    EXPECT_EQ(saved[2].StopIP, "061.141.255.255");
}

TEST_F(WizardIp, RemovingSelectedRowsPutsTheLastBackIntoPage12)
{
    Show();
    // The area carries the start address, so each row can be told apart once it is back in the
    // boxes.
    for (const char* start : {"1.0.0.0", "2.0.0.0", "3.0.0.0", "4.0.0.0", "5.0.0.0"})
        AddRange(start, start, QStringLiteral("a") + QString::fromLatin1(start), QStringLiteral("p"));
    QTreeWidget* lv = List("lvIP");
    lv->topLevelItem(1)->setSelected(true);
    lv->topLevelItem(2)->setSelected(true);
    Click("FlatSpeedButton1");
    EXPECT_EQ(Column(lv), (QStringList{QStringLiteral("001.000.000.000"), QStringLiteral("004.000.000.000"),
                                       QStringLiteral("005.000.000.000")}));
    EXPECT_EQ(Box("meIPstart")->Text(), QStringLiteral("003.000.000.000"));
    EXPECT_EQ(Box("edtArea")->Text(), QStringLiteral("a3.0.0.0"));
    lv->clearSelection();
    Click("FlatSpeedButton1");   // nothing selected: nothing changes
    EXPECT_EQ(lv->topLevelItemCount(), 3);
    // Three rows are left, so index 2 is 5.0.0.0. Taking it out leaves no row after it.
    lv->topLevelItem(2)->setSelected(true);   // the last row alone
    Click("FlatSpeedButton1");
    EXPECT_EQ(lv->topLevelItemCount(), 2);
    EXPECT_EQ(Box("meIPstart")->Text(), QStringLiteral("005.000.000.000"));
}

TEST_F(WizardIp, ImportSkipsListedStartsAndReportsEachOutcome)
{
    // The folder and the table must be there before Show, which loads the list from them.
    QDir().mkpath(QString::fromStdString(Path("setting")));
    Write(Path("setting/ip.dat"), Table({{"010.000.000.000", "010.255.255.255", "a", "b"}}));
    Write(Path("in.dat"), Table({{"010.000.000.000", "010.0.0.9", "dup", "dup"},
                                 {"020.000.000.000", "020.255.255.255", Gbk("四川"), Gbk("成都")},
                                 {"020.000.000.000", "x", "second", "second"}}));
    Show();
    QTreeWidget* lv = List("lvIP");
    ASSERT_EQ(lv->topLevelItemCount(), 1);   // from setting/ip.dat
    GoTo(13);
    // Drops boxes gathered on the way to page 13, so the count below holds only what the import
    // showed.
    Fake().boxes.clear();
    // Each file dialog takes one queued answer; with none left it counts as cancelled.
    Fake().fileAnswers.push_back(QString::fromStdString(Path("in.dat")));
    Click("SpeedButton53");
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_EQ(Fake().dialogs[0].filter, QStringLiteral("Quorvik(*.dat)"));
    EXPECT_EQ(Fake().dialogs[0].dir, QString::fromStdString(Path("setting/")));
    EXPECT_EQ(Column(lv), (QStringList{QStringLiteral("010.000.000.000"), QStringLiteral("020.000.000.000")}));
    EXPECT_EQ(lv->topLevelItem(1)->text(2), QStringLiteral("四川"));
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].text, QStringLiteral("地址对照文件已被成功导入！"));
    EXPECT_EQ(Fake().boxes[0].caption, QStringLiteral("注意"));
    // Again: nothing new, still a success.
    Fake().fileAnswers.push_back(QString::fromStdString(Path("in.dat")));
    Click("SpeedButton53");
    EXPECT_EQ(lv->topLevelItemCount(), 2);
    EXPECT_EQ(Fake().boxes.back().text, QStringLiteral("地址对照文件已被成功导入！"));
    // A truncated table and a missing one are damaged; whole records stay.
    Write(Path("cut.dat"), Table({{"030.000.000.000", "030.255.255.255", "c", "d"}}) + "abc");
    // The file holds one whole record and three stray bytes. The 030 row is added, making three,
    // although the box reports damage.
    Fake().fileAnswers.push_back(QString::fromStdString(Path("cut.dat")));
    Click("SpeedButton53");
    EXPECT_EQ(Fake().boxes.back().text, QStringLiteral("地址文件已被损坏!"));
    EXPECT_EQ(lv->topLevelItemCount(), 3);
    Fake().fileAnswers.push_back(QString::fromStdString(Path("missing.dat")));
    Click("SpeedButton53");
    EXPECT_EQ(Fake().boxes.back().text, QStringLiteral("地址文件已被损坏!"));
    // The number is remembered because earlier boxes are still in the list; a cancelled import
    // must not add to it.
    const std::size_t boxes = Fake().boxes.size();
    Click("SpeedButton53");   // cancelled: nothing
    EXPECT_EQ(Fake().boxes.size(), boxes);
}

TEST_F(WizardIp, ExportWritesTheListAsItStands)
{
    Show();
    GoTo(13);
    Fake().boxes.clear();
    Click("SpeedButton54");   // cancelled
    // The dialog opens even with an empty list, and cancelling it brings no message.
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    EXPECT_EQ(Fake().dialogs[0].proposedName, QStringLiteral("Quorvik.dat"));
    EXPECT_EQ(Fake().dialogs[0].filter, QStringLiteral("地址对照文件(*.dat)"));
    EXPECT_TRUE(Fake().boxes.empty());
    Fake().fileAnswers.push_back(QString::fromStdString(Path("empty.dat")));
    Click("SpeedButton54");
    EXPECT_EQ(Read(Path("empty.dat")), "");
    // Tells an empty file that was written from one that was never made.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("empty.dat"))));
    EXPECT_EQ(Fake().boxes.back().text, QStringLiteral("地址对照文件已被成功导出！"));
    AddRange("1.2.3.4", "1.2.3.9", QStringLiteral("四川"), QStringLiteral("place"));
    Fake().fileAnswers.push_back(QString::fromStdString(Path("out")));   // no extension added
    Click("SpeedButton54");
    std::vector<IpRangeRecord> back;
    ASSERT_TRUE(ReadIpTable(Path("out"), back));
    ASSERT_EQ(back.size(), 1u);
    // The record comes back with padded addresses and with the area in GBK, though it was typed as
    // Unicode.
    EXPECT_EQ(back[0], (IpRangeRecord{"001.002.003.004", "001.002.003.009", Gbk("四川"), "place"}));
    // The folder does not exist, so the file cannot be created and the export ends with its
    // failure text.
    Fake().fileAnswers.push_back(QString::fromStdString(Path("no/such/folder/x.dat")));
    Click("SpeedButton54");
    EXPECT_EQ(Fake().boxes.back().text, QStringLiteral("地址对照文件已被损坏！"));
}

TEST_F(WizardIp, SaveWritesTheTableSortedAndReportsAFolderItCannotWrite)
{
    Show();
    for (const char* start : {"30.0.0.0", "4.0.0.0", "200.1.1.1"})
        AddRange(start, start, QStringLiteral(" area "), QStringLiteral("place"));
    Click("btnSave");
    std::vector<IpRangeRecord> saved;
    ASSERT_TRUE(ReadIpTable(Path("setting/ipuser.dat"), saved));
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].StartIP, "004.000.000.000");
    EXPECT_EQ(saved[1].StartIP, "030.000.000.000");
    EXPECT_EQ(saved[2].StartIP, "200.001.001.001");
    EXPECT_EQ(saved[0].Area, "area");
    // One save writes the same table to both folders.
    EXPECT_EQ(Read(Path("modal/ipuser.dat")), Read(Path("setting/ipuser.dat")));
    // Loaded back on the next showing.
    Show();
    EXPECT_EQ(List("lvIP")->topLevelItemCount(), 3);
    // A table that cannot be written: a message, the old file kept, the
    // wizard closes as after any save.
    QFile::remove(QString::fromStdString(Path("modal/ipuser.dat")));
    // A folder that is not empty now stands where the file should go, so it can be neither opened
    // for writing nor replaced by a file. The old file had to be removed first, as a folder cannot
    // be made under its name.
    QDir().mkpath(QString::fromStdString(Path("modal/ipuser.dat/x")));
    Fake().boxes.clear();
    // A showing starts on page 0, where Save is hidden, so the wizard first goes on to page 1.
    Click("btnNext");
    Click("btnSave");
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_TRUE(Fake().boxes[0].text.contains(QStringLiteral("modal/ipuser.dat")));
    EXPECT_FALSE(W().isVisible());
}

// A check run after the wizard's save finds the relay's place by the range
// the user added there.
class WizardIpCheck : public runtest::DovecotSuite<WizardIpCheck> {};

// The fixture here brings the mail server and not the wizard kit, so the wizard is built by hand
// and its boxes are found by name. It is destroyed before the check starts, which leaves the saved
// file as the only link between the two.
TEST_F(WizardIpCheck, ACheckLocatesARelayByTheRangeTheUserAdded)
{
    auto& s = *server_;
    s.AddUser("ipuser1", "pw");
    s.AddMessage("ipuser1", runtest::Mail("x@ok.example", "ipuser1@h", "relayed", "<relay-ip@x>", "",
                                          "hello\n"));
    s.AddMessage("ipuser1", "Received: from mx.somewhere ([10.1.2.3]) by h\n" +
                                runtest::Mail("y@ok.example", "ipuser1@h", "second", "<relay-ip2@x>"));
    runtest::AppFolder app;
    app.WriteSettings({{"ipuser1", "127.0.0.1", "pw"}});
    Fake().Reset();
    {
        ui::TfrmMailCheck wizard(nullptr, app.Dir());
        wizard.show();
        auto* next = wizard.findChild<QPushButton*>(QStringLiteral("btnNext"));
        // Twelve clicks lead from page 0 to page 12. The account in the settings keeps page 1 from
        // warning about an empty list.
        for (int i = 0; i < 12; ++i)
            QTest::mouseClick(next, Qt::LeftButton);
        wizard.findChild<ui::TRFlatMaskEdit*>(QStringLiteral("meIPstart"))->SetText(QStringLiteral("10.1.0.0"));
        wizard.findChild<ui::TRFlatMaskEdit*>(QStringLiteral("meIPstop"))->SetText(QStringLiteral("10.1.255.255"));
        wizard.findChild<ui::TRFlatMaskEdit*>(QStringLiteral("edtArea"))->setText(QStringLiteral("四川"));
        wizard.findChild<ui::TRFlatMaskEdit*>(QStringLiteral("edtPlace"))->setText(QStringLiteral("成都169"));
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(wizard.findChild<QPushButton*>(QStringLiteral("btnSave")), Qt::LeftButton);
        // A warning on the way or a failed save would have left a box here.
        ASSERT_TRUE(Fake().boxes.empty());
    }
    runtest::Harness h(app, [this](const std::string&) { return server_->Port(); });
    h.port.SetAccounts({"ipuser1[127.0.0.1]"});
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    // Delivers what the run has queued for the main thread before the records are read.
    h.main.Pump();
    std::string all;
    // The test does not depend on how the message was sorted: the places from all three lists are
    // gathered and searched together.
    for (const char* kind : {"new", "sha", "spa"})
        for (const MailListRecord& r : app.Records(std::string("tmp/ipuser12127.0.0.1.") + kind))
            all += r.SenderLocation + "\n";
    // Area and place are joined by an at sign inside brackets, in GBK like the table itself.
    EXPECT_NE(all.find(Gbk("(四川@成都169)")), std::string::npos) << all;
}

} // namespace
} // namespace uitest
