// The form base's own caption and frame: pixels of grabbed windows against
// the picture the program draws (gradient bands with their dither rows, the
// grey and white frame lines, the caption text's three colours, the button
// pictures), the buttons' actions, moving and resizing by the frame, and
// the wrapping of a label's text.
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

#include "platform/CodePage.h"
#include "tests/ui/FakeUiServices.h"
#include "ui/CaptionFrame.h"
#include "ui/Dialog.h"
#include "ui/QtText.h"
#include "ui/custForm.h"

namespace {

using F = ui::TCustForm;
using ui::caption::Button;

// The pixel rows below are reckoned from this height. The first test reads kCaptionRows up to
// index cy + 2, so the table's 22 rows serve a height of at most 19; a taller caption needs more
// rows.
constexpr int cy = F::CaptionHeight;

struct Rgb {
    int r, g, b;
};

// The caption's 22 rows (white towards the bottom, 16 bands): each band's
// first row takes the colour of the band before it.
const Rgb kCaptionRows[22] = {
    {214, 211, 203}, {214, 211, 203}, {217, 214, 206}, {217, 214, 206}, {219, 217, 210}, {222, 220, 213},
    {222, 220, 213}, {225, 223, 217}, {228, 226, 220}, {230, 229, 224}, {230, 229, 224}, {233, 232, 227},
    {236, 234, 231}, {239, 237, 234}, {239, 237, 234}, {241, 240, 238}, {244, 243, 241}, {244, 243, 241},
    {247, 246, 245}, {250, 249, 248}, {252, 252, 252}, {252, 252, 252}};
// The frame top's five rows and the frame middle's three (white to the
// caption's dark colour).
const Rgb kFrameTopRows[5] = {{255, 255, 255}, {247, 246, 245}, {239, 237, 234}, {228, 226, 220}, {219, 217, 210}};
const Rgb kFrameMidRows[3] = {{255, 255, 255}, {243, 242, 240}, {226, 224, 218}};
// The frame lines and the inactive caption text share this colour, so an area searched for text
// must leave the lines out.
const Rgb kGrey{128, 128, 128};
const Rgb kWhite{255, 255, 255};
const Rgb kBackground{250, 250, 250};

::testing::AssertionResult PixelIs(const QImage& image, int x, int y, Rgb want)
{
    // Alpha is not compared. Returning an AssertionResult instead of a bool lets a failure name
    // the place and both colours.
    const QRgb got = image.pixel(x, y);
    if (qRed(got) == want.r && qGreen(got) == want.g && qBlue(got) == want.b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << qRed(got) << "," << qGreen(got)
                                         << "," << qBlue(got) << ", not " << want.r << "," << want.g << "," << want.b;
}

Rgb Of(QRgb c) { return {qRed(c), qGreen(c), qBlue(c)}; }

// Saves a picture for a look by eye when QR_GRAB_DIR names a folder.
void Keep(const QImage& image, const char* name)
{
    if (const char* dir = std::getenv("QR_GRAB_DIR")) {
        image.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
        // Fast transformation repeats pixels instead of blending them, so the enlarged copy still
        // shows the exact colours.
        image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(QString::fromLocal8Bit(dir) + "/" + name + "-x4.png");
    }
}

QImage Grab(QWidget& w)
{
    // Pending resize, activation and paint events are served first, or the picture could show the
    // state before them. The conversion gives all pictures the same pixel format.
    QApplication::processEvents();
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Owns a form that is already on screen. Title and size are set before show(), because a size
// given before the first show is taken as the client area's; the frame is added to it.
struct ShownForm {
    F form;
    explicit ShownForm(F::BorderStyle style, QSize client = {300, 200}, const QString& title = {}) : form(style)
    {
        form.setWindowTitle(title);
        form.resize(client);
        form.show();
        // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
};

int CountColour(const QImage& image, QRect area, Rgb colour)
{
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += PixelIs(image, x, y, colour) ? 1 : 0;
    return n;
}

} // namespace

TEST(CaptionFrame, GradientBandsWithTheirDitherRowsAndTheFrameLines)
{
    // No title is given, so no text covers the caption pixels compared below, such as column 26.
    ShownForm f(F::BorderStyle::Sizeable);
    // The size given before the first show is the client area's.
    ASSERT_EQ(f.form.size(), QSize(308, 200 + cy + 8));
    const QImage img = Grab(f.form);
    Keep(img, "caption-sizeable");
    const int w = img.width(), h = img.height();

    // Row 0 is the outer grey line. The table is indexed by the window's row, so its first entry
    // is not compared here.
    for (int y = 1; y < cy + 3; ++y) {
        // Column 1 and the column before the right outer line show the
        // caption bitmap itself; the pattern repeats every 16 columns.
        EXPECT_TRUE(PixelIs(img, 1, y, kCaptionRows[y]));
        EXPECT_TRUE(PixelIs(img, w - 2, y, kCaptionRows[y]));
    }
    // Rows 2 to 6 are covered by the frame top and rows from cy on by the frame middle; between
    // them the caption bitmap shows through. Columns 10 and 26 are 16 apart and therefore the same
    // column of the pattern.
    for (int y = 7; y < cy; ++y)
        for (int x : {10, 26})
            EXPECT_TRUE(PixelIs(img, x, y, kCaptionRows[y]));
    for (int x : {2, 10, 100, w - 4}) {
        for (int y = 0; y < 5; ++y)
            EXPECT_TRUE(PixelIs(img, x, 2 + y, kFrameTopRows[y])) << "frame top";
        for (int y = 0; y < 3; ++y)
            EXPECT_TRUE(PixelIs(img, x, cy + y, kFrameMidRows[y])) << "frame middle";
    }
    // The two strips differ by one column at the right: at w - 3 the caption bitmap is still
    // visible beside the frame top, but the frame middle already covers it.
    EXPECT_TRUE(PixelIs(img, w - 3, 2, kCaptionRows[2])) << "the frame top ends at w - 4";
    EXPECT_TRUE(PixelIs(img, w - 3, cy, kFrameMidRows[0])) << "the frame middle reaches w - 3";

    // Outer line, inner line, the white between them.
    for (int x = 0; x < w; ++x) {
        EXPECT_TRUE(PixelIs(img, x, 0, kGrey));
        EXPECT_TRUE(PixelIs(img, x, h - 1, kGrey));
    }
    for (int y = 0; y < h; ++y) {
        EXPECT_TRUE(PixelIs(img, 0, y, kGrey));
        EXPECT_TRUE(PixelIs(img, w - 1, y, kGrey));
    }
    // The inner line runs from column 3 to w - 4. Below it come two white rows, then the outer
    // line at h - 1.
    for (int x = 3; x <= w - 4; ++x) {
        EXPECT_TRUE(PixelIs(img, x, cy + 3, kGrey));
        EXPECT_TRUE(PixelIs(img, x, h - 4, kGrey));
        EXPECT_TRUE(PixelIs(img, x, h - 3, kWhite));
        EXPECT_TRUE(PixelIs(img, x, h - 2, kWhite));
    }
    for (int y = cy + 3; y <= h - 4; ++y) {
        EXPECT_TRUE(PixelIs(img, 3, y, kGrey));
        EXPECT_TRUE(PixelIs(img, w - 4, y, kGrey));
    }
    for (int y = cy + 3; y <= h - 2; ++y)
        for (int x : {1, 2, w - 3, w - 2})
            EXPECT_TRUE(PixelIs(img, x, y, kWhite));
    // The client area shows the plain background.
    EXPECT_TRUE(PixelIs(img, 4, cy + 4, kBackground));
    // The client area's last pixel is (w - 5, h - 5), as the frame takes 4 pixels at the right and
    // at the bottom.
    EXPECT_TRUE(PixelIs(img, w - 5, h - 5, kBackground));
    EXPECT_TRUE(PixelIs(img, w / 2, h / 2, kBackground));
}

TEST(CaptionFrame, ButtonPicturesStandByTheClientWidthAndADialogShowsOnlyClose)
{
    ShownForm sizeable(F::BorderStyle::Sizeable);
    ShownForm dialog(F::BorderStyle::Dialog);
    const QImage s = Grab(sizeable.form), d = Grab(dialog.form);
    Keep(d, "caption-dialog");
    // The buttons are placed from the client width, but in window coordinates and without adding
    // the left frame. For 300 the close button covers columns 282 to 299 of a window 308 wide.
    const int cw = sizeable.form.ClientWidth();
    ASSERT_EQ(cw, 300);
    // Integer division drops the half pixel: a caption of 19 gives (19 - 18) / 2 = 0, and so row
    // 3.
    const int top = (cy - 18) / 2 + 3;
    ASSERT_EQ(top, 3);
    const struct {
        Button button;
        int left;
    } buttons[] = {{Button::Close, cw - 18}, {Button::MaxRestore, cw - 2 * 18 - 3}, {Button::Minimise, cw - 3 * 18 - 6}};
    // Pictures are 18 wide with gaps of 3, so for a client width of 300 the left edges are 282,
    // 261 and 240. The corners among the sampled points catch a picture that is off by one pixel.
    for (const auto& b : buttons) {
        for (auto [x, y] : {std::pair{0, 0}, {17, 0}, {0, 17}, {17, 17}, {9, 9}, {2, 9}, {9, 14}})
            EXPECT_TRUE(PixelIs(s, b.left + x, top + y, Of(ui::caption::ButtonPicture(b.button, x, y))))
                << static_cast<int>(b.button) << " at " << x << "," << y;
    }
    // The pictures' roles: a red close button, light squares for the others.
    const QRgb red = ui::caption::ButtonPicture(Button::Close, 9, 3);
    // Loose bounds on purpose: they hold the button to being red without fixing the shade, which
    // the comparison above takes from the picture itself.
    EXPECT_GT(qRed(red), 150);
    EXPECT_LT(qGreen(red), 110);
    EXPECT_NE(ui::caption::ButtonPicture(Button::MaxRestore, 9, 5), ui::caption::ButtonPicture(Button::Minimise, 9, 5));

    // The dialog has the same client width as the sizeable form, so cw and top hold for it too.
    for (auto [x, y] : {std::pair{0, 0}, {17, 17}, {9, 9}})
        EXPECT_TRUE(PixelIs(d, cw - 18 + x, top + y, Of(ui::caption::ButtonPicture(Button::Close, x, y))));
    // Where a sizeable form has maximise and minimise, the dialog shows its
    // caption.
    for (int left : {cw - 2 * 18 - 3, cw - 3 * 18 - 6})
        for (int y = 7; y < cy; ++y)
            EXPECT_TRUE(PixelIs(d, left + 9, y, kCaptionRows[y]));
}

TEST(CaptionFrame, CaptionTextInThreeLayersBlueWhenActiveGreyWhenNot)
{
    ShownForm first(F::BorderStyle::Sizeable, {300, 120}, QStringLiteral("Quillrane 邮件"));
    first.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first.form));
    EXPECT_EQ(first.form.NcActive(), 1);
    // The area covers rows 1 to cy + 1. It leaves out the outer line in row 0 and the inner line
    // in row cy + 3, which are grey in any state and would spoil the counts of grey.
    const QRect text(10, 1, 160, cy + 1);
    QImage active = Grab(first.form);
    Keep(active, "caption-active");
    EXPECT_GT(CountColour(active, text, {0, 128, 192}), 20);
    EXPECT_GT(CountColour(active, text, {192, 192, 192}), 5) << "the shadow layer";
    // White needs a narrower area than the other colours, because the first rows of the frame top
    // (row 2) and of the frame middle (row cy) are white themselves. The caption's own rows reach
    // no more than 252, so white found in rows 7 to cy - 1 belongs to the text.
    EXPECT_GT(CountColour(active, QRect(10, 7, 160, cy - 7), kWhite), 5) << "the white layer";
    EXPECT_EQ(CountColour(active, text, kGrey), 0);

    // A second window is needed to take the activation away from the first.
    ShownForm second(F::BorderStyle::Sizeable, {200, 100});
    second.form.move(500, 400);
    second.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second.form));
    // The first form learns of the loss through an event, so its state is waited for before the
    // picture is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.form.NcActive() == 0; }));
    const QImage inactive = Grab(first.form);
    Keep(inactive, "caption-inactive");
    EXPECT_EQ(CountColour(inactive, text, {0, 128, 192}), 0);
    EXPECT_GT(CountColour(inactive, text, kGrey), 20);
    EXPECT_GT(CountColour(inactive, text, {192, 192, 192}), 5);

    // The layers stand where the caption font puts them.
    EXPECT_EQ(ui::caption::CaptionTextX(), 20);
    // The offset is half the free height, with halves going to the even number, so text heights
    // 14, 15 and 16 all give 2. Plain integer division would give 1 for 16, and rounding halves up
    // would give 3 for 14.
    EXPECT_EQ(ui::caption::CaptionTextY(19, 15), 2);
    EXPECT_EQ(ui::caption::CaptionTextY(19, 16), 2);   // 1.5 rounds to 2
    EXPECT_EQ(ui::caption::CaptionTextY(19, 14), 2);   // 2.5 rounds to 2
}

// The caption's face does not come from the form's own font: a window in
// the Song face (a serif one) draws the same bold caption as one in the
// default face, the caption the tests see being the one users see.
TEST(CaptionFrame, TheCaptionFontIsBoldAndTheSameWhateverTheFormsOwnFont)
{
    const QFontInfo info(ui::caption::CaptionFont());
    EXPECT_TRUE(info.bold()) << info.family().toStdString();
    EXPECT_EQ(info.pointSize(), 11);

    QImage captions[2];
    for (int i = 0; i < 2; ++i) {
        ShownForm f(F::BorderStyle::Sizeable, {300, 120}, QStringLiteral("Quillrane(Tolvane) 属性"));
        if (i == 1) {
            QFont song(QStringLiteral("宋体"));
            song.setPixelSize(12);
            song.setStyleHint(QFont::Serif);
            f.form.setFont(song);
        }
        captions[i] = Grab(f.form).copy(QRect(0, 0, 200, cy + 3));
    }
    Keep(captions[1], "caption-on-a-song-form");
    EXPECT_EQ(captions[0], captions[1]);
}

TEST(CaptionFrame, TheButtonsCloseMinimiseAndMaximiseOrRestore)
{
    ShownForm f(F::BorderStyle::Sizeable);
    const int cw = f.form.ClientWidth();
    // The middle of each button: its left edge plus 9, and row 10 within rows 3 to 20. For a
    // client width of 300 the columns are 270, 249 and 291.
    const QPoint maxAt(cw - 2 * 18 - 3 + 9, 10), minAt(cw - 3 * 18 - 6 + 9, 10), closeAt(cw - 9, 10);

    QTest::mouseClick(&f.form, Qt::LeftButton, {}, maxAt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.form.isMaximized(); }));
    EXPECT_TRUE(f.form.Maximized());
    QApplication::processEvents();
    // The caption bitmap is as wide as the whole window, so one kept from the old size would leave
    // part of the wide caption undrawn.
    EXPECT_EQ(f.form.CaptionPictures().caption.width(), f.form.width()) << "the caption is rebuilt for the new size";
    const QImage big = Grab(f.form);
    Keep(big, "caption-maximised");
    // The buttons move with the client width, so the points worked out for the normal size do not
    // hit them while the window is maximised.
    const int bigCw = f.form.ClientWidth();
    EXPECT_TRUE(PixelIs(big, bigCw - 18, 3, Of(ui::caption::ButtonPicture(Button::Close, 0, 0))));
    QTest::mouseClick(&f.form, Qt::LeftButton, {}, QPoint(bigCw - 2 * 18 - 3 + 9, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.form.isMaximized(); }));
    EXPECT_FALSE(f.form.Maximized());
    // The old width must be back before the next clicks, since minAt and closeAt were reckoned
    // from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.form.ClientWidth() == cw; })) << f.form.width();

    QTest::mouseClick(&f.form, Qt::LeftButton, {}, minAt);
    EXPECT_TRUE(f.form.isMinimized());
    EXPECT_FALSE(f.form.Maximized());
    // Brought back from minimised so that the click on the close button meets a form on screen.
    f.form.showNormal();

    QTest::mouseClick(&f.form, Qt::LeftButton, {}, closeAt);
    EXPECT_FALSE(f.form.isVisible());

    // A dialog has only the close button.
    ShownForm d(F::BorderStyle::Dialog);
    // Both forms have a client width of 300, so these points lie exactly where the sizeable form
    // has its buttons; on a dialog they are plain caption.
    QTest::mouseClick(&d.form, Qt::LeftButton, {}, maxAt);
    QTest::mouseClick(&d.form, Qt::LeftButton, {}, minAt);
    QTest::mouseDClick(&d.form, Qt::LeftButton, {}, QPoint(60, 10));
    QApplication::processEvents();
    EXPECT_FALSE(d.form.isMaximized());
    EXPECT_FALSE(d.form.isMinimized());
    EXPECT_TRUE(d.form.isVisible());
    QTest::mouseClick(&d.form, Qt::LeftButton, {}, closeAt);
    EXPECT_FALSE(d.form.isVisible());
}

TEST(CaptionFrame, DoubleClickOnTheCaptionLeftOfTheButtonsMaximisesAndRestores)
{
    ShownForm f(F::BorderStyle::Sizeable);
    const int cw = f.form.ClientWidth();
    // For a client width of 300 this is column 238, two pixels left of the minimise button, which
    // starts at 240. The double click is refused already there, not just on the pictures.
    QTest::mouseDClick(&f.form, Qt::LeftButton, {}, QPoint(cw - 3 * 18 - 8, 10));
    QApplication::processEvents();
    EXPECT_FALSE(f.form.Maximized()) << "too close to the buttons";
    QTest::mouseDClick(&f.form, Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.form.isMaximized(); }));
    EXPECT_TRUE(f.form.Maximized());
    QTest::mouseDClick(&f.form, Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.form.isMaximized(); }));
    EXPECT_FALSE(f.form.Maximized());
    // The client area starts at row cy + 4, so this point lies well inside it.
    QTest::mouseDClick(&f.form, Qt::LeftButton, {}, QPoint(60, cy + 30));
    QApplication::processEvents();
    EXPECT_FALSE(f.form.isMaximized()) << "a double click in the client area is no caption's";
}

TEST(CaptionFrame, DraggingTheCaptionMovesAndTheEdgesResizeASizeableWindow)
{
    ShownForm f(F::BorderStyle::Sizeable);
    f.form.move(100, 100);
    QApplication::processEvents();
    // Read back after the events are served instead of assuming (100, 100), so the check holds
    // wherever the window was really put.
    const QPoint start = f.form.pos();
    QTest::mousePress(&f.form, Qt::LeftButton, {}, QPoint(60, 10));
    QTest::mouseMove(&f.form, QPoint(100, 40));
    QTest::mouseRelease(&f.form, Qt::LeftButton, {}, QPoint(100, 40));
    QApplication::processEvents();
    // The pointer went from (60, 10) to (100, 40), and the window follows by that difference once.
    // The release at the end of the drag must add no further movement.
    EXPECT_EQ(f.form.pos(), start + QPoint(40, 30));

    const QSize before = f.form.size();
    // The last pixel of the window, on the outer line. Dragging the corner changes both
    // dimensions, 30 in width and 20 in height.
    const QPoint corner(before.width() - 1, before.height() - 1);
    QTest::mousePress(&f.form, Qt::LeftButton, {}, corner);
    QTest::mouseMove(&f.form, corner + QPoint(30, 20));
    QTest::mouseRelease(&f.form, Qt::LeftButton, {}, corner + QPoint(30, 20));
    QApplication::processEvents();
    EXPECT_EQ(f.form.size(), before + QSize(30, 20));
    EXPECT_EQ(f.form.CaptionPictures().caption.width(), f.form.width());

    // A press in the client area moves nothing.
    const QPoint at = f.form.pos();
    QTest::mousePress(&f.form, Qt::LeftButton, {}, QPoint(60, 80));
    QTest::mouseMove(&f.form, QPoint(120, 140));
    QTest::mouseRelease(&f.form, Qt::LeftButton, {}, QPoint(120, 140));
    EXPECT_EQ(f.form.pos(), at);

    // A dialog's frame does not resize it.
    ShownForm d(F::BorderStyle::Dialog);
    // The same corner drag as above, so the border style is what makes the difference.
    const QSize fixed = d.form.size();
    const QPoint dc(fixed.width() - 1, fixed.height() - 1);
    QTest::mousePress(&d.form, Qt::LeftButton, {}, dc);
    QTest::mouseMove(&d.form, dc + QPoint(30, 20));
    QTest::mouseRelease(&d.form, Qt::LeftButton, {}, dc + QPoint(30, 20));
    EXPECT_EQ(d.form.size(), fixed);
}

TEST(CaptionFrame, TheMessageBoxKeepsItsClientAreaInsideTheFrame)
{
    ui::TfrmAbout box;
    box.setWindowTitle(QStringLiteral("警告"));
    box.SetText(QStringLiteral("你必须指定至少一个邮件帐号才能检查!"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The box's own 205 x 129 stay whole: the frame adds 4 pixels at the left, right and bottom,
    // and the caption with its lines adds cy + 4 at the top.
    EXPECT_EQ(box.size(), QSize(205 + 8, 129 + cy + 8));
    const QPoint client = F::ClientOrigin();
    // Controls are children of the whole window, so their positions in the client area are shifted
    // by the client origin.
    EXPECT_EQ(box.findChild<QWidget*>("Panel1")->geometry(), QRect(client + QPoint(8, 9), QSize(193, 83)));
    EXPECT_EQ(box.dxButton1->pos(), client + QPoint(72, 100));
    const QImage img = Grab(box);
    Keep(img, "message-box");
    EXPECT_TRUE(PixelIs(img, 0, 0, kGrey));
    EXPECT_TRUE(PixelIs(img, client.x() + 20, client.y() + 20, kWhite)) << "the white panel";
    // The panel starts at (8, 9) in the client area, so this point lies outside it and shows the
    // form's background.
    EXPECT_TRUE(PixelIs(img, client.x() + 2, client.y() + 2, kBackground));
    box.close();
}

TEST(CaptionFrame, TheFormDrawsItsOwnLabelsAndImagesIntoItsBackground)
{
    F form(F::BorderStyle::Dialog);
    form.resize(200, 120);
    const QPoint client = F::ClientOrigin();
    auto* label = new QLabel(QStringLiteral("WWWW"), &form);
    label->setGeometry(client.x() + 10, client.y() + 10, 80, 20);
    label->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    auto* image = new QLabel(&form);
    // The picture is half as wide and half as high as its label, so that stretching can be told
    // from plain placement.
    QPixmap blue(8, 8);
    blue.fill(QColor(0, 0, 255));
    image->setPixmap(blue);
    image->setGeometry(client.x() + 120, client.y() + 10, 16, 16);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage img = Grab(form);
    Keep(img, "own-labels");
    // This is point (8, 8) of the 16 x 16 label. An unstretched 8 x 8 picture at the label's left
    // would end at column 7 and leave it uncovered.
    EXPECT_TRUE(PixelIs(img, client.x() + 128, client.y() + 18, {0, 0, 255})) << "stretched to the image's size";
    // Bounds instead of the exact text colour, so that pixels softened at the edges of the letters
    // may count too.
    int reddish = 0;
    for (int y = client.y() + 10; y < client.y() + 30; ++y)
        for (int x = client.x() + 10; x < client.x() + 90; ++x)
            reddish += qRed(img.pixel(x, y)) > 150 && qGreen(img.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(reddish, 10);
}

TEST(CaptionFrame, GradientColoursBandsAndMulDiv)
{
    using namespace ui::caption;
    // 4 x 22 / 16 is the kind of sum that gives a band's first row. The rounding here differs from
    // that of the colour table below, so the two must not share one helper.
    EXPECT_EQ(MulDiv(4, 22, 16), 6);     // 5.5 rounds away from zero
    EXPECT_EQ(MulDiv(8, 5, 16), 3);      // 2.5 as well
    EXPECT_EQ(MulDiv(1, 5, 16), 0);
    EXPECT_EQ(MulDiv(-4, 22, 16), -6);
    // Halves go to the even integer in the colour table: 0 to 3 over 3
    // bands steps by 1.5.
    const auto halves = MakeGradientColors(qRgb(0, 0, 0), qRgb(3, 5, 1), 3, 1);
    // The size must hold before halves[1] is read. That middle entry lies half way: red 1.5, green
    // 2.5 and blue 0.5 become 2, 2 and 0.
    ASSERT_EQ(halves.size(), 3u);
    EXPECT_EQ(Of(halves[1]).r, 2);   // 1.5
    EXPECT_EQ(Of(halves[1]).g, 2);   // 2.5
    EXPECT_EQ(Of(halves[1]).b, 0);   // 0.5
    // Direction 2 turns the table round, so its first entry is the end colour.
    const auto reversed = MakeGradientColors(qRgb(0, 0, 0), qRgb(255, 255, 255), 2, 2);
    EXPECT_EQ(Of(reversed[0]).r, 255);

    // Vertical bands (direction 0) change from left to right.
    QImage v;
    // Four bands over 32 columns are 8 columns each. Column 0 has the start colour and column 31,
    // in the last band, has the end colour exactly. Without dithering column 20 is the same from
    // top to bottom.
    FillGradient(32, 20, qRgb(0, 0, 0), qRgb(150, 150, 150), 4, 0, false, &v);
    EXPECT_EQ(qRed(v.pixel(0, 5)), 0);
    EXPECT_EQ(qRed(v.pixel(31, 5)), 150);
    EXPECT_EQ(qRed(v.pixel(20, 0)), qRed(v.pixel(20, 19)));

    // Two equal colours give one flat colour whatever the dithering.
    QImage flat;
    FillGradient(50, 40, qRgb(250, 250, 250), qRgb(250, 250, 250), 32, 1, true, &flat);
    std::set<QRgb> colours;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            colours.insert(flat.pixel(x, y));
    EXPECT_EQ(colours.size(), 1u);

    // A tall gradient dithers with pseudo-random offsets, repeated every 16
    // columns; the same seed gives the same picture.
    QImage a, b;
    // The seed is the last argument. Both calls use 7, since the pictures could not be expected to
    // match with different ones.
    FillGradient(64, 200, qRgb(0, 0, 0), qRgb(255, 255, 255), 8, 1, true, &a, 7);
    FillGradient(64, 200, qRgb(0, 0, 0), qRgb(255, 255, 255), 8, 1, true, &b, 7);
    EXPECT_EQ(a, b);
    // Column x must equal column x % 16, for example 37 the same as 5. ASSERT ends the test at the
    // first difference instead of reporting thousands of pixels.
    for (int y = 0; y < 200; ++y)
        for (int x = 16; x < 64; ++x)
            ASSERT_EQ(a.pixel(x, y), a.pixel(x % 16, y));
    const auto table = MakeGradientColors(qRgb(0, 0, 0), qRgb(255, 255, 255), 8, 1);
    int dithered = 0;
    // Band 3, counted from 0, covers rows 75 to 99, as 3 x 200 / 8 = 75 and 4 x 200 / 8 = 100. Its
    // neighbour above has the colour table[2].
    for (int y = MulDiv(3, 200, 8); y < MulDiv(4, 200, 8); ++y)
        for (int x = 0; x < 16; ++x)
            dithered += a.pixel(x, y) == table[2] ? 1 : 0;
    // One full row of the pattern is 16 pixels, so more than 16 means that the mixing goes deeper
    // than a single straight row.
    EXPECT_GT(dithered, 16) << "pixels of the band before reach into the band";

    QImage* none = nullptr;
    FillGradient(10, 10, 0, 0, 16, 1, true, none);   // no bitmap: nothing happens
}

TEST(CaptionFrame, LabelTextWrapsWithHyphensAndNeverSplitsADoubleByteCharacter)
{
    // One pixel per byte: "A" is 1 wide, so a line takes width - 1 bytes.
    const auto width = [](const std::string& s) { return static_cast<int>(s.size()); };
    // Three characters of two bytes each, so an odd cut falls inside a character.
    const std::string zh = plat::Gbk("中文字");
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // Traced: at width 6 a line takes 5 bytes, "abcde"; the cut falls between two letters, so "e"
    // moves down and a hyphen takes its place. In "abc defg" the fifth byte "d" follows a blank,
    // so a blank replaces it. At width 5 the 4 bytes end on half of the second Chinese character;
    // that half moves down and a blank fills the gap. Empty text still gives one line.
    const std::vector<Case> cases = {
        {"abc", 100, {"abc"}},
        {"abcdefgh", 6, {"abcd-", "efgh"}},                  // the word goes on with its last letter
        {"abc defg", 6, {"abc  ", "defg"}},                  // after a blank: a blank
        {"ab, cd", 4, {"ab,", " cd"}},                       // no letter pair: nothing moves
        {"a" + zh, 5, {"a" + zh.substr(0, 2) + " ", zh.substr(2)}},
        {"abc", 1, {"a", "b", "c"}},                         // narrower than a byte still ends
        {"", 10, {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::caption::WrapLabelText(c.text, c.width, width), c.lines) << c.text << " / " << c.width;

    // A long run of Chinese at every width: no line holds half a character.
    const std::string run = plat::Gbk("邮件过滤库升级成功没有新的升级库");
    // A line takes w - 1 bytes, so 3 is the smallest width that has room for a whole character.
    // Even widths make the cut fall inside one: w = 4 takes 3 bytes, which become one character
    // and a blank.
    for (int w = 3; w < 12; ++w) {
        std::string joined;
        for (std::string line : ui::caption::WrapLabelText(run, w, width)) {
            // The text has no blanks of its own, so one at the end of a line is the filler put in
            // for a moved half and must go before the bytes are counted.
            if (!line.empty() && line.back() == ' ')
                line.pop_back();
            EXPECT_EQ(line.size() % 2, 0u) << w;
            joined += line;
        }
        // Even line lengths alone would not show a lost or doubled character; the joined lines
        // must give the whole text back.
        EXPECT_EQ(joined, run) << w;
    }
}
