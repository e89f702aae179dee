// The mail list: its item model over the engine's rows, the drawing rules
// (read back from the delegate and from a picture of the list), sorting by
// header clicks, ticking from the first header, the preview and opening a
// message.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "engine/WinReg.h"
#include "tests/ui/WindowTestKit.h"
#include "ui/MailListDelegate.h"
#include "ui/MailListItemModel.h"
#include "ui/MailListView.h"
#include "ui/MessageFiles.h"
#include "ui/Pictures.h"

using namespace uitest;
using ui::TCellLook;
using ui::TMailListDelegate;
using ui::TMailListView;

namespace {

// Builds a list row with defaults that trigger as few drawing rules as possible: priority "3"
// shows no picture and the type is plain text. The tick follows the verdict, so "Yes" gives a
// ticked row even when the delete state is "Deleted"; such a row loses its tick once it goes
// through AppendRow.
MailListRow Row(const std::string& verdict, const std::string& size, const std::string& deleteState = "",
                const std::string& priority = "3", const std::string& kind = "gb2312[text/plain]")
{
    MailListRow r;
    r.SubItems[siVerdict] = verdict;
    r.SubItems[siSize] = size;
    r.SubItems[siDeleteState] = deleteState;
    r.SubItems[siPriority] = priority;
    r.SubItems[siCharSetType] = kind;
    r.SubItems[siFrom] = "a@b.example";
    r.SubItems[siSubject] = "hi";
    r.Checked = verdict == "Yes";
    return r;
}

TEST(MailListItemModel, AnnouncesEveryChangeBeforeAndAfterAndPassesTheModelTester)
{
    ProgramFolder folder;
    folder.WriteRecords("tmp/three.rec", {Record("a", "one", "<1>"), Record("b", "two", "<2>", "Yes"),
                                          Record("c", "three", "<3>")});
    MailListModel rows;
    ui::TMailListItemModel model(rows);
    // The tester listens to the model's signals and, in Fatal mode, aborts the run as soon as they
    // disagree with the data. Much of this test's checking therefore happens inside the changes
    // below, not in the EXPECT lines.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy aboutToInsert(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    // While a change is announced the model still shows the rows as they were.
    std::vector<int> countsSeenBefore;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, [&] { countsSeenBefore.push_back(model.rowCount()); });
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    rows.AppendRow(Row("", "     100"));
    // With false the records join the row already there: 1 + 3 = 4 rows, announced as one
    // insertion covering rows 1 to 3. With true, further down, they replace what is there and 3
    // remain.
    rows.LoadMailList(folder.Dir() + "tmp/three.rec", false);
    EXPECT_EQ(model.rowCount(), 4);
    ASSERT_EQ(aboutToInsert.count(), 2);
    EXPECT_EQ(aboutToInsert[1][1].toInt(), 1);
    EXPECT_EQ(aboutToInsert[1][2].toInt(), 3);
    // Seen from inside the signal, the count is 0 before the single row and 1 before the three. A
    // model that reported the new count too early would give 1 and 4.
    EXPECT_EQ(countsSeenBefore, (std::vector<int>{0, 1}));

    // Row 0 is the appended one, so row 2 is the second record, the one written with "Yes", and it
    // must come out of the file ticked.
    EXPECT_EQ(model.data(model.index(2, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(model.index(1, 7)).toString(), QStringLiteral("one"));
    EXPECT_EQ(model.headerData(7, Qt::Horizontal).toString(), Q("标题"));
    // A tick set through the item model has to reach the engine's row, since deleting works from
    // the rows and not from the view.
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(rows.Row(1).Checked);
    // Marking a row as deleted also takes away the tick that was set just above.
    rows.SetSubItem(1, siDeleteState, "Deleted");
    EXPECT_FALSE(rows.Row(1).Checked);
    // The tick and the new delete state each have to be told. The bound is a minimum because the
    // lost tick may be told separately.
    EXPECT_GE(changed.count(), 2);

    // A bracket tells many ticks once.
    changed.clear();
    model.BeginChanges();
    for (std::size_t i = 0; i < rows.RowCount(); ++i)
        rows.SetChecked(i, true);
    EXPECT_EQ(changed.count(), 0);
    model.EndChanges();
    EXPECT_EQ(changed.count(), 1);

    // The sort and the replacing load run with the tester still attached, so a change of order or
    // a shrink from 4 rows to 3 that was announced wrongly would abort here.
    rows.SortRows([](const MailListRow& a, const MailListRow& b) { return a.SubItems[siFrom] > b.SubItems[siFrom]; });
    rows.LoadMailList(folder.Dir() + "tmp/three.rec", true);
    EXPECT_EQ(model.rowCount(), 3);
    rows.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(MailListItemModel, RowsOfACheckAreGatheredAndToldAFewTimesASecond)
{
    MailListModel rows;
    ui::TMailListItemModel model(rows);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    rows.AppendRow(Row("", "1"));
    // From here on, appended rows go into the engine's list at once but the item model holds back
    // their announcement. The two counts differ for a while, and rowCount() must keep giving the
    // announced one.
    model.SetGatherAppends(true);
    for (int i = 0; i < 50; ++i)
        rows.AppendRow(Row("", "2"));
    rows.SetChecked(10, true);   // a row not told yet: told with the others
    // The engine holds 51 rows now, but the view has been told of one. The loop above does not
    // return to the event loop, so nothing could be announced in between.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 51; }, 2000));
    // One signal for the first row and one for the whole batch of 50.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(model.data(model.index(10, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    rows.AppendRow(Row("", "3"));
    rows.AppendRow(Row("", "4"));
    // Switching gathering off tells the waiting rows at once, without a wait: 51 + 2 = 53, in a
    // single further insertion.
    model.SetGatherAppends(false);
    EXPECT_EQ(model.rowCount(), 53);
    EXPECT_EQ(inserted.count(), 3);
    // A reset while rows wait drops nothing.
    model.SetGatherAppends(true);
    rows.AppendRow(Row("", "5"));
    // The comparison calls all rows equal; the sort is here for the reset it causes. That reset
    // makes the waiting row visible, so it must no longer count as waiting.
    rows.SortRows([](const MailListRow&, const MailListRow&) { return false; });
    EXPECT_EQ(model.rowCount(), 54);
    rows.AppendRow(Row("", "6"));
    // The one row still waiting is the last, giving 55. Announcing the row that the reset already
    // showed a second time would upset the count or the tester.
    model.SetGatherAppends(false);
    EXPECT_EQ(model.rowCount(), 55);
}

TEST(MailListDelegate, DrawingRulesOfTheRows)
{
    QFont font(Q("宋体"));
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    // One row and what its cells must look like. A picture number of -1 means that the cell has no
    // picture; textColour applies to columns 6 to 14.
    struct Case {
        const char* what;
        MailListRow row;
        int pictures[5];   // columns 0 to 4
        QColor sizeColour;
        QString sizeText;
        QColor textColour;
    };
    MailListModel model;
    // The row is sent through the list's model because Row() would leave it ticked. AppendRow
    // clears the tick of a deleted row, so the case expects picture 9 in column 0 together with
    // picture 0 in column 1.
    model.AppendRow(Row("Yes", "    1234", "Deleted"));   // comes in unticked
    const MailListRow deletedTicked = model.Row(0);
    const QColor blue = TMailListDelegate::kBlue, grey = TMailListDelegate::kGrey, green = TMailListDelegate::kGreen;
    // The "!" at the end of a size marks a row the check itself deleted: "     100!" turns the
    // tick picture into 10 and the spam picture into 2, makes all texts grey, and is cut off
    // before the size is shown. A delete state of "Deleted" changes column 1 and leaves the
    // colours alone. Priority is trimmed before it is compared, while the delete state must match
    // exactly, so " Deleted" counts as not deleted.
    const Case cases[] = {
        {"plain row, unticked", Row("", "     100"), {9, -1, -1, -1, 4}, blue, "     100", green},
        {"spam, ticked", Row("Yes", "     100"), {8, -1, 1, -1, 4}, blue, "     100", green},
        {"deleted row that was ticked", deletedTicked, {9, 0, 1, -1, 4}, blue, "    1234", green},
        {"spam the check deleted", Row("Yes", "     100!"), {10, -1, 2, -1, 4}, grey, "     100", grey},
        {"friend", Row("friend", "      10"), {9, -1, 11, -1, 4}, blue, "      10", green},
        {"suspicious", Row("shadiness", "      10"), {9, -1, -1, -1, 4}, blue, "      10", green},
        {"priority 5", Row("", "1", "", "5"), {9, -1, -1, 5, 4}, blue, "1", green},
        {"priority 4, blanks around", Row("", "1", "", " 4 "), {9, -1, -1, 6, 4}, blue, "1", green},
        {"priority 2", Row("", "1", "", "2"), {9, -1, -1, 7, 4}, blue, "1", green},
        {"priority 1", Row("", "1", "", "1"), {9, -1, -1, -1, 4}, blue, "1", green},
        {"TEXT/PLAIN in capitals", Row("", "1", "", "3", "[TEXT/PLAIN]"), {9, -1, -1, -1, 4}, blue, "1", green},
        {"html", Row("", "1", "", "3", "utf-8[text/html]"), {9, -1, -1, -1, 3}, blue, "1", green},
        {"delete state not exactly Deleted", Row("", "1", " Deleted"), {9, -1, -1, -1, 4}, blue, "1", green},
    };
    for (const Case& c : cases) {
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(TMailListDelegate::Look(c.row, col, 20, fm).picture, c.pictures[col]) << c.what << " column " << col;
        const TCellLook size = TMailListDelegate::Look(c.row, 5, 80, fm);
        EXPECT_EQ(size.colour, c.sizeColour) << c.what;
        EXPECT_EQ(size.text, c.sizeText) << c.what;
        for (int col = 6; col <= 14; ++col)
            EXPECT_EQ(TMailListDelegate::Look(c.row, col, 100, fm).colour, c.textColour) << c.what << " column " << col;
    }
}

TEST(MailListDelegate, TextsTooWideForTheirColumnAreShortenedAtACharacterBoundary)
{
    QFont font(Q("宋体"));
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    // The shortening rule counts characters and does not measure the text that is left: the column
    // width divided by the width of "a" plus one, less five. If "a" were 6 pixels wide, a 200
    // pixel column would keep 200 / 7 - 5 = 23 characters and add "...".
    const int a = fm.horizontalAdvance(QLatin1Char('a')) + 1;
    const std::string longSubject(120, 'x');
    const std::string shortened = TMailListDelegate::ShortenText(longSubject, 200, fm);
    EXPECT_EQ(shortened, std::string(static_cast<std::size_t>(200 / a - 5), 'x') + "...");
    EXPECT_EQ(TMailListDelegate::ShortenText("hello", 200, fm), "hello");
    // The hidden column is one pixel wide: "..." alone.
    EXPECT_EQ(TMailListDelegate::ShortenText("<id@x>", 1, fm), "...");
    // Even an empty text becomes "..." in so narrow a column. The computed length is negative
    // there and has to be taken as nothing kept.
    EXPECT_EQ(TMailListDelegate::ShortenText("", 1, fm), "...");

    // An odd byte count would end inside a double-byte character: it stops
    // before it.
    const std::string chinese = G("中文标题中文标题中文标题中文标题中文标题中文标题中文标题中文标题");
    // The leading "x" puts the character boundaries at odd byte counts. A limit of 9 keeps "x" and
    // four characters; a limit of 10 would split the fifth, so 9 bytes are kept again. The checks
    // allow for both, as the limit depends on the font.
    const int keep = 100 / a - 5;
    const std::string cut = TMailListDelegate::ShortenText("x" + chinese, 100, fm);
    ASSERT_GE(cut.size(), 3u);
    const std::string kept = cut.substr(0, cut.size() - 3);
    EXPECT_LE(static_cast<int>(kept.size()), keep);
    EXPECT_GE(static_cast<int>(kept.size()), keep - 1);
    EXPECT_EQ(kept.size() % 2, 1u);   // "x" plus whole characters
    // U+FFFD is what decoding puts in place of bytes it cannot read, so a halved character would
    // show up here.
    EXPECT_FALSE(ui::FromGbk(cut).contains(QChar(0xFFFD)));
}

// Shows a real list view over an empty set of rows and a temporary program folder. Tests append
// rows to the engine's model, then click or press keys on the view and read the result from the
// rows, the memo or the faked message boxes.
class ListWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake's record of boxes and modal windows is shared between tests, and several of
        // them check exact counts, so it has to start empty.
        Fake().Reset();
        view = std::make_unique<TMailListView>(rows, folder.Dir());
        // The view is the memo's parent and deletes it; the fixture keeps a plain pointer.
        memo = new QPlainTextEdit(view.get());
        view->SetPreviewMemo(memo);
        // Columns 0 to 7 take 5 * 20 + 80 + 100 + 200 = 480 pixels, so the cells that tests click
        // or inspect lie inside the 900 pixels without scrolling.
        view->resize(900, 300);
        view->show();
        // Lets the show and layout events run; the cell positions used for clicks depend on them.
        QTest::qWait(10);
    }
    // Takes the vertical extent from the row and the horizontal one from the header, in viewport
    // coordinates. The row must be laid out and in sight, or the rectangle is of no use for a
    // click.
    QRect CellRect(int row, int column)
    {
        QRect r = view->visualRect(view->ItemModel().index(row, 0));
        QHeaderView* h = view->header();
        return QRect(h->sectionViewportPosition(column), r.top(), h->sectionSize(column), r.height());
    }
    void ClickHeader(int column)
    {
        QHeaderView* h = view->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
    }
    // Column 7 is the default because a click in column 0 would toggle the tick as well.
    void ClickRow(int row, int column = 7)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellRect(row, column).center());
    }
    // Reads the engine's rows and not the view, so a sort is seen to reorder the data itself.
    std::vector<std::string> Column(int subItem)
    {
        std::vector<std::string> out;
        for (const auto& r : rows.Rows())
            out.push_back(r.SubItems[subItem]);
        return out;
    }

    // Order matters: members are destroyed in reverse, so the view goes before the rows it was
    // built on, and the folder last.
    ProgramFolder folder;
    MailListModel rows;
    std::unique_ptr<TMailListView> view;
    QPlainTextEdit* memo = nullptr;
};

TEST_F(ListWindow, ColumnsAndTheirWidths)
{
    QHeaderView* h = view->header();
    const char* titles[] = {"", "", "", "", "", "长度", "发件人", "标题", "邮箱", "序号", "收件人", "发件人所在地", "发件时间", "标记", "组织名称"};
    const int widths[] = {20, 20, 20, 20, 20, 80, 100, 200, 100, 25, 100, 100, 100, 1, 50};
    ASSERT_EQ(view->ItemModel().columnCount(), 15);
    for (int c = 0; c < 15; ++c) {
        EXPECT_EQ(view->ItemModel().headerData(c, Qt::Horizontal).toString(), Q(titles[c])) << c;
        EXPECT_EQ(h->sectionSize(c), widths[c]) << c;
        // The five picture columns and the one-pixel column 13 cannot be dragged to another width;
        // the others can.
        const bool fixed = c <= 4 || c == 13;
        EXPECT_EQ(h->sectionResizeMode(c) == QHeaderView::Fixed, fixed) << c;
    }
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ListWindow, APictureOfTheListShowsTheDrawingRules)
{
    rows.AppendRow(Row("Yes", "     100"));     // ticked spam, blue size
    rows.AppendRow(Row("Yes", "     200!"));    // deleted by the check: grey
    rows.AppendRow(Row("", "     300"));
    // Makes row 2 the focused row, which the yellow checks below rely on.
    view->SelectRow(2);
    QTest::qWait(10);
    const QImage shot = view->viewport()->grab().toImage();
    // Counts exact matches, so the blended pixels at the edges of letters do not count. A text
    // colour is found when at least one pixel has it pure.
    auto count = [&](const QRect& r, const QColor& c) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += shot.pixelColor(x, y) == c;
        return n;
    };
    // The tick pictures, pixel for pixel.
    auto pictureAt = [&](int row, int column, int picture) {
        const QRect cell = CellRect(row, column);
        const QImage drawn = shot.copy(cell.left() + 2, cell.top() + 2, 16, 16);
        QImage expected(16, 16, QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            // The inner block ends the painter before the image is compared.
            QPainter p(&expected);
            p.drawPixmap(0, 0, ui::RowPicture(picture));
        }
        return drawn.convertToFormat(QImage::Format_RGB32) == expected;
    };
    EXPECT_TRUE(pictureAt(0, 0, 8));
    EXPECT_TRUE(pictureAt(1, 0, 10));
    EXPECT_TRUE(pictureAt(2, 0, 9));
    EXPECT_TRUE(pictureAt(0, 2, 1));
    EXPECT_TRUE(pictureAt(1, 2, 2));
    // Texts on cream, the focused row's on yellow; sizes blue, or grey.
    EXPECT_GT(count(CellRect(0, 5), TMailListDelegate::kCream), 0);
    EXPECT_GT(count(CellRect(0, 5), TMailListDelegate::kBlue), 0);
    EXPECT_EQ(count(CellRect(1, 5), TMailListDelegate::kBlue), 0);
    EXPECT_GT(count(CellRect(1, 5), TMailListDelegate::kGrey), 0);
    EXPECT_GT(count(CellRect(0, 6), TMailListDelegate::kGreen), 0);
    EXPECT_EQ(count(CellRect(2, 6), TMailListDelegate::kCream), 0);
    EXPECT_GT(count(CellRect(2, 6), TMailListDelegate::kFocusYellow), 0);
    // No selection colour of the style anywhere.
    EXPECT_EQ(count(shot.rect(), view->palette().color(QPalette::Highlight)), 0);
}

TEST_F(ListWindow, HeaderClicksSortByTheCompareRule)
{
    struct Cmp {
        const char* a;
        const char* b;
        int sign;
    };
    const Cmp table[] = {
        {"abc", "ABD", -1}, {"Apple", "aPPLE", 0}, {"ab", "a", 1}, {"a", "ab", -1},
        {"_", "a", 1},       // letters fold to capitals: "_" lies after "A"
        {"\xb0\xa1", "z", 1}, // bytes above 127 after every ASCII letter
        {"\xe0", "\xc0", 1},  // no folding outside A to Z
    };
    for (const Cmp& c : table) {
        const int d = TMailListView::CompareListText(c.a, c.b);
        // The size of the result is not part of the rule, so it is reduced to -1, 0 or 1 first.
        EXPECT_EQ((d > 0) - (d < 0), c.sign) << c.a << " / " << c.b;
    }

    for (const char* subject : {"beta", "Alpha", "gamma"}) {
        MailListRow r = Row("", "");
        r.SubItems[siSubject] = subject;
        // Gives beta 400, Alpha 500 and gamma 500 + 9000 = 9500, padded on the left to eight
        // places. Sizes are compared as text, and the equal length is what makes that agree with
        // their values.
        r.SubItems[siSize] = PadLeft(std::to_string(std::string(subject).size() * 100 + (subject[0] == 'g' ? 9000 : 0)), 8);
        rows.AppendRow(r);
    }
    ClickHeader(7);
    EXPECT_EQ(view->SortColumn(), 7);
    EXPECT_TRUE(view->SortAscending());
    EXPECT_EQ(Column(siSubject), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    ClickHeader(7);
    EXPECT_FALSE(view->SortAscending());
    EXPECT_EQ(Column(siSubject), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    // Another column sorts ascending again; padded sizes sort by value.
    ClickHeader(5);
    EXPECT_TRUE(view->SortAscending());
    EXPECT_EQ(Column(siSubject), (std::vector<std::string>{"beta", "Alpha", "gamma"}));
    // Rows added afterwards are not sorted in.
    MailListRow late = Row("", "       1");
    late.SubItems[siSubject] = "aaa";
    // With this subject and this size the row would come first under either sort, yet it stays at
    // the end, at index 3.
    rows.AppendRow(late);
    EXPECT_EQ(rows.Row(3).SubItems[siSubject], "aaa");
}

// A sort keeps the selected and the focused row on the same messages, so
// the yellow row, Enter and "信件属性" still act on the row the user chose.
TEST_F(ListWindow, ASortKeepsTheSelectedAndTheFocusedRow)
{
    // Two rows share a subject and a key: the row itself is kept, not the
    // first of its kind.
    const char* subjects[] = {"delta", "Alpha", "charlie", "Alpha", "bravo"};
    for (int i = 0; i < 5; ++i) {
        MailListRow r = Row("", "");
        r.SubItems[siSubject] = subjects[i];
        // Rows 1 and 3 now agree in subject and key; the sequence number alone tells them apart,
        // and the checks go by it.
        r.SubItems[siMessageKey] = i == 3 ? "<1>" : "<" + std::to_string(i) + ">";
        r.SubItems[siSeqNo] = std::to_string(i);
        rows.AppendRow(r);
    }
    ClickRow(3);
    ASSERT_EQ(view->SelectedRow(), 3);
    // Names the message on a row by its sequence number, or "none" for row -1, so a lost selection
    // fails the comparison instead of reading outside the list.
    auto seqOf = [&](int row) { return row < 0 ? std::string("none") : rows.Row(static_cast<std::size_t>(row)).SubItems[siSeqNo]; };
    // The clicks sort up, down and up again. Ascending order brings both "Alpha" rows to the top,
    // so keeping index 3 instead of the message would land on "charlie".
    for (int round = 0; round < 3; ++round) {
        ClickHeader(7);
        EXPECT_EQ(seqOf(view->SelectedRow()), "3") << round;
        EXPECT_EQ(seqOf(view->currentIndex().row()), "3") << round;
    }
    // The focus on one row, the selection on another.
    ClickRow(0);
    const std::string selectedSeq = seqOf(view->SelectedRow());
    // NoUpdate moves the focus and leaves the selection on row 0, so the two have to be restored
    // separately.
    view->selectionModel()->setCurrentIndex(view->ItemModel().index(4, 7), QItemSelectionModel::NoUpdate);
    const std::string focusedSeq = seqOf(4);
    // The sizes are all empty here, so this sort has nothing but ties; the next one moves the rows
    // again. Both must carry the two positions along.
    ClickHeader(5);
    ClickHeader(7);
    EXPECT_EQ(seqOf(view->SelectedRow()), selectedSeq);
    EXPECT_EQ(seqOf(view->currentIndex().row()), focusedSeq);
    EXPECT_EQ(view->currentIndex().column(), 7);
    // Nothing chosen: nothing chosen after.
    view->clearSelection();
    view->selectionModel()->clearCurrentIndex();
    ClickHeader(7);
    EXPECT_EQ(view->SelectedRow(), -1);
    EXPECT_FALSE(view->currentIndex().isValid());
}

// Row 1 is the deleted one, and each way of ticking, by header, by command and by a click on the
// row, is tried against it.
TEST_F(ListWindow, TheFirstHeaderTicksAndUnticksEveryRowButTheDeleted)
{
    rows.AppendRow(Row("", "1"));
    rows.AppendRow(Row("Yes", "2", "Deleted"));
    rows.AppendRow(Row("Yes", "3"));
    ClickHeader(0);
    EXPECT_TRUE(view->CheckAllState());
    EXPECT_TRUE(rows.Row(0).Checked);
    EXPECT_FALSE(rows.Row(1).Checked);
    EXPECT_TRUE(rows.Row(2).Checked);
    EXPECT_EQ(view->SortColumn(), 0);   // no sort
    ClickHeader(0);
    EXPECT_FALSE(view->CheckAllState());
    for (const auto& r : rows.Rows())
        EXPECT_FALSE(r.Checked);

    // The menu's commands leave the first row as it is.
    view->CheckAllButFirst(true);
    EXPECT_FALSE(rows.Row(0).Checked);
    EXPECT_FALSE(rows.Row(1).Checked);   // deleted: never ticked
    EXPECT_TRUE(rows.Row(2).Checked);

    // A click on a row's tick toggles it.
    ClickRow(0, 0);
    EXPECT_TRUE(rows.Row(0).Checked);
    ClickRow(0, 0);
    EXPECT_FALSE(rows.Row(0).Checked);
    ClickRow(1, 0);
    EXPECT_FALSE(rows.Row(1).Checked);
}

TEST_F(ListWindow, PreviewShowsTheBodyTextAndTheHeaderBlock)
{
    // The body's file name is the message key with its angle brackets turned into underscores:
    // "<abc@x>" becomes "_abc@x_". The second body lies in tmp/deleted and must be found there
    // too.
    folder.WriteBytes("tmp/_abc@x_", "<html><body><p>Hello <b>world</b></p></body></html>\r\n");
    folder.WriteBytes("tmp/deleted/_moved@x_", "moved body\r\n");
    MailListRow withBody = Row("", "1", "", "1");
    withBody.SubItems[siMessageKey] = "<abc@x>";
    withBody.SubItems[siFrom] = G("张三 <zs@x>");
    withBody.SubItems[siSubject] = G("<b>not bold</b>");
    withBody.SubItems[siDate] = "2024-3-5";
    rows.AppendRow(withBody);
    MailListRow moved = Row("", "1", "", "9");
    moved.SubItems[siMessageKey] = "<moved@x>";
    rows.AppendRow(moved);
    MailListRow none = Row("", "1", "", "x");
    none.SubItems[siMessageKey] = "<none@x>";
    rows.AppendRow(none);

    ClickRow(0);
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    // One line of body, a blank, the separator, a blank and seven fields make 11 lines. This and
    // the next check guard the indexing below, which reads the lines on both sides of the
    // separator.
    ASSERT_GE(lines.size(), 10);
    const int sep = static_cast<int>(lines.indexOf(QString(32, QLatin1Char('='))));
    ASSERT_GT(sep, 0);
    EXPECT_TRUE(lines.mid(0, sep).join(QLatin1Char(' ')).contains(QStringLiteral("Hello world")))
        << memo->toPlainText().toStdString();
    EXPECT_EQ(lines[sep - 1], QString());
    EXPECT_EQ(lines[sep + 1], QString());
    // Tags are taken out of the body but not out of the header fields, so a subject that contains
    // "<b>" appears as written. Fields without a value keep their label.
    EXPECT_EQ(lines.mid(sep + 2), (QStringList{Q("发件人：张三 <zs@x>"), Q("标题：<b>not bold</b>"), Q("组织："),
                                               Q("收件人："), Q("地址："), Q("优先级：最低"), Q("时间：2024-3-5")}));
    // The preview is read from a plain-text copy, which stays beside the body file.
    EXPECT_TRUE(folder.Exists("tmp/_abc@x_.txt"));

    ClickRow(1);
    EXPECT_TRUE(memo->toPlainText().startsWith(QStringLiteral("moved body\n")));
    // "9" is not a known priority and gives the word for normal, as "x" does for the next row. The
    // missing date leaves its label at the very end.
    EXPECT_TRUE(memo->toPlainText().endsWith(Q("优先级：普通\n时间：")));

    // No body file: the separator and the header block only.
    ClickRow(2);
    EXPECT_TRUE(memo->toPlainText().startsWith(QString(QLatin1Char('\n')) + QString(32, QLatin1Char('='))));
    EXPECT_TRUE(memo->toPlainText().contains(Q("优先级：普通")));

    // Moving with the keyboard does not preview.
    const QString before = memo->toPlainText();
    // The key moves the focus from row 2 to row 1, whose text differs, so an unchanged memo shows
    // that the preview follows clicks and not the current row.
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(memo->toPlainText(), before);
}

TEST_F(ListWindow, APlainTextCopyThatCannotBeMadeIsReportedAndNothingElseShown)
{
    folder.WriteBytes("tmp/_k@x_", "body\r\n");
    // A directory with the copy's name makes writing the file fail whatever rights the test runs
    // with.
    std::filesystem::create_directories(folder.Dir() + "tmp/_k@x_.txt");   // where the copy must go
    MailListRow r = Row("", "1");
    r.SubItems[siMessageKey] = "<k@x>";
    rows.AppendRow(r);
    ClickRow(0);
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(Fake().boxes[0].text.contains(QStringLiteral("_k@x_.txt")));
    // The body file itself is readable, but neither it nor the header block may stand in for the
    // copy that failed.
    EXPECT_TRUE(memo->toPlainText().isEmpty());
}

TEST(MessageFiles, AnEmptyKeyHasNoFilesAndTheBodyIsLookedForInTmpThenDeleted)
{
    ProgramFolder folder;
    // These two files are what an empty key would lead to if it were turned into names like any
    // other: nothing before ".msg", and a bare underscore. A key of blanks must be treated the
    // same way.
    folder.WriteBytes("tmp/.msg", "another message's header lines");
    folder.WriteBytes("tmp/_", "a body");
    for (const char* key : {"", "   "})
        EXPECT_FALSE(ui::FindMessageFiles(folder.Dir(), key).Exists()) << '"' << key << '"';
    folder.WriteBytes("tmp/deleted/_a@b_", "x");
    const ui::TMessageFiles moved = ui::FindMessageFiles(folder.Dir(), "<a@b>");
    EXPECT_EQ(moved.body, folder.Dir() + "tmp/deleted/_a@b_");
    // The names of the copy and of the header file are built on the body's path, so they move with
    // it into tmp/deleted.
    EXPECT_EQ(moved.text, moved.body + ".txt");
    EXPECT_EQ(moved.header, moved.body + ".msg");
    // The body now exists in both places, and the one in tmp wins.
    folder.WriteBytes("tmp/_a@b_", "y");
    EXPECT_EQ(ui::FindMessageFiles(folder.Dir(), "<a@b>").body, folder.Dir() + "tmp/_a@b_");

    const std::pair<const char*, const char*> words[] = {{"5", "最高"}, {"4", "较高"}, {"3", "普通"}, {"2", "较低"},
                                                         {"1", "最低"}, {"0", "普通"}, {"x", "普通"}, {"", "普通"}};
    for (const auto& [digit, word] : words)
        EXPECT_EQ(ui::PriorityWord(digit), G(word)) << digit;
}

// The plain-text copy is made anew: a stale copy is replaced, and one that
// cannot be made is a fault even when an old copy would be there to read.
TEST(MessageFiles, ThePlainTextCopyIsMadeAnewOrReportedAsNotMade)
{
    ProgramFolder folder;
    folder.WriteBytes("tmp/_c@x_", "<b>new</b> body\r\n");
    folder.WriteBytes("tmp/_c@x_.txt", "stale copy");
    const ui::TMessageFiles files = ui::FindMessageFiles(folder.Dir(), "<c@x>");
    // Returns the text and also leaves it on disk; the two must be the same, with the tags gone
    // and the line end kept as CR LF.
    const ui::TPlainTextCopy made = ui::MakePlainTextCopy(files);
    EXPECT_TRUE(made.Ok());
    EXPECT_EQ(made.bytes, "new body\r\n");
    EXPECT_EQ(folder.Read("tmp/_c@x_.txt"), "new body\r\n");

    std::filesystem::remove(files.text);
    // The directory is given something inside so that a plain delete cannot clear it away to make
    // room for the copy.
    std::filesystem::create_directories(files.text + "/inside");   // where the copy must go
    const ui::TPlainTextCopy blocked = ui::MakePlainTextCopy(files);
    EXPECT_EQ(blocked.fault, ui::TPlainTextCopy::Fault::NotMade);
    // The system's own error code is passed on, so the message to the user can name the cause.
    EXPECT_EQ(blocked.error, EISDIR);
    EXPECT_TRUE(blocked.bytes.empty());
}

TEST_F(ListWindow, EnterAndADoubleClickOpenTheSelectedMessage)
{
    rows.AppendRow(Row("", "1"));
    // Opening may end in a message box or in a modal window; either counts as one, so the test
    // does not depend on which it is.
    auto opened = [] { return Fake().boxes.size() + Fake().modals.size(); };
    view->setFocus();
    // With no row selected, Enter must open nothing, even though the list has a row.
    view->clearSelection();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(opened(), 0u);
    view->SelectRow(0);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(opened(), 1u);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, CellRect(0, 7).center());
    EXPECT_EQ(opened(), 2u);
    // A summary check's row (no body file) opens all the same.
    view->lvMailListDblClick();
    EXPECT_EQ(opened(), 3u);
}

} // namespace
