// The splitter, the raised label and the flat masked box as widgets.
#include <QApplication>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/EncartaSplitter.h"
#include "ui/THttpLabel.h"
#include "ui/TRFlatCustomMaskEdit.h"
#include "engine/WinReg.h"

namespace {

using ui::TAlign;
using ui::TEncartaSplitter;

// A parent without a layout: a panel against one side, the splitter beside
// it, and a client panel filling the rest, as aligned controls stand.
struct SplitterFixture {
    // Declared before the pointers because their initialisers pass its address. The parent owns
    // all three children and deletes them with itself, so the raw pointers need no cleanup.
    QWidget parent;
    QWidget* panel = new QWidget(&parent);
    QWidget* client = new QWidget(&parent);
    TEncartaSplitter* splitter = new TEncartaSplitter(&parent);

    // Lays out only alLeft and alBottom; for another side the children keep their default
    // geometry, so a test using one has to place them itself first.
    explicit SplitterFixture(TAlign side)
    {
        parent.resize(400, 300);
        ui::SetControlAlign(panel, side);
        ui::SetControlAlign(client, TAlign::alClient);
        splitter->SetAlign(side);
        switch (side) {
        case TAlign::alLeft:
            // The three widths fill the parent exactly: 100 + 4 + 296 = 400. The expected widths
            // in the tests are worked out from these numbers.
            panel->setGeometry(0, 0, 100, 300);
            splitter->setGeometry(100, 0, 4, 300);
            client->setGeometry(104, 0, 296, 300);
            break;
        case TAlign::alBottom:
            client->setGeometry(0, 0, 400, 196);
            splitter->setGeometry(0, 196, 400, 4);
            panel->setGeometry(0, 200, 400, 100);
            break;
        default: break;
        }
        parent.show();
    }
    // Presses and moves but leaves the button down, so a test can look at the splitter mid-drag
    // and must send the release itself. Both points are in the splitter's own coordinates.
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(splitter, Qt::LeftButton, {}, from);
        // In a move event no button has changed, so the first button argument is NoButton; the
        // held left button goes in the second, the set of pressed buttons.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), splitter->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(splitter, &move);
    }
};

TEST(EncartaSplitter, DragResizesTheNeighbourWithinItsLimitsAndFiresOnMovedOnce)
{
    struct Case {
        // Counted from the press at x = 2, so where the splitter was gripped does not matter. With
        // 40 the panel goes from 100 to 140; with -90 it would be 10 and stops at 30.
        int dx;
        int width;   // the panel's width after the release
    } cases[] = {
        {40, 140},
        {-90, 30},   // never below MinSize
        // Limit: 400 - 30 - (100 + 4) + 100 = 366.
        {500, 366},
        {0, 100},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, since a finished drag changes the panel's width and the
        // next case counts from 100 again.
        SplitterFixture f(TAlign::alLeft);
        QSignalSpy moved(f.splitter, &TEncartaSplitter::OnMoved);
        f.Drag({2, 50}, {2 + c.dx, 50});
        ASSERT_TRUE(f.splitter->Dragging());
        // The line shows the clamped position.
        EXPECT_EQ(f.splitter->DragLineRect().left(), 100 + (c.width - 100)) << c.dx;
        // Releases at the raw pointer position, 502 for the third case, while the width must still
        // be the limited 366. A drag of 0 also fires OnMoved once.
        QTest::mouseRelease(f.splitter, Qt::LeftButton, {}, {2 + c.dx, 50});
        EXPECT_EQ(f.panel->width(), c.width) << c.dx;
        EXPECT_EQ(moved.count(), 1) << c.dx;
        EXPECT_FALSE(f.splitter->Dragging());
    }
}

TEST(EncartaSplitter, EscapeCancelsAndTheFollowingReleaseDoesNothing)
{
    SplitterFixture f(TAlign::alLeft);
    auto* focus = new QWidget(f.client);
    focus->setFocusPolicy(Qt::StrongFocus);
    // A child added to a parent already on screen stays hidden until shown, and a hidden widget
    // cannot take the focus.
    focus->show();
    f.parent.activateWindow();
    focus->setFocus();
    // Window activation arrives through the event loop, so the focus has to be waited for. Escape
    // then goes to this widget and not to the splitter, which must still notice it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focus; }));
    QSignalSpy moved(f.splitter, &TEncartaSplitter::OnMoved);
    f.Drag({2, 50}, {60, 50});
    QTest::keyClick(focus, Qt::Key_Escape);
    // The cancel itself fires OnMoved once, and the later release must not add a second. Had the
    // drag been applied, the panel would be 158 wide.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_FALSE(f.splitter->Dragging());
    QTest::mouseRelease(f.splitter, Qt::LeftButton, {}, {60, 50});
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(f.panel->width(), 100);
    // Other keys still reach the focused control's own handling afterwards.
    QTest::keyClick(focus, Qt::Key_A);
}

TEST(EncartaSplitter, RightButtonAndNoNeighbourStartNoDrag)
{
    SplitterFixture f(TAlign::alLeft);
    QSignalSpy moved(f.splitter, &TEncartaSplitter::OnMoved);
    QTest::mousePress(f.splitter, Qt::RightButton, {}, {2, 50});
    EXPECT_FALSE(f.splitter->Dragging());
    QTest::mouseRelease(f.splitter, Qt::RightButton, {}, {2, 50});

    f.panel->setGeometry(0, 0, 50, 300);   // the probe point now lies on nothing
    EXPECT_EQ(f.splitter->FindNeighbour(), nullptr);
    f.Drag({2, 50}, {60, 50});
    EXPECT_FALSE(f.splitter->Dragging());
    QTest::mouseRelease(f.splitter, Qt::LeftButton, {}, {60, 50});
    EXPECT_EQ(moved.count(), 0);
}

TEST(EncartaSplitter, BottomSplitterKeepsTheNeighboursBottomEdge)
{
    SplitterFixture f(TAlign::alBottom);
    ASSERT_EQ(f.splitter->FindNeighbour(), f.panel);
    // Moves up by 40, from y = 2 to y = -38, so the height grows from 100 to 140. The top goes to
    // 160, and QRect::bottom() gives 160 + 140 - 1 = 299, as before.
    f.Drag({50, 2}, {50, -38});
    QTest::mouseRelease(f.splitter, Qt::LeftButton, {}, {50, -38});
    EXPECT_EQ(f.panel->height(), 140);
    EXPECT_EQ(f.panel->geometry().bottom(), 299);
}

TEST(EncartaSplitter, PaintsFocusedColourOnlyWhileTheMouseIsOver)
{
    SplitterFixture f(TAlign::alLeft);
    f.splitter->SetColor(QColor(160, 201, 105));
    QImage out = f.splitter->grab().toImage();
    EXPECT_EQ(out.pixelColor(2, 10), QColor(160, 201, 105));
    EXPECT_EQ(out.pixelColor(0, 0), QColor(102, 94, 85));   // the frame
    // Sent by hand so the result does not hang on where the real pointer stands.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(f.splitter, &enter);
    EXPECT_FALSE(f.splitter->MouseOutside());
    EXPECT_EQ(f.splitter->grab().toImage().pixelColor(2, 10), QColor(255, 210, 83));
}

// Looks for an exact match, so a blended edge pixel does not count; an empty image gives false.
bool HasColour(const QImage& img, const QColor& c)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c)
                return true;
    return false;
}

TEST(R3DLabel, DrawsTheCaptionInThreeLayersOverItsColour)
{
    QWidget host;
    ui::TR3DLabel label(QStringLiteral("当前邮箱："), &host);
    label.resize(160, 24);
    // Exact colours need unsmoothed glyphs.
    QFont font = label.font();
    font.setStyleStrategy(QFont::NoAntialias);
    font.setPixelSize(16);
    label.setFont(font);
    label.SetColorFront(QColor(244, 247, 249));
    label.SetColorBackGround(QColor(243, 216, 103));
    label.SetColor(QColor(10, 20, 30));
    // The third layer takes its colour from the palette's WindowText, unlike the other two, which
    // have setters. Finding all three also shows that no layer fully covers another.
    QPalette pal = label.palette();
    pal.setColor(QPalette::WindowText, QColor(200, 0, 0));
    label.setPalette(pal);
    QImage img = label.grab().toImage();
    // The last pixel of the 160 by 24 label, clear of the glyphs, shows the plain background.
    EXPECT_EQ(img.pixelColor(159, 23), QColor(10, 20, 30));
    EXPECT_TRUE(HasColour(img, QColor(244, 247, 249)));
    EXPECT_TRUE(HasColour(img, QColor(243, 216, 103)));
    EXPECT_TRUE(HasColour(img, QColor(200, 0, 0)));
}

// Free text and passwords are what the user typed; only a box whose mask is
// a time mask clamps hours and minutes.
TEST(FlatMaskEdit, OnlyATimeMaskClampsTheTime)
{
    struct Case {
        const char* mask;
        bool password;
        const char* keys;
        const char* text;
    } cases[] = {
        {"", true, "ab:99z", "ab:99z"},
        {"", false, "Re:100 off", "Re:100 off"},
        {"", false, "port:8080/x", "port:8080/x"},
        {"", false, "Re: 75x", "Re: 75x"},
        {"!99:99;1;0", false, "2575", "23:59"},
        {"!99:99;1;0", false, "0745", "07:45"},
    };
    for (const auto& c : cases) {
        ui::TRFlatMaskEdit box;
        box.SetEditMask(c.mask);
        if (c.password)
            box.setEchoMode(QLineEdit::Password);
        QTest::keyClicks(&box, QString::fromLatin1(c.keys));
        EXPECT_EQ(box.Text().toStdString(), c.text) << c.mask << " typing " << c.keys;
    }
}

TEST(FlatMaskEdit, MaskedBoxesTakeKeysThroughTheirMask)
{
    ui::TRFlatMaskEdit ip;
    ip.SetEditMask("!999.999.999.999;1;0");
    ip.SetText(QString());
    EXPECT_EQ(ip.text(), QStringLiteral("000.000.000.000"));
    QTest::keyClicks(&ip, QStringLiteral("202.98.99.34"));
    // Text() gives unfilled places as spaces, while text() shows them as 0. A typed dot closes its
    // group and moves short numbers to the right, so 98 is held as " 98".
    EXPECT_EQ(ip.Text(), QStringLiteral("202. 98. 99. 34"));
    EXPECT_EQ(ip.text(), QStringLiteral("202.098.099.034"));

    ui::TRFlatMaskEdit minutes;
    minutes.SetEditMask("!99;1;0");
    // Two places keep the last two digits of "005". The leading 0 is then a real digit, which is
    // why Text() later gives "07" and not a space before the 7.
    minutes.SetText(QStringLiteral("005"));
    EXPECT_EQ(minutes.text(), QStringLiteral("05"));
    QTest::keyClick(&minutes, Qt::Key_Backspace);
    QTest::keyClick(&minutes, Qt::Key_7);
    EXPECT_EQ(minutes.Text(), QStringLiteral("07"));
    QTest::keyClick(&minutes, Qt::Key_A);
    EXPECT_EQ(minutes.Text(), QStringLiteral("07"));
}

// A window holding an address box the wizard's way, shown and active so that
// clicks and Tab move the focus as on the desktop.
struct AddressBoxes {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    ui::TRFlatMaskEdit* ip = new ui::TRFlatMaskEdit(&window);
    ui::TRFlatMaskEdit* length = new ui::TRFlatMaskEdit(&window);

    AddressBoxes()
    {
        ip->SetEditMask("!999.999.999.999;1;0");
        QFont f(QStringLiteral("Arial"));
        f.setBold(true);
        ip->setFont(f);
        length->SetEditMask("9999999;1;0");
        before->setGeometry(0, 0, 120, 20);
        ip->setGeometry(0, 30, 120, ip->height());
        length->setGeometry(0, 60, 120, length->height());
        window.show();
        window.activateWindow();
        before->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    }
    // The caret position a click at x gives in a focused box.
    int CaretAt(ui::TRFlatMaskEdit* box, int x)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x, box->height() / 2));
        return box->cursorPosition();
    }
};

TEST(FlatMaskEdit, AnAddressTypedAfterAClickOrTabIsTheAddressStored)
{
    struct Case {
        const char* held;
        const char* keys;
        const char* stored;
    } cases[] = {
        {"", "61.139.1.1", "061.139.001.001"},
        {"", "61.141.255.255", "061.141.255.255"},
        {"", "061139001001", "061.139.001.001"},
        {"", "10.0.0.1", "010.000.000.001"},
        {"003.000.000.000", "61.139.1.1", "061.139.001.001"},
        {"202.098.099.034", "1", "001.000.000.000"},
        // Only a digit replaces the selected address.
        {"202.098.099.034", "a", "202.098.099.034"},
        {"202.098.099.034", ".5", "202.005.099.034"},
    };
    for (const auto& c : cases) {
        // A click at every part of the box, and Tab from the box before.
        for (int x : {-1, 2, 10, 26, 34, 42, 50, 60, 80, 100, 117}) {
            AddressBoxes f;
            f.ip->SetText(QString::fromLatin1(c.held));
            if (x < 0)
                QTest::keyClick(f.before, Qt::Key_Tab);
            else
                QTest::mouseClick(f.ip, Qt::LeftButton, {}, QPoint(x, f.ip->height() / 2));
            ASSERT_TRUE(f.ip->hasFocus());
            QTest::keyClicks(f.ip, QString::fromLatin1(c.keys));
            EXPECT_EQ(NormalizeNumberText(f.ip->Text().toStdString()), c.stored)
                << c.held << " click at " << x << " typing " << c.keys;
            // What the box shows is what is stored.
            EXPECT_EQ(f.ip->text().toStdString(), c.stored) << c.keys << " at " << x;
        }
    }
}

TEST(FlatMaskEdit, AClickInAFocusedAddressBoxOverwritesAtTheCaret)
{
    AddressBoxes f;
    f.ip->SetText(QStringLiteral("061.139.001.001"));
    QTest::mouseClick(f.ip, Qt::LeftButton);   // gives the focus
    int x = 0;
    while (x < f.ip->width() && f.CaretAt(f.ip, x) != 5)
        ++x;
    ASSERT_EQ(f.ip->cursorPosition(), 5);
    QTest::keyClicks(f.ip, QStringLiteral("4"));
    EXPECT_EQ(f.ip->text().toStdString(), "061.149.001.001");
    QTest::keyClicks(f.ip, QStringLiteral(".9"));
    EXPECT_EQ(f.ip->text().toStdString(), "061.149.009.001");
}

// Input methods commit text without key presses; the mask takes it the same.
TEST(FlatMaskEdit, InputMethodCommitsFollowTheMask)
{
    struct Case {
        const char* mask;
        const char* held;
        const char* commit;
        const char* text;
        const char* shown;
    } cases[] = {
        {"!999.999.999.999;1;0", "61.139", "abc", " 61.139.   .   ", "061.139.000.000"},
        {"!999.999.999.999;1;0", "", "61.139.1.1", " 61.139.  1.  1", "061.139.001.001"},
        // Full-width digits and the ideographic full stop of Chinese input.
        {"!999.999.999.999;1;0", "", "６１。１３９．１.1", " 61.139.  1.  1", "061.139.001.001"},
        {"9999999;1;0", "", "12ab3", "123    ", "123    "},
        {"", "x", "好y", "x好y", "x好y"},
    };
    for (const auto& c : cases) {
        ui::TRFlatMaskEdit box;
        box.SetEditMask(c.mask);
        box.SetText(QString::fromLatin1(c.held));
        QInputMethodEvent preedit(QStringLiteral("ab"), {});
        QApplication::sendEvent(&box, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(c.commit));
        QApplication::sendEvent(&box, &commit);
        EXPECT_EQ(box.Text().toStdString(), c.text) << c.mask << " <- " << c.commit;
        EXPECT_EQ(box.text().toStdString(), c.shown) << c.mask << " <- " << c.commit;
    }
}

TEST(FlatMaskEdit, TheLengthBoxTakesTheNumberTypedAfterAClickOrTab)
{
    struct Case {
        int x;   // -1: Tab
        const char* keys;
        const char* text;
    } cases[] = {
        {60, "42", "42     "},
        {2, "77", "77     "},
        {117, "5000", "5000   "},
        {-1, "9", "9      "},
    };
    for (const auto& c : cases) {
        AddressBoxes f;
        f.length->SetText(QStringLiteral("0"));
        if (c.x < 0) {
            f.ip->setFocus();
            QTest::keyClick(f.ip, Qt::Key_Tab);
        } else {
            QTest::mouseClick(f.length, Qt::LeftButton, {}, QPoint(c.x, f.length->height() / 2));
        }
        ASSERT_TRUE(f.length->hasFocus());
        QTest::keyClicks(f.length, QString::fromLatin1(c.keys));
        EXPECT_EQ(f.length->Text().toStdString(), c.text) << c.x << " typing " << c.keys;
        EXPECT_EQ(f.length->text().toStdString(), c.text) << c.x << " typing " << c.keys;
    }
}

TEST(FlatMaskEdit, HoverLightsOnlyWhileNoOtherFlatBoxHasTheFocus)
{
    QWidget window;
    auto* a = new ui::TRFlatMaskEdit(&window);
    auto* b = new ui::TRFlatMaskEdit(&window);
    a->SetColorFocused(QColor(250, 208, 112));
    b->SetColorFocused(QColor(250, 208, 112));
    b->move(0, 40);
    window.show();
    window.activateWindow();
    a->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->hasFocus(); }));
    EXPECT_TRUE(a->HotLook());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(b, &enter);
    // The box knows the mouse is inside but stays flat because the other one holds the focus.
    // Pixel (1, 1) is the first inside the one-pixel border, so it shows the fill.
    EXPECT_TRUE(b->MouseInside());
    EXPECT_FALSE(b->HotLook());
    EXPECT_EQ(b->grab().toImage().pixelColor(1, 1), b->ColorFlat());
    EXPECT_EQ(a->grab().toImage().pixelColor(1, 1), QColor(250, 208, 112));
    EXPECT_EQ(a->grab().toImage().pixelColor(0, 0), a->ColorBorder());
}

TEST(FlatMaskEdit, HeightFollowsTheFont)
{
    ui::TRFlatMaskEdit box;
    // The height of 60 does not last: setting the font replaces it with the font's height plus 6.
    box.resize(100, 60);
    QFont f = box.font();
    f.setPixelSize(20);
    box.setFont(f);
    EXPECT_EQ(box.height(), QFontMetrics(f).height() + 6);
    // Giving the box its own flat colour also ends its use of the parent's.
    box.SetColorFlat(QColor(1, 2, 3));
    EXPECT_FALSE(box.ParentColor());
}

} // namespace
