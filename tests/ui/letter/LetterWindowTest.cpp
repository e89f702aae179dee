// The message window as the user meets it: opened for a row of the mail list
// (labels, and the three tabs filled from tmp or tmp/deleted), its tabs,
// saving the message as a text file, and preparing a reply.
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/ui/letter/LetterTestKit.h"
#include "ui/LetterReply.h"

namespace {

using namespace lettertest;
using uitest::Fake;

// Tests run against the real window, while a shared fake stands in for dialogs, message boxes, the
// clock and the modal display. A test queues answers in the fake or installs a hook, drives the
// window, then checks what the fake recorded and which files lie in the folder. Opening goes
// through OpenMessageWindow, which reads tmp or tmp/deleted by the row's key; the save tests skip
// that and fill a window directly. The fake is one object for the whole process, so it is reset
// before and after a test. The last test switches the fake off to run the program's own modal
// loop.
class LetterWindow : public ::testing::Test {
protected:
    void SetUp() override { Fake().Reset(); }
    void TearDown() override { Fake().Reset(); }

    // The key alone varies between tests; the other columns are fixed, so the label checks can use
    // literal texts. The texts are GBK bytes, as the window expects them from the list.
    MailListRow Row(const std::string& key) const
    {
        MailListRow row;
        auto& s = row.SubItems;
        s[siFrom] = G("张三 <zs@example.cn>");
        s[siSubject] = G("关于下周的会议");
        s[siOrganization] = "Example Co";
        s[siRecipients] = G("→me@example.com");
        s[siLocation] = G("→北京");
        s[siPriority] = "4";
        s[siDate] = "2026-12-20 08:00:00";
        s[siMessageKey] = key;
        return row;
    }

    // Opens the window for the row and hands it to inspect while it is shown.
    void Open(const MailListRow& row, const std::function<void(ui::TfrmMailprop&)>& inspect)
    {
        // Set inside the hook and checked after the call. Without it, a window that was not shown
        // would skip the checks in inspect and the test would still pass.
        bool shown = false;
        // The hook runs while OpenMessageWindow is still on the stack, so the window exists here
        // and is gone by the time that call returns. An ASSERT in here leaves the lambda alone,
        // not the test.
        Fake().onModalForm = [&](QWidget& form) {
            shown = true;
            auto* w = qobject_cast<ui::TfrmMailprop*>(&form);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(ui::frmMailprop.data(), w);
            EXPECT_TRUE(w->isVisible());
            inspect(*w);
        };
        ui::OpenMessageWindow(nullptr, row, app.Dir());
        EXPECT_TRUE(shown);
        // Freed after the modal display.
        EXPECT_TRUE(ui::frmMailprop.isNull());
    }

    AppFolder app;
};

QString Text(const QLabel* l) { return l->text(); }

TEST_F(LetterWindow, SummaryRowShowsLabelsAndEmptyMemos)
{
    // A summary check keeps only the header lines; there is no body file.
    WriteFile(app.Path("tmp/_id1@x_.msg"), "Subject: x\r\n");
    Open(Row("<id1@x>"), [](ui::TfrmMailprop& w) {
        EXPECT_EQ(w.windowTitle(), U("属性"));
        EXPECT_EQ(w.ClientSize(), QSize(638, 389));
        EXPECT_EQ(Text(w.lbFrom), U("发件人：张三 <zs@example.cn>"));
        EXPECT_EQ(Text(w.lbSubject), U("标题：关于下周的会议"));
        EXPECT_EQ(Text(w.lbOrganization), U("组织：Example Co"));
        EXPECT_EQ(Text(w.lbSendto), U("收件人：→me@example.com"));
        EXPECT_EQ(Text(w.lbrealAddr), U("地址：→北京"));
        // The row holds the number as text, "4"; the label shows the word for it.
        EXPECT_EQ(Text(w.lbPriority), U("优先级：较高"));
        EXPECT_EQ(Text(w.lbDateTime), U("时间：2026-12-20 08:00:00"));
        // QLabel guesses the format by default, so a sender or subject that looks like markup
        // could be rendered as rich text. These labels show text that comes from a mail, so plain
        // text must be set explicitly.
        for (const QLabel* l : {w.lbFrom, w.lbSubject, w.lbSendto, w.StaticText1})
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
        EXPECT_TRUE(w.memText->toPlainText().isEmpty());
        EXPECT_TRUE(w.memoHTML->toPlainText().isEmpty());
        EXPECT_TRUE(w.memProp->toPlainText().isEmpty());
        EXPECT_EQ(PageOf(w.Notebook2), "Default");
        EXPECT_EQ(PageOf(w.Notebook1), "Text");
        EXPECT_EQ(w.flatControl1->tabText(0), U("纯文本"));
    });
    EXPECT_EQ(Fake().modals, std::vector<QString>{"frmMailprop"});
}

TEST_F(LetterWindow, ContentRowFillsTheThreeTabsFromTmpOrDeleted)
{
    // The bold tag sits in the middle of a sentence: the plain text must join the pieces with no
    // gap, giving 你好，会议改到周五。 The script element must stay visible in the HTML tab, which shows the
    // source as it is.
    const std::string body = G("<html><body><p>你好，<b>会议</b>改到周五。</p>\r\n<script>x()</script>第二行\r\n</body></html>\r\n");
    const std::string header = G("Subject: =?GB2312?B?xOO6ww==?=\r\nFrom: zs@example.cn\r\n");
    for (const char* folder : {"tmp/", "tmp/deleted/"}) {
        SCOPED_TRACE(folder);
        // Clearing tmp takes tmp/deleted and the files of the first round with it. Otherwise the
        // second round would find the message in tmp/ and prove nothing about the deleted folder.
        std::filesystem::remove_all(app.Path("tmp"));
        std::filesystem::create_directories(app.Path("tmp/deleted"));
        WriteFile(app.Path(std::string(folder) + "_m2@x_"), body);
        WriteFile(app.Path(std::string(folder) + "_m2@x_.msg"), header);
        Open(Row("<m2@x>"), [&](ui::TfrmMailprop& w) {
            // CRLF becomes one line break, and the final line end adds no empty line to the memo.
            EXPECT_EQ(w.memoHTML->toPlainText(),
                      U("<html><body><p>你好，<b>会议</b>改到周五。</p>\n<script>x()</script>第二行\n</body></html>"));
            // The header tab shows the raw lines, so the encoded subject is not decoded here.
            EXPECT_EQ(w.memProp->toPlainText(), U("Subject: =?GB2312?B?xOO6ww==?=\nFrom: zs@example.cn"));
            const QString text = w.memText->toPlainText();
            EXPECT_TRUE(text.contains(U("你好，会议改到周五。"))) << text.toStdString();
            EXPECT_TRUE(text.contains(U("第二行"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1Char('<'))) << text.toStdString();

            // The tabs switch the pages.
            EXPECT_EQ(PageOf(w.Notebook1), "Text");
            w.flatControl1->setCurrentIndex(1);
            EXPECT_EQ(PageOf(w.Notebook1), "HTML");
            w.flatControl1->setCurrentIndex(2);
            EXPECT_EQ(PageOf(w.Notebook1), "prop");
            w.flatControl1->setCurrentIndex(0);
            EXPECT_EQ(PageOf(w.Notebook1), "Text");
            // The memo's parent is the page itself, so this proves that the page named Text is the
            // one that holds the plain text.
            EXPECT_EQ(w.Notebook1->currentWidget(), w.memText->parentWidget());
        });
        // The plain-text copy lies beside the body file.
        EXPECT_TRUE(Exists(app.Path(std::string(folder) + "_m2@x_.txt")));
    }
}

TEST_F(LetterWindow, PlainTextCopyThatCannotBeMadeShowsTheErrorAndNoWindow)
{
    WriteFile(app.Path("tmp/_m3_"), "body\r\n");
    // A folder with the name of the copy makes writing it fail, even for root, for whom file
    // permissions would not be enough.
    std::filesystem::create_directories(app.Path("tmp/_m3_.txt"));
    bool shown = false;
    Fake().onModalForm = [&](QWidget&) { shown = true; };
    ui::OpenMessageWindow(nullptr, Row("<m3>"), app.Dir());
    EXPECT_FALSE(shown);
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].kind, "error");
    EXPECT_TRUE(Fake().boxes[0].text.contains("_m3_.txt")) << Fake().boxes[0].text.toStdString();
    // The failure must leave no window behind, or the global pointer would still be set at the
    // next opening.
    EXPECT_TRUE(ui::frmMailprop.isNull());
}

TEST_F(LetterWindow, ASecondOpeningWhileOneIsShownOpensNoOther)
{
    // If the nested call showed a window, the hook would run again and the count would pass 1.
    int shown = 0;
    Fake().onModalForm = [&](QWidget& form) {
        ++shown;
        // Re-entered from inside the modal display (a nested event).
        ui::OpenMessageWindow(nullptr, Row("<other>"), app.Dir());
        EXPECT_EQ(ui::frmMailprop.data(), &form);
    };
    ui::OpenMessageWindow(nullptr, Row("<one>"), app.Dir());
    EXPECT_EQ(shown, 1);
}

// As on the desktop: Enter presses the focused button, Escape closes the
// window; and the window stands in the middle of the screen when it has no
// owner, its frame included.
TEST_F(LetterWindow, EnterPressesTheFocusedButtonEscapeClosesAndTheWindowIsCentred)
{
    Open(Row("<keys>"), [](ui::TfrmMailprop& w) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect g = w.frameGeometry();
        // Centres are whole pixels, so an odd and an even size can differ by one.
        EXPECT_LE(std::abs(g.center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(g.center().y() - screen.center().y()), 1);
        w.activateWindow();
        // Keyboard focus takes effect in an active window, so the key presses below wait for
        // activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.FlatSpeedButton2->setFocus();
        QTest::keyClick(w.FlatSpeedButton2, Qt::Key_Return);
        EXPECT_EQ(PageOf(w.Notebook2), QStringLiteral("writeletter"));
        w.FlatSpeedButton4->setFocus();
        // The Enter key of the number pad is a key code of its own, apart from Return, so both are
        // tried.
        QTest::keyClick(w.FlatSpeedButton4, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(PageOf(w.Notebook2), QStringLiteral("Default"));
        QTest::keyClick(w.FlatSpeedButton4, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    });
}

// Escape closes the window unless it would throw away a reply the user
// typed: then the user is asked, as before a draft is thrown away.
TEST_F(LetterWindow, EscapeAsksBeforeATypedReplyIsThrownAway)
{
    // A case with a null type expects Escape to close at once with no box. The others expect a
    // question on each Escape.
    struct Case {
        const char* what;
        std::function<void(ui::TfrmMailprop&)> type;   // null: nothing typed
        bool backToView;                               // "停止回复" before Escape
    };
    // Going back to the view does not discard the draft, so the third case must still ask. A
    // change to the subject alone counts as typing too.
    const Case cases[] = {
        {"untouched reply", nullptr, false},
        {"typed into the reply", [](ui::TfrmMailprop& w) { QTest::keyClicks(w.memWrite, "typed"); }, false},
        {"typed, then back to the view", [](ui::TfrmMailprop& w) { QTest::keyClicks(w.memWrite, "x"); }, true},
        {"typed into the subject", [](ui::TfrmMailprop& w) { QTest::keyClicks(w.edtSubject, "!"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, not per case, and the box counts below start from
        // zero each time.
        Fake().Reset();
        // The answers are taken in order: the first Escape is cancelled, the second confirmed.
        Fake().okCancelAnswers = {false, true};
        // The window lives on the stack and is shown without a modal loop, so it can still be
        // queried after Escape has closed it.
        ui::TfrmMailprop w(nullptr, app.Dir());
        Fill(w, G("张三 <zs@example.cn>"), G("会议"), {G("你好：")});
        w.show();
        QTest::mouseClick(w.FlatSpeedButton2, Qt::LeftButton);
        if (c.type)
            c.type(w);
        if (c.backToView)
            QTest::mouseClick(w.FlatSpeedButton4, Qt::LeftButton);
        const QString text = w.memWrite->toPlainText();
        // After going back to the view the reply memo's page is no longer the current one, so the
        // key goes to a button instead.
        QTest::keyClick(c.backToView ? static_cast<QWidget*>(w.FlatSpeedButton2) : w.memWrite, Qt::Key_Escape);
        if (!c.type) {
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(Fake().boxes.empty());
            continue;
        }
        // "取消" keeps the window and the reply as they were.
        ASSERT_EQ(Fake().boxes.size(), 1u);
        EXPECT_EQ(Fake().boxes[0].kind, "okcancel");
        EXPECT_EQ(Fake().boxes[0].owner, &w);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.memWrite->toPlainText(), text);
        // "确定" throws it away.
        QTest::keyClick(w.memWrite, Qt::Key_Escape);
        EXPECT_EQ(Fake().boxes.size(), 2u);
        EXPECT_FALSE(w.isVisible());
    }
}

// The window is a member declared in the derived class, so it is built after the program folder
// and destroyed before the folder is removed.
class LetterSave : public LetterWindow {
protected:
    void SetUp() override
    {
        LetterWindow::SetUp();
        // The subject carries characters that a file name must lose, and the empty second line
        // checks that blank lines survive both saving and quoting.
        Fill(w, G("张三 <zs@example.cn>"), G("Re: 会议/安排?_改期"), {G("你好："), "", G("会议改到周五。")});
    }
    ui::TfrmMailprop w{nullptr, app.Dir()};
};

TEST_F(LetterSave, WritesTheCaptionsAndThePlainTextAsGbkBytes)
{
    const std::string target = app.Path("out");
    Fake().fileAnswers.push_back(QString::fromStdString(target));
    QTest::mouseClick(w.FlatSpeedButton1, Qt::LeftButton);
    ASSERT_EQ(Fake().dialogs.size(), 1u);
    // The proposed name comes from the whole caption. The ASCII colon after "Re" is dropped as
    // well, while the full-width one after 标题 stays.
    const uitest::RecordedDialog& d = Fake().dialogs[0];
    EXPECT_EQ(d.kind, "save");
    // The subject caption through StripNameChars: "/", "?" and "_" go.
    EXPECT_EQ(d.proposedName, U("标题：Re 会议安排改期"));
    EXPECT_TRUE(d.filter.startsWith(U("文本文件(*.txt) ("))) << d.filter.toStdString();
    // The subject comes first, then the other captions, two empty lines, 48 dashes, the text, and
    // one more empty line. Line ends are CRLF throughout.
    const std::string expected = G("标题：Re: 会议/安排?_改期\r\n发件人：张三 <zs@example.cn>\r\n组织：Example Co\r\n"
                                   "收件人：me@example.com\r\n地址：→北京\r\n优先级：普通\r\n"
                                   "时间：2026-12-20 08:00:00\r\n\r\n\r\n") +
                                 std::string(48, '-') + "\r\n" + G("你好：\r\n\r\n会议改到周五。\r\n\r\n");
    EXPECT_EQ(ReadFile(target + ".txt"), expected);
    EXPECT_TRUE(Fake().boxes.empty());

    // ".txt" is appended in every case, and an existing file is replaced.
    Fake().fileAnswers.push_back(QString::fromStdString(target + ".txt "));
    // The answer "out.txt " is trimmed first and then gets its suffix, hence out.txt.txt.
    QTest::mouseClick(w.FlatSpeedButton1, Qt::LeftButton);
    EXPECT_EQ(ReadFile(target + ".txt.txt"), expected);
    // The old contents are longer than the new, so a write that did not truncate the file would
    // leave a tail and fail the comparison.
    WriteFile(target + ".txt", "old and longer than nothing at all, surely longer than the new one....................................................................................................................................................................................................................................................................................................................");
    Fake().fileAnswers.push_back(QString::fromStdString(target));
    QTest::mouseClick(w.FlatSpeedButton1, Qt::LeftButton);
    EXPECT_EQ(ReadFile(target + ".txt"), expected);
}

TEST_F(LetterSave, UneditedTextKeepsItsBytesAndEditedTextIsSavedAsShown)
{
    // A cut double-byte character and bytes GBK does not define survive unedited.
    const std::string odd = std::string("cut \x81") + "\r\n" + "\xff\x80 end";
    // 0x81 opens a double-byte character but its second byte is absent. Going through Unicode and
    // back could not restore such bytes, so an unedited text has to be saved from the original
    // bytes, not from what the memo shows.
    w.SetMemoLines(w.memText, {"cut \x81", "\xff\x80 end"});
    const std::string keep = app.Path("kept");
    Fake().fileAnswers.push_back(QString::fromStdString(keep));
    w.FlatSpeedButton1Click();
    EXPECT_NE(ReadFile(keep + ".txt").find(std::string(48, '-') + "\r\n" + odd + "\r\n\r\n"), std::string::npos);

    // Once the text differs from what was loaded, the shown text is what counts: it is encoded to
    // GBK and its line breaks become CRLF.
    w.memText->setPlainText(U("改过的正文\n第二行"));
    const std::string target = app.Path("edited");
    Fake().fileAnswers.push_back(QString::fromStdString(target));
    w.FlatSpeedButton1Click();
    const std::string saved = ReadFile(target + ".txt");
    EXPECT_NE(saved.find(std::string(48, '-') + "\r\n" + G("改过的正文\r\n第二行\r\n\r\n")), std::string::npos);
}

TEST_F(LetterSave, CancelOrAnEmptyNameWritesNothingAndAnUnwritableTargetShowsTheError)
{
    // Counts the direct entries of the folder, so a stray file of whatever name would show up.
    const auto before = std::distance(std::filesystem::directory_iterator(app.Dir()), {});
    // A null string stands for a cancelled dialog. Neither this nor the blank name below is an
    // error, so no box may appear.
    Fake().fileAnswers.push_back(QString());          // cancelled
    w.FlatSpeedButton1Click();
    Fake().fileAnswers.push_back(QStringLiteral("  \t "));   // nothing left after trimming
    w.FlatSpeedButton1Click();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app.Dir()), {}), before);
    EXPECT_TRUE(Fake().boxes.empty());

    // A folder where the file should be (root may write anywhere else).
    std::filesystem::create_directories(app.Path("blocked.txt"));
    // The suffix turns "blocked" into blocked.txt, which is the folder, so the file cannot be
    // opened for writing.
    Fake().fileAnswers.push_back(QString::fromStdString(app.Path("blocked")));
    w.FlatSpeedButton1Click();
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].kind, "error");
    EXPECT_TRUE(Fake().boxes[0].text.contains("blocked.txt")) << Fake().boxes[0].text.toStdString();
}

TEST_F(LetterSave, ReplyPageIsPreparedFromTheMessageAndTodaysDate)
{
    // A one-digit month and day check the zero padding: 5 January becomes 01月05日.
    Fake().now = QDateTime(QDate(2027, 1, 5), QTime(23, 59, 0));
    // An address left from an earlier reply must be gone once a new one is prepared.
    w.edtCC->setText("left@over");
    QTest::mouseClick(w.FlatSpeedButton2, Qt::LeftButton);
    EXPECT_EQ(PageOf(w.Notebook2), "writeletter");
    // The sender is split: the bare address fills this box, and the display name goes into the
    // greeting.
    EXPECT_EQ(w.edtSendto->text(), "zs@example.cn");
    // The caption's label is cut off and "Re: " is put in front even though the subject already
    // starts with it.
    EXPECT_EQ(w.edtSubject->text(), U("Re: Re: 会议/安排?_改期"));
    EXPECT_TRUE(w.edtCC->text().isEmpty());
    const QStringList lines = w.memWrite->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines[0], U("张三 , 您好！"));
    EXPECT_EQ(lines[9], QString(30, QLatin1Char(' ')) + U("2027年01月05日"));
    EXPECT_EQ(lines[14], U("| 你好："));
    EXPECT_EQ(lines[15], U("| "));
    EXPECT_EQ(lines[16], U("| 会议改到周五。"));
    EXPECT_EQ(w.StaticText1->text(), U("发信状态"));

    // "停止回复" goes back and keeps the reply text.
    w.memWrite->appendPlainText("typed");
    QTest::mouseClick(w.FlatSpeedButton4, Qt::LeftButton);
    EXPECT_EQ(PageOf(w.Notebook2), "Default");
    EXPECT_TRUE(w.memWrite->toPlainText().endsWith("typed"));
}

} // namespace

namespace {

// The program's own services: the modal display is a loop of its own that
// ends when the window is closed, and the window is freed after it.
TEST(LetterModal, QtServicesShowTheWindowUntilItIsClosed)
{
    AppFolder app;
    uitest::FakeUiServices& fake = Fake();
    // Null selects the program's own services. The fake must be put back before the test ends, or
    // later tests would open real modal windows.
    ui::SetServices(nullptr);
    bool wasModal = false;
    // The call that opens the window blocks, so this timer is set first and fires from inside the
    // modal loop.
    QTimer::singleShot(50, [&] {
        ASSERT_FALSE(ui::frmMailprop.isNull());
        wasModal = ui::frmMailprop->isVisible() && ui::frmMailprop->isModal();
        ui::frmMailprop->close();
    });
    // Should the close not end the display, the test ends it rather than hang.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (ui::frmMailprop)
            ui::frmMailprop->hide();
    });
    // Five seconds lies above the 4000 ms limit checked below, so a display ended by this guard
    // still fails the test.
    guard.start(5000);
    QElapsedTimer t;
    t.start();
    // An empty row, with no message key, is enough to open the window.
    ui::OpenMessageWindow(nullptr, MailListRow{}, app.Dir());
    // Restored before the checks, so a failing one cannot leave the fake switched off.
    ui::SetServices(&fake);
    EXPECT_TRUE(wasModal);
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_TRUE(ui::frmMailprop.isNull());
}

} // namespace
