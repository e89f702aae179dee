// The account tree: its build order and captions from the settings file,
// odd accounts, choosing nodes, and captions that cannot be edited.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/ui/WindowTestKit.h"
#include "ui/AccountTree.h"

using namespace uitest;
using ui::TAccountTree;

namespace {

// Fixture for the tests below: each one gets a new program folder, an empty mail list and a tree
// over both, and plays the tree's host itself. A test writes its files first and then calls
// BuildAccountTree, which reads the accounts. What the tree does shows up in rows and in the
// members the host callbacks write.
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake().Reset();
        tree = std::make_unique<TAccountTree>(rows, folder.Dir());
        // The callbacks are, in order: whether a run is going on, open the configuration, set the
        // label, set the status text. The second only counts its calls and adds no account, so a
        // build that asks for it still finds the settings as they were.
        tree->SetHost({[this] { return running; }, [this] { ++configured; },
                       [this](const QString& t) { label = t; }, [this](const QString& t) { status = t; }});
    }
    // Captions of the direct children only, from top to bottom.
    QStringList Children(QTreeWidgetItem* node)
    {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    // Matches the whole caption, so a category renamed with a count must be asked for with that
    // count. Among accounts of equal caption the topmost match wins. When nothing matches, the
    // test is marked as failed but goes on with a null pointer.
    QTreeWidgetItem* Node(const char* accountUtf8, const char* categoryUtf8 = nullptr)
    {
        QTreeWidgetItem* root = tree->Root();
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* account = root->child(i);
            if (account->text(0) != Q(accountUtf8))
                continue;
            if (!categoryUtf8)
                return account;
            for (int c = 0; c < account->childCount(); ++c)
                if (account->child(c)->text(0) == Q(categoryUtf8))
                    return account->child(c);
        }
        ADD_FAILURE() << accountUtf8;
        return nullptr;
    }
    // Reads the shared model and not a widget, so it shows what choosing a node loaded.
    std::vector<std::string> Subjects()
    {
        std::vector<std::string> out;
        for (const auto& r : rows.Rows())
            out.push_back(r.SubItems[siSubject]);
        return out;
    }

    // The tree is built over rows and folder, so it is declared after them and destroyed before
    // them.
    ProgramFolder folder;
    MailListModel rows;
    std::unique_ptr<TAccountTree> tree;
    bool running = false;
    int configured = 0;
    QString label, status;
};

TEST_F(Tree, BuildOrderCaptionsAndTheTwoLists)
{
    folder.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\nv{1}=pop.y[pw]\r\n");
    folder.WriteRecords("tmp/all.rec", {Record("a", "from all", "<1>")});
    tree->BuildAccountTree(true);
    EXPECT_EQ(configured, 0);
    QTreeWidgetItem* root = tree->Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(root->text(0), Q("所有邮箱"));
    // The last account on top; the lists in the order of the file.
    EXPECT_EQ(Children(root), (QStringList{"v[pop.y]", "u[pop.x]"}));
    // AccountIds keeps the order of the file while the nodes stand in reverse: id 0, "u[pop.x]",
    // is root->child(1).
    EXPECT_EQ(tree->AccountIds(), (std::vector<std::string>{"u[pop.x]", "v[pop.y]"}));
    EXPECT_EQ(tree->AccountCaptions(), tree->AccountIds());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Children(root->child(i)), (QStringList{Q("友好邮件"), Q("可疑邮件"), Q("垃圾邮件"), Q("已猎杀邮件")}));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(root->child(1)->isExpanded());
    // The root is chosen: the list shows all.rec.
    EXPECT_EQ(tree->currentItem(), root);
    // The build itself chose the root: the test has not called setCurrentItem, yet rows, label and
    // status are filled.
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"from all"}));
    EXPECT_EQ(label, Q("所有邮箱"));
    EXPECT_EQ(status, Q("当前设置为查看所有信箱"));

    const TAccountTreeView view = tree->PortView();
    ASSERT_EQ(view.nodes.size(), 2u);
    // The view lists the accounts as they stand in the tree, so node 0 is the last account of the
    // file.
    EXPECT_EQ(view.nodes[0].caption, "v[pop.y]");
    EXPECT_EQ(view.nodes[0].childCount, 4);
    // The first index counts nodes from the top, not accounts in the file: 1 is "u[pop.x]" here.
    // The second is the category's place below it, 2 for the third one.
    tree->SetCategoryCaption(1, 2, G("垃圾邮件 (3)"));
    EXPECT_EQ(root->child(1)->child(2)->text(0), Q("垃圾邮件 (3)"));
    EXPECT_EQ(TAccountTree::NodeCaption(root->child(1)->child(2)), G("垃圾邮件 (3)"));
}

// A double click on a node opens or closes it, as in every tree; choosing
// a node by a single click expands nothing.
TEST_F(Tree, ADoubleClickOpensAndClosesANode)
{
    folder.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\n");
    tree->resize(217, 300);
    tree->BuildAccountTree(true);
    tree->show();
    // Clicks go to positions on the viewport, so the tree must be laid out and on screen before
    // the item's rectangle is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    QTreeWidgetItem* account = Node("u[pop.x]");
    ASSERT_TRUE(account->isExpanded());
    // One point serves all the clicks: folding the account moves only what is below its row.
    const QPoint at = tree->visualItemRect(account).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(account->isExpanded());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(account->isExpanded());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(account->isExpanded());
}

TEST_F(Tree, OddAccountsStillGetTheirNodes)
{
    // Hand-made captions, three times the same account, no "{", no "[", no
    // "]", and a caption that holds a category name.
    folder.WriteIni("[account]\r\n"
                    "a{0}=b[p]\r\n"
                    "a{1}=b[p]\r\n"
                    "a{2}=b[p]\r\n"
                    "mine{3}=mail.cn[secret]我的邮箱\r\n"
                    "nobrace=host[pw]\r\n"
                    "w{5}=plainvalue\r\n"
                    "f{6}=pop.f[pw]友好邮件 box\r\n"
                    "blank{7}=pop.b[pw]   \r\n");
    tree->BuildAccountTree(false);
    // An id is the text before "{" plus the text before "[" in brackets. Without "{" the first
    // part is empty ("[host]"), without "[" the second is ("w[]"). Ids may repeat.
    EXPECT_EQ(tree->AccountIds(), (std::vector<std::string>{"a[b]", "a[b]", "a[b]", "mine[mail.cn]", "[host]",
                                                            "w[]", "f[pop.f]", "blank[pop.b]"}));
    // Text after "]" becomes the caption, blanks alone do not count and leave the id, and a value
    // without "[" is the caption as a whole. Repeated captions are made distinct by adding
    // numbers: the second gets "[1]", the third "[1][2]".
    EXPECT_EQ(tree->AccountCaptions(),
              (std::vector<std::string>{"a[b]", "a[b][1]", "a[b][1][2]", G("我的邮箱"), "[host]", "plainvalue",
                                        G("友好邮件 box"), "blank[pop.b]"}));
    EXPECT_EQ(tree->Root()->childCount(), 8);

    // The hand-made caption naming a category is taken for one of the root
    // and shows nothing.
    folder.WriteRecords("tmp/f2pop.f.new", {Record("a", "friendly", "<1>")});
    // The account's .new file does hold a record, so the empty list comes from the caption and not
    // from a missing file. The label shows the same: it is put together as parent→node, as for a
    // category.
    tree->setCurrentItem(Node("友好邮件 box"));
    EXPECT_TRUE(rows.Rows().empty());
    EXPECT_EQ(label, Q("所有邮箱→友好邮件 box"));
}

TEST_F(Tree, ChoosingANodeLoadsItsFiles)
{
    folder.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\n");
    // File names join the two parts of the id with a "2": u[pop.x] reads u2pop.x plus an ending
    // for the category. Each file gets subjects of its own, so the list tells which files were
    // read.
    folder.WriteRecords("tmp/u2pop.x.new", {Record("a", "new 1", "<1>", "friend"), Record("a", "new 2", "<2>")});
    folder.WriteRecords("tmp/u2pop.x.spa", {Record("s", "spam 1", "<3>", "Yes")});
    folder.WriteRecords("tmp/u2pop.x.sha", {Record("s", "shady", "<4>", "shadiness")});
    folder.WriteRecords("tmp/deleted/u2pop.x.del", {Record("s", "killed", "<5>", "Yes")});
    folder.WriteRecords("tmp/all.rec", {Record("a", "all", "<6>")});
    tree->BuildAccountTree(false);
    // The count is only caption text: it says 2 while the .spa file holds one record, and the node
    // must still find its file.
    tree->SetCategoryCaption(0, 2, G("垃圾邮件 (2)"));

    tree->setCurrentItem(Node("u[pop.x]", "垃圾邮件 (2)"));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"spam 1"}));
    EXPECT_EQ(label, Q("u[pop.x]→垃圾邮件 (2)"));
    EXPECT_EQ(status, Q("当前设置：查看信箱为 u[pop.x]"));

    tree->setCurrentItem(Node("u[pop.x]"));
    // An account shows its .new file followed by its .spa file; the shady and the killed mail stay
    // out.
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"new 1", "new 2", "spam 1"}));
    EXPECT_EQ(label, Q("u[pop.x]"));

    // The killed mail comes last on purpose: the step after the loop expects its row to be still
    // in the list.
    const std::pair<const char*, std::vector<std::string>> categories[] = {
        {"友好邮件", {"new 1", "new 2"}}, {"可疑邮件", {"shady"}}, {"已猎杀邮件", {"killed"}}};
    for (const auto& [name, subjects] : categories) {
        tree->setCurrentItem(Node("u[pop.x]", name));
        EXPECT_EQ(Subjects(), subjects) << name;
    }

    // During a run nothing changes.
    running = true;
    const QString labelBefore = label;
    tree->setCurrentItem(tree->Root());
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"killed"}));
    EXPECT_EQ(label, labelBefore);
    running = false;
    // This node differs from both the killed mail and the root, so choosing it is a change
    // whichever of them is current.
    tree->setCurrentItem(Node("u[pop.x]", "友好邮件"));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"new 1", "new 2"}));

    // A missing or broken file leaves the list empty: short garbage holds no
    // record.
    folder.WriteBytes("tmp/all.rec", std::string(100, '\xff'));
    tree->setCurrentItem(tree->Root());
    EXPECT_TRUE(rows.Rows().empty());
    // Whole records of garbage are rows of garbage, not a crash.
    std::string garbage;
    // Two records of 3260 bytes and 17 bytes over, which must not become a third row. As 131 is
    // odd, the bytes run through all 256 values: 7, 138, 13 and so on.
    for (int i = 0; i < 2 * 3260 + 17; ++i)
        garbage += static_cast<char>((i * 131 + 7) % 256);
    folder.WriteBytes("tmp/all.rec", garbage);
    // The root is still current from the step before, and setting the current item again is no
    // change; going to the account first makes the root load the new file.
    tree->setCurrentItem(Node("u[pop.x]"));
    tree->setCurrentItem(tree->Root());
    EXPECT_EQ(rows.RowCount(), 2u);
    std::filesystem::remove(folder.Dir() + "tmp/u2pop.x.sha");
    // The list held two rows until now, so an empty one shows that a missing file clears it.
    tree->setCurrentItem(Node("u[pop.x]", "可疑邮件"));
    EXPECT_TRUE(rows.Rows().empty());
}

TEST_F(Tree, NoAccountRunsTheConfigurationFirstAndCaptionsCannotBeEdited)
{
    tree->BuildAccountTree(true);
    // Only a build with true asks for the configuration, and only when there is no account. The
    // count stays at 1 through the build with false and the one that finds an account.
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(tree->Root()->childCount(), 0);
    tree->BuildAccountTree(false);
    EXPECT_EQ(configured, 1);

    folder.WriteIni("[account]\r\nu{0}=pop.x[pw]\r\n");
    tree->BuildAccountTree(true);
    EXPECT_EQ(configured, 1);
    tree->show();
    QTreeWidgetItem* account = tree->Root()->child(0);
    tree->setCurrentItem(account);
    QTest::keyClick(tree.get(), Qt::Key_F2);
    tree->editItem(account);
    // An open editor would be a QLineEdit below the tree. Both ways in are tried: the F2 key and a
    // direct call of editItem.
    EXPECT_EQ(tree->findChild<QLineEdit*>(), nullptr);
    EXPECT_FALSE(account->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(account->text(0), QStringLiteral("u[pop.x]"));
}

} // namespace
