// The window layer's foundation: the text crossing, the main-thread
// hand-over, the form base's caption geometry and tray helpers, and the
// message box.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QScreen>
#include <QGuiApplication>
#include <QMessageBox>
#include <QFontMetrics>
#include <gtest/gtest.h>
#include <thread>

#include "platform/CodePage.h"
#include "tests/ui/FakeUiServices.h"
#include "ui/Dialog.h"
#include "ui/QtMainThread.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"
#include "ui/custForm.h"

namespace {

TEST(QtText, GbkCrossingKeepsTextAndToleratesACutCharacter)
{
    // These six characters take two bytes each in GBK, so the string is 12 bytes long. The cut
    // further down keeps 11 of them: five whole characters and the first byte of the sixth.
    const std::string gbk = plat::Gbk("邮件检测报告");
    EXPECT_EQ(ui::FromGbk(gbk), QStringLiteral("邮件检测报告"));
    EXPECT_EQ(ui::ToGbk(QStringLiteral("邮件检测报告")), gbk);
    // The last character cut in half: the rest survives.
    const QString cut = ui::FromGbk(gbk.substr(0, gbk.size() - 1));
    // Just the start is compared, so the test leaves open what the lone half character turns into.
    EXPECT_TRUE(cut.startsWith(QStringLiteral("邮件检测报")));
    // The emoji has no GBK code and fills two UTF-16 units in a QString. It must still come out as
    // one question mark, not one for each unit.
    EXPECT_EQ(ui::ToGbk(QStringLiteral("a\U0001F600b")), "a?b");
    EXPECT_EQ(ui::FromGbk("plain"), QStringLiteral("plain"));
}

TEST(QtMainThread, PostFromAWorkerRunsOnTheGuiThreadAndIsDroppedAfterShutDown)
{
    auto main = std::make_shared<ui::QtMainThread>();
    EXPECT_TRUE(main->IsMainThread());
    std::atomic<int> ran{0};
    bool onGui = false;
    std::thread worker([&] {
        EXPECT_FALSE(main->IsMainThread());
        // The lambda sets onGui before it raises ran, so once the loop below sees ran change,
        // onGui holds its final value.
        main->Post([&] {
            onGui = main->IsMainThread();
            ++ran;
        });
        EXPECT_EQ(main->Invoke([] { return 7; }), 7);
    });
    // qWait runs this thread's event loop, which is what lets the posted lambda run here. A plain
    // sleep would leave ran at 0 and the loop would not end.
    while (ran == 0)
        QTest::qWait(5);
    worker.join();
    EXPECT_TRUE(onGui);
    main->ShutDown();
    main->Post([&] { ++ran; });
    // Events are processed for a moment so that a post wrongly kept after ShutDown would get its
    // chance to run and raise the count to 2. Without the wait the check below would prove
    // nothing.
    QTest::qWait(20);
    EXPECT_EQ(ran, 1);
}

TEST(CustForm, CaptionButtonsExistAndReactByBorderStyle)
{
    using F = ui::TCustForm;
    F sizeable(F::BorderStyle::Sizeable);
    sizeable.resize(300, 200);
    F dialog(F::BorderStyle::Dialog);
    dialog.resize(300, 200);
    // The buttons stand by the client width, inside the form's own frame.
    const int r = sizeable.ClientWidth(), b = F::ButtonWidth;
    // The table's x values are worked out from the sizeable form's width but used on both forms,
    // so it holds for the dialog only while the two widths agree.
    ASSERT_EQ(r, dialog.ClientWidth());
    // One x position on the caption and what each form should answer there. Where sizeableHits is
    // false, sizeableButton is a mere filler and is not compared.
    struct Case { int x; bool sizeableHits; F::CaptionButton sizeableButton; bool dialogHits; };
    // With r = 300 and b = 18, Close answers from 282 to 300, 281 and 280 are the gap, 279 and 261
    // belong to MaxRestore, 240 is the left edge of Minimise and 239 hits nothing. The right edge
    // counts as a hit, one pixel past the drawn button. On the dialog just Close answers.
    const Case cases[] = {
        {r - b, true, F::CaptionButton::Close, true},
        {r, true, F::CaptionButton::Close, true},
        {r - b - 1, false, {}, false},           // the gap between maximise and close
        {r - b - 2, false, {}, false},
        {r - b - 3, true, F::CaptionButton::MaxRestore, false},
        {r - 2 * b - 3, true, F::CaptionButton::MaxRestore, false},   // maximise is tested first
        {r - 3 * b - 6, true, F::CaptionButton::Minimise, false},
        {r - 3 * b - 7, false, {}, false},
    };
    for (const Case& c : cases) {
        F::CaptionButton hit{};
        EXPECT_EQ(sizeable.HitCaptionButton(c.x, 5, hit), c.sizeableHits) << c.x;
        if (c.sizeableHits) {
            EXPECT_EQ(hit, c.sizeableButton) << c.x;
        }
        EXPECT_EQ(dialog.HitCaptionButton(c.x, 5, hit), c.dialogHits) << c.x;
    }
    F::CaptionButton hit{};
    // This x lies within Close, so it is the y below the caption that must turn the hit down.
    EXPECT_FALSE(sizeable.HitCaptionButton(r - 5, F::CaptionHeight + 1, hit));
    // The rectangle follows from the client width alone: 300 less the button's 18 gives the left
    // edge, 282.
    EXPECT_EQ(F::CaptionButtonRect(F::CaptionButton::Close, 300), QRect(282, 3, 18, 18));
}

TEST(CustForm, TipIsCutTo63BytesAtACharacterBoundary)
{
    // One byte and 32 two-byte characters make 65 bytes. A cut at 63 leaves the letter and 31
    // whole characters, so the full limit can be used.
    const std::string tip = "a" + plat::Gbk("新到邮件新到邮件新到邮件新到邮件新到邮件新到邮件新到邮件新到邮件");
    const std::string cut = ui::TCustForm::CutTip(tip);
    EXPECT_EQ(cut.size(), 63u);
    EXPECT_EQ(cut, tip.substr(0, 63));
    const std::string even = plat::Gbk("新到邮件新到邮件新到邮件新到邮件新到邮件新到邮件新到邮件新到邮件");
    // Without the leading letter the text is 64 bytes, and byte 63 would be the first half of the
    // 32nd character. The cut steps back to 62 bytes, 31 whole characters.
    EXPECT_EQ(ui::TCustForm::CutTip(even).size(), 62u);
}

TEST(CustForm, NoNotificationAreaMeansNoIconAndNoFailure)
{
    // Reset sets trayAvailable back to false, which is the condition this test needs. The fake is
    // shared by the whole test program, so an earlier test may have changed it.
    uitest::Fake().Reset();
    ui::TCustForm form(ui::TCustForm::BorderStyle::Sizeable);
    EXPECT_FALSE(form.Addtray("tip"));
    EXPECT_FALSE(form.TrayAdded());
    // There is no icon to change here; the call passes by simply returning.
    form.modifyTray("x");
}

TEST(MessageBox, GoesThroughTheServicesWithItsTextAndCaption)
{
    uitest::Fake().Reset();
    ui::ShowMessageBox(plat::Gbk("请先添加帐号"), plat::Gbk("警告"));
    ui::ShowMessageBox("two", "second");
    // The count is asserted, not just expected, because the lines below index into boxes and must
    // not run on a shorter list.
    ASSERT_EQ(uitest::Fake().boxes.size(), 2u);
    EXPECT_EQ(uitest::Fake().boxes[0].text, QStringLiteral("请先添加帐号"));
    EXPECT_EQ(uitest::Fake().boxes[0].caption, QStringLiteral("警告"));
    EXPECT_EQ(uitest::Fake().boxes[1].caption, QStringLiteral("second"));
}

TEST(MessageBox, TheBoxKeepsItsSizeAndShowsTextAsPlainText)
{
    ui::TfrmAbout box;
    // The text carries markup and a bare carriage return. The tags must stay visible as typed, and
    // the return must become a newline.
    box.SetText(QStringLiteral("<b>x</b>\rline two"));
    EXPECT_EQ(box.Label1->textFormat(), Qt::PlainText);
    EXPECT_EQ(box.Label1->text(), QStringLiteral("<b>x</b>\nline two"));
    EXPECT_EQ(box.size(), QSize(205, 129));
    box.resize(400, 400);
    EXPECT_EQ(box.size(), QSize(205, 129));
}

} // namespace

namespace {

void PressMaxRestore(ui::TCustForm& form)
{
    form.PressCaptionButton(ui::TCustForm::CaptionButton::MaxRestore);
    // This delivers the events already waiting. The window system may report the new state later
    // still, so callers that check isMaximized wait for it with qWaitFor.
    QApplication::processEvents();
}

} // namespace

// Brought back from the notification area, the form is shown as it was: a
// maximised form stays maximised, a minimised one comes back to the state
// it had before; and the base's flag follows the window.
TEST(CustForm, ComingBackFromTheNotificationAreaKeepsTheWindowsState)
{
    using F = ui::TCustForm;
    F form(F::BorderStyle::Sizeable);
    form.resize(300, 200);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    PressMaxRestore(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }));
    form.hide();
    form.RestoreCustForm();
    QApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMaximized());
    // Maximized() is the form's own record and isMaximized() is Qt's window state. Both are
    // checked because they could drift apart, and the caption button would then act on the wrong
    // one.
    EXPECT_TRUE(form.Maximized());

    form.showMinimized();
    QApplication::processEvents();
    form.hide();
    form.RestoreCustForm();
    QApplication::processEvents();
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.isMaximized());
    EXPECT_TRUE(form.Maximized());

    // Restored by other means than the button: the next press maximises.
    form.showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(form.Maximized());
    PressMaxRestore(form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }));
    // Maximised by other means: the next press restores.
    form.showNormal();
    QApplication::processEvents();
    form.showMaximized();
    QApplication::processEvents();
    EXPECT_TRUE(form.Maximized());
    PressMaxRestore(form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isMaximized(); }));
    EXPECT_FALSE(form.Maximized());
}

// A dialog-style form is centred, frame included, over its owner, and over
// the screen's free area when it has none.
TEST(CustForm, ADialogFormIsCentredWithItsFrameOverItsOwnerOrTheScreen)
{
    using F = ui::TCustForm;
    F owner(F::BorderStyle::Sizeable);
    owner.resize(600, 400);
    owner.show();
    // Moving the owner away from the corner helps keep its centre apart from the screen's, so that
    // centring over the wrong one shows up.
    owner.move(40, 30);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const QRect o = owner.frameGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case { const char* what; bool owned; };
    for (const Case& c : {Case{"owned", true}, Case{"no owner", false}}) {
        F box(F::BorderStyle::Dialog, c.owned ? &owner : nullptr);
        box.setFixedSize(205, 129);
        // A position set before the first show must be overridden by the centring; without that
        // the box would stay near 5,5.
        box.move(5, 5);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QRect over = c.owned ? o : screen;
        const QPoint want = over.topLeft() + QPoint(over.width() / 2, over.height() / 2);
        const QRect g = box.frameGeometry();
        EXPECT_EQ(g.size(), QSize(205, 129) + F::FrameSize()) << c.what;
        // Whole-number halving of odd sizes can shift a centre by a pixel, hence the tolerance of
        // 1 in each direction.
        EXPECT_LE(std::abs(g.left() + g.width() / 2 - want.x()), 1) << c.what;
        EXPECT_LE(std::abs(g.top() + g.height() / 2 - want.y()), 1) << c.what;
    }
}

// Enter presses the focused button (Space already did); Escape closes a
// dialog-style form, not the main window's kind.
TEST(CustForm, EnterPressesTheFocusedButtonAndEscapeClosesADialogForm)
{
    using F = ui::TCustForm;
    for (const F::BorderStyle style : {F::BorderStyle::Dialog, F::BorderStyle::Sizeable}) {
        F form(style);
        form.resize(300, 200);
        auto* one = new QPushButton(QStringLiteral("one"), &form);
        auto* two = new QToolButton(&form);
        auto* tick = new QCheckBox(QStringLiteral("tick"), &form);
        two->move(0, 60);
        tick->move(0, 100);
        int clicked[2] = {0, 0};
        QObject::connect(one, &QPushButton::clicked, [&] { ++clicked[0]; });
        QObject::connect(two, &QToolButton::clicked, [&] { ++clicked[1]; });
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        one->setFocus();
        QTest::keyClick(one, Qt::Key_Return);
        two->setFocus();
        // Qt reports the keypad's Enter as a key of its own, apart from Key_Return, so both are
        // tried, one on each kind of button.
        QTest::keyClick(two, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(clicked[0], 1);
        EXPECT_EQ(clicked[1], 1);
        one->setEnabled(false);
        one->setFocus();
        tick->setFocus();
        // A check box is a button class in Qt too, so this guards against the Enter handling being
        // widened to every button.
        QTest::keyClick(tick, Qt::Key_Return);
        EXPECT_FALSE(tick->isChecked()) << "Enter is no tick";
        // The key goes to the child that has the focus, not to the form, so the form must act on
        // an Escape its child leaves unused.
        QTest::keyClick(tick, Qt::Key_Escape);
        EXPECT_EQ(form.isVisible(), style != F::BorderStyle::Dialog);
    }
}

// The message box closes by Enter on its button and by Escape, and stands
// in the middle of its owner.
TEST(MessageBox, EnterOnItsButtonOrEscapeClosesItAndItIsCentredOverItsOwner)
{
    ui::TCustForm owner(ui::TCustForm::BorderStyle::Sizeable);
    owner.resize(500, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // Each key closes the box, so each round builds a fresh one. Both keys are sent to the button:
    // Return presses it, while Escape has to take effect through the form.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        ui::TfrmAbout box(&owner);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        // manhattanLength adds the horizontal and vertical distances, so 2 allows one pixel of
        // rounding in each.
        EXPECT_LE((box.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
        box.dxButton1->setFocus();
        QTest::keyClick(box.dxButton1, key);
        EXPECT_FALSE(box.isVisible()) << key;
    }
}

// A box's text is broken and cut to fit the screen: a version notice of
// 20,000 characters keeps the real box on the screen, its text ending in
// "...".
TEST(InformationBox, ALongTextIsBrokenAndCutSoTheBoxStaysOnTheScreen)
{
    const QFontMetrics fm(QApplication::font());
    EXPECT_EQ(ui::FitBoxText(QStringLiteral("short\n\nlines"), fm, 300, 10), QStringLiteral("short\n\nlines"));
    const QString words = QStringLiteral("one two three four five six seven eight nine ten");
    // The width fits the first three words with their trailing space exactly. That space stays at
    // the end of the line, which is why joining the lines with nothing between them gives the text
    // back.
    const QStringList broken = ui::FitBoxText(words, fm, fm.horizontalAdvance(QStringLiteral("one two three ")), 10)
                                   .split(QLatin1Char('\n'));
    EXPECT_EQ(broken.first(), QStringLiteral("one two three "));
    EXPECT_EQ(broken.join(QString()), words) << "nothing lost when it fits";
    // This text has no spaces, so it must be broken between characters. What does not fit in five
    // lines is dropped, and the last line has to hold the dots within the same 200 pixels.
    const QString cut = ui::FitBoxText(QString(2000, QChar(0x65B0)), fm, 200, 5);
    const QStringList lines = cut.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 5);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), 200);

    // The real box, through the program's own services.
    ui::SetServices(nullptr);
    bool closed = false;
    // InformThen returns while the box is still open and calls the lambda when it closes. It hands
    // back no pointer, so the box is looked up among the top-level widgets.
    ui::Services().InformThen(nullptr, QString(20000, QChar(0x65B0)), QStringLiteral("版本"), [&] { closed = true; });
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            box = b;
    // The fake goes back in before the assertion below, because a failed ASSERT leaves the test at
    // once and later tests would then open real boxes.
    ui::SetServices(&uitest::Fake());
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().width(), screen.width());
    EXPECT_LE(box->frameGeometry().height(), screen.height());
    EXPECT_TRUE(box->text().endsWith(QStringLiteral("...")));
    box->button(QMessageBox::Ok)->click();
    // The callback may come after the click returns. Waiting for it also keeps the local flag it
    // writes to alive until it has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }));
}
