// The main road against a private Dovecot, clicking like a user: a summary
// check of three mailboxes fills the list, the tree's counts, the status
// bar, the event log and the brief report; the ticked rows are deleted on
// the server; a content check previews a message with an attachment.
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "engine/SettingsFile.h"
#include "platform/IniFile.h"
#include "tests/ui/WindowTestKit.h"
#include "ui/AccountTree.h"
#include "ui/MailListItemModel.h"
#include "ui/MailListView.h"
#include "ui/THttpLabel.h"

using namespace uitest;
using runtest::Mail;

namespace {

class MainRoad : public runtest::DovecotSuite<MainRoad> {
protected:
    void SetUp() override
    {
        runtest::DovecotSuite<MainRoad>::SetUp();
        if (IsSkipped())
            return;
        Fake().Reset();
    }
    static int RowOf(ui::TfrmReport& w, const std::string& subject)
    {
        for (std::size_t i = 0; i < w.Rows().RowCount(); ++i)
            if (w.Rows().Row(i).SubItems[siSubject] == subject)
                return static_cast<int>(i);
        ADD_FAILURE() << subject;
        return -1;
    }
    static void ClickCell(ui::TfrmReport& w, int row, int column)
    {
        ui::TMailListView& v = *w.lvMailList;
        const QRect r = v.visualRect(v.ItemModel().index(row, 0));
        QHeaderView* h = v.header();
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, r.center().y());
        QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, at);
    }
    static void Grab(QWidget& w, const char* name)
    {
        if (const char* dir = std::getenv("QR_UI_GRABS"))
            w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    }
    static QStringList Children(QTreeWidgetItem* node)
    {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
};

TEST_F(MainRoad, CheckDeleteAndContentCheckThroughTheWindow)
{
    auto& s = *server_;
    for (const char* user : {"alice", "bob", "carol"})
        s.AddUser(user, "pw");
    s.AddMessage("alice", Mail("shop@ok.example", "alice@h", "Cheap PILLS now", "<spam1@x>"));
    s.AddMessage("alice", Mail("boss@friends.example", "alice@h", "trusted", "<friend1@x>"));
    s.AddMessage("alice", Mail("someone@ok.example", "alice@h", "plain one", "<plain1@x>"));
    s.AddMessage("bob", Mail("peer@ok.example", "bob@h", "plain two", "<plain2@x>"));
    s.AddMessage("bob", Mail("Spammer <spammer@bad.example>", "bob@h", "offer", "<spam2@x>"));

    ProgramFolder folder;
    folder.WriteSettings({{"alice", "127.0.0.1", "pw"}, {"bob", "127.0.0.1", "pw"}, {"carol", "127.0.0.1", "pw"}},
                         {{"RMail_title", {"pills"}}, {"RMail_addr", {"bad.example"}}, {"RMail_trust", {"friends.example"}}});
    auto w = MakeWindow(folder, {}, Ports());
    QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);   // watch the event log
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);

    // ---- Summary check ----
    QTest::mouseClick(w->sbtnCheckHeader, Qt::LeftButton);
    EXPECT_FALSE(w->sbtnCheckHeader->isEnabled());
    ASSERT_TRUE(WaitIdle(*w));
    EXPECT_TRUE(w->sbtnCheckHeader->isEnabled());
    EXPECT_TRUE(w->sbtnCheckBody->isEnabled());
    ASSERT_EQ(w->lvMailList->ItemModel().rowCount(), 5);
    EXPECT_EQ(folder.Records("tmp/all.rec").size(), 5u);

    // The tree: the last account on top, each with its counts.
    QTreeWidgetItem* root = w->TreeView1->Root();
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(Children(root), (QStringList{"carol[127.0.0.1]", "bob[127.0.0.1]", "alice[127.0.0.1]"}));
    EXPECT_EQ(Children(root->child(2)), (QStringList{Q("友好邮件 (1)"), Q("可疑邮件 (1)"), Q("垃圾邮件 (1)"), Q("已猎杀邮件")}));
    EXPECT_EQ(Children(root->child(1)), (QStringList{Q("友好邮件"), Q("可疑邮件 (1)"), Q("垃圾邮件 (1)"), Q("已猎杀邮件")}));
    EXPECT_EQ(Children(root->child(0)), (QStringList{Q("友好邮件"), Q("可疑邮件"), Q("垃圾邮件"), Q("已猎杀邮件")}));

    // Status bar, event log, brief report; the page shown stays.
    EXPECT_EQ(w->StatusPanelText(0), Q("邮箱：3个"));
    EXPECT_EQ(w->StatusPanelText(1), Q("邮件：5封"));
    EXPECT_TRUE(w->StatusPanelText(2).startsWith(Q("占用空间："))) << w->StatusPanelText(2).toStdString();
    EXPECT_TRUE(w->StatusPanelText(2).endsWith(QStringLiteral("KB")));
    EXPECT_EQ(w->StatusPanelText(4), Q("新到邮件：5"));
    EXPECT_EQ(w->StatusPanelText(3), Q("当前设置为查看所有信箱"));
    EXPECT_GE(w->lstMsg->blockCount(), 3);
    const QStringList report = w->BriefReportText().split(QLatin1Char('\n'));
    ASSERT_GE(report.size(), 5);
    EXPECT_EQ(report.first(), Q("邮件检测报告"));
    EXPECT_TRUE(report[1].startsWith(Q("检测时间: ")));
    EXPECT_EQ(report[report.size() - 2], QString(50, QLatin1Char('=')));
    EXPECT_EQ(report.last(), QStringLiteral("Velmora reported"));
    EXPECT_TRUE(w->BriefReportText().contains(QStringLiteral("pills")));
    EXPECT_EQ(w->Notebook1->currentWidget()->objectName(), QStringLiteral("0"));
    Grab(*w, "after-summary-check");
    // Long status texts never widen the window.
    EXPECT_EQ(w->ClientWidth(), 818);

    // The tree's nodes show the account files the check wrote; the root
    // shows the whole list again.
    w->TreeView1->setCurrentItem(root->child(2)->child(2));
    ASSERT_EQ(w->Rows().RowCount(), 1u);
    EXPECT_EQ(w->Rows().Row(0).SubItems[siSubject], "Cheap PILLS now");
    EXPECT_EQ(w->R3DLabel2->text(), Q("alice[127.0.0.1]→垃圾邮件 (1)"));
    EXPECT_EQ(w->StatusPanelText(3), Q("当前设置：查看信箱为 alice[127.0.0.1]"));
    w->TreeView1->setCurrentItem(root->child(2));
    EXPECT_EQ(w->Rows().RowCount(), 2u);   // friendly and spam
    w->TreeView1->setCurrentItem(root);
    ASSERT_EQ(w->Rows().RowCount(), 5u);

    // ---- Delete what is ticked ----
    const int spam1 = RowOf(*w, "Cheap PILLS now"), spam2 = RowOf(*w, "offer"), plain1 = RowOf(*w, "plain one");
    ASSERT_TRUE(w->Rows().Row(static_cast<std::size_t>(spam1)).Checked);   // spam comes ticked
    ASSERT_TRUE(w->Rows().Row(static_cast<std::size_t>(spam2)).Checked);
    ClickCell(*w, spam2, 0);   // keep this one
    ClickCell(*w, plain1, 0);  // and delete this one
    EXPECT_FALSE(w->Rows().Row(static_cast<std::size_t>(spam2)).Checked);
    EXPECT_TRUE(w->Rows().Row(static_cast<std::size_t>(plain1)).Checked);
    QTest::mouseClick(w->sbtnDeleMail, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle(*w));
    EXPECT_TRUE(w->sbtnDeleMail->isEnabled());
    const std::vector<std::string> alice = s.Messages("alice"), bob = s.Messages("bob");
    ASSERT_EQ(alice.size(), 1u);
    EXPECT_NE(alice[0].find("<friend1@x>"), std::string::npos);
    EXPECT_EQ(bob.size(), 2u);
    for (int row : {spam1, plain1}) {
        const MailListRow& r = w->Rows().Row(static_cast<std::size_t>(row));
        EXPECT_EQ(r.SubItems[siDeleteState], "Deleted");
        EXPECT_FALSE(r.Checked);
    }
    EXPECT_NE(w->Rows().Row(static_cast<std::size_t>(spam2)).SubItems[siDeleteState], "Deleted");
    // Ticking all leaves the deleted rows unticked.
    QTest::mouseClick(w->lvMailList->header()->viewport(), Qt::LeftButton, {},
                      QPoint(10, w->lvMailList->header()->height() / 2));
    EXPECT_FALSE(w->Rows().Row(static_cast<std::size_t>(spam1)).Checked);
    EXPECT_TRUE(w->Rows().Row(static_cast<std::size_t>(spam2)).Checked);
    const auto saved = folder.Records("tmp/all.rec");
    ASSERT_EQ(saved.size(), 5u);
    int deletedSaved = 0;
    for (const auto& r : saved)
        deletedSaved += r.DeleteState == "Deleted";
    EXPECT_EQ(deletedSaved, 2);
    Grab(*w, "after-delete");

    // The deleted rows were filed into the account's backup list, and the
    // tree counts them.
    w->TreeView1->setCurrentItem(root->child(2)->child(3));
    ASSERT_EQ(w->Rows().RowCount(), 2u);
    EXPECT_EQ(w->Rows().Row(0).SubItems[siDeleteState], "Deleted");
    EXPECT_EQ(w->R3DLabel2->text(), Q("alice[127.0.0.1]→已猎杀邮件 (2)"));

    // ---- Content check with an attachment ----
    s.AddMessage("carol", Mail("colleague@ok.example", "carol@h", "figures", "<att@x>",
                               "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XYZ\"\n",
                               "--XYZ\nContent-Type: text/plain; charset=us-ascii\n\nThe quarterly figures are attached.\n"
                               "--XYZ\nContent-Type: application/pdf; name=\"report.pdf\"\n"
                               "Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"report.pdf\"\n\n"
                               "JVBERi0xLjQKJcfsj6IKNSAwIG9iago8PC9MZW5ndGggNiAwIFI+PgpzdHJlYW0K\n--XYZ--\n"));
    QTest::mouseClick(w->sbtnCheckBody, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle(*w));
    const int att = RowOf(*w, "figures");
    ASSERT_GE(att, 0);
    ClickCell(*w, att, 7);
    const QString preview = w->memText->toPlainText();
    EXPECT_TRUE(preview.contains(QStringLiteral("The quarterly figures are attached."))) << preview.toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral("report.pdf"))) << preview.toStdString();
    EXPECT_TRUE(preview.contains(Q("标题：figures")));
    Grab(*w, "after-content-check");
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    EXPECT_TRUE(w->Memo1->toPlainText().contains(QStringLiteral("Velmora reported")));
    Grab(*w, "brief-report");
    QTest::mouseClick(w->SpeedButton1, Qt::LeftButton);
    Grab(*w, "event-log");
}

// A mailbox over the clearing limit: the run asks, in a box owned by the
// main window, and waits; "停止" answers "No" for the user, the run ends
// and nothing is deleted on the server.
TEST_F(MainRoad, StopAnswersTheClearingQuestionNoAndTheRunEnds)
{
    auto& s = *server_;
    s.AddUser("dave", "pw");
    for (const char* id : {"<m1@x>", "<m2@x>", "<m3@x>"})
        s.AddMessage("dave", Mail("a@ok.example", "dave@h", id, id));
    ProgramFolder folder;
    folder.WriteSettings({{"dave", "127.0.0.1", "pw"}});
    {
        plat::IniFile ini(folder.Dir() + "wendrake.ini");
        ini.WriteBool(settings::kMailCheck, "ClearMoreRub", true);
        ini.WriteInteger(settings::kMailCheck, "ClearMoreRubNum", 2);
    }
    Fake().holdYesNo = true;
    auto w = MakeWindow(folder, {}, Ports());
    QTest::mouseClick(w->sbtnCheckHeader, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Fake().heldAnswers.empty(); }, 20000));
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].caption, QStringLiteral("Warning!"));
    EXPECT_EQ(Fake().boxes[0].owner, w.get());
    QTest::qWait(200);
    EXPECT_TRUE(w->Runs().Busy());   // the run waits for the answer
    QTest::mouseClick(w->sbtnStopMail, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle(*w, 20000));
    EXPECT_TRUE(w->sbtnCheckHeader->isEnabled());
    EXPECT_EQ(Fake().boxes.size(), 1u);   // no "Sure?" after a "No"
    EXPECT_EQ(s.Messages("dave").size(), 3u);
    Fake().heldAnswers[0](true);   // the box answered late changes nothing
    QTest::qWait(100);
    EXPECT_EQ(s.Messages("dave").size(), 3u);
}

} // namespace
