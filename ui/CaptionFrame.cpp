/*
 * Draws a window's caption, buttons and frame from prepared images, and wraps label text held as
 * GBK bytes. CaptionBitmaps::Build makes the size-dependent images through FillGradient and has to
 * run again when the window size or caption height changes, while BuildButtons depends on fixed
 * tables. PaintCaption lays down gradients, buttons and text and calls DrawFrame last, so the
 * lines end up on top. The wrapping stands apart: DrawWrappedText measures with the painter's
 * current font, splits through WrapLabelText and draws the lines.
 */
#include "ui/CaptionFrame.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <random>

#include "ui/CaptionButtonPictures.h"
#include "ui/QtText.h"

namespace ui::caption {

namespace {

// The system metrics the caption text is placed by.
constexpr int kMenuBarHeight = 19;
constexpr int kBorderWidth = 1;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void FillRows(QImage& image, int from, int to, QRgb colour)
{
    for (int y = std::max(from, 0); y < std::min(to, image.height()); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row, row + image.width(), colour);
    }
}

void FillColumns(QImage& image, int from, int to, QRgb colour)
{
    const int x0 = std::max(from, 0), x1 = std::min(to, image.width());
    for (int y = 0; y < image.height() && x0 < x1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row + x0, row + x1, colour);
    }
}

// The tables hold 21 entries per column, column after column, so pixel (2, 5) is entry 2 * 21 + 5
// = 47. Only the top left 18 x 18 pixels are copied, and the alpha byte is set to opaque.
QImage ButtonImage(const std::uint32_t* table)
{
    QImage image(18, 18, QImage::Format_RGB32);
    for (int x = 0; x < 18; ++x)
        for (int y = 0; y < 18; ++y)
            image.setPixel(x, y, 0xFF000000u | table[x * 21 + y]);
    return image;
}

void Fill(QPainter& p, int x, int y, int w, int h, QRgb colour)
{
    if (w > 0 && h > 0)
        p.fillRect(x, y, w, h, QColor::fromRgb(colour));
}

} // namespace

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // The product is formed in 64 bits so it cannot overflow, and the sign is put back after
    // rounding: 5 * 1 / 2 gives (10 + 2) / 4 = 3, and -5 * 1 / 2 gives -3.
    const long long product = static_cast<long long>(number) * numerator;
    const long long magnitude = (std::llabs(product) * 2 + std::llabs(denominator)) / (2 * std::llabs(denominator));
    return static_cast<int>((product < 0) != (denominator < 0) ? -magnitude : magnitude);
}

std::vector<QRgb> MakeGradientColors(QRgb first, QRgb last, int bands, int direction)
{
    const QRgb from = direction <= 1 ? first : last;
    const QRgb to = direction <= 1 ? last : first;
    std::vector<QRgb> colours;
    colours.reserve(static_cast<std::size_t>(std::max(bands, 0)));
    // bands has to be at least 2, or this divisor is zero; FillGradient turns smaller counts away.
    // From white to kCaptionDark in 16 bands red steps by -41 / 15, so band 1 has 255 - 3 = 252
    // and band 15 exactly 214.
    const double n1 = bands - 1;
    const double stepR = (qRed(to) - qRed(from)) / n1;
    const double stepG = (qGreen(to) - qGreen(from)) / n1;
    const double stepB = (qBlue(to) - qBlue(from)) / n1;
    for (int i = 0; i < bands; ++i) {
        // nearbyint rounds halves to the even integer.
        const int r = qRed(from) + static_cast<int>(std::nearbyint(i * stepR));
        const int g = qGreen(from) + static_cast<int>(std::nearbyint(i * stepG));
        const int b = qBlue(from) + static_cast<int>(std::nearbyint(i * stepB));
        colours.push_back(qRgb(r, g, b));
    }
    return colours;
}

void FillGradient(int width, int height, QRgb first, QRgb last, int bands, int direction, bool dither,
                  QImage* image, std::uint32_t seed)
{
    if (!image || bands < 2)
        return;
    if (width <= 0 || height <= 0) {
        *image = QImage();
        return;
    }
    *image = QImage(width, height, QImage::Format_RGB32);
    image->fill(first);
    const std::vector<QRgb> colours = MakeGradientColors(first, last, bands, direction);
    const bool horizontal = direction == 1 || direction >= 3;
    const int extent = horizontal ? height : width;
    const int across = horizontal ? width : height;
    std::minstd_rand random(seed);

    for (int i = 0; i < bands; ++i) {
        // Neighbouring bands share an edge, so no line is left out. With 22 rows in 16 bands, band
        // 1 runs from round(1.375) = 1 up to round(2.75) = 3; with 5 rows, band 0 runs from 0 to 0
        // and is empty.
        const int start = MulDiv(i, extent, bands);
        const int end = MulDiv(i + 1, extent, bands);
        if (horizontal)
            FillRows(*image, start, end, colours[static_cast<std::size_t>(i)]);
        else
            FillColumns(*image, start, end, colours[static_cast<std::size_t>(i)]);
        if (!dither || i == 0)
            continue;
        const int k = extent / (bands - 1);
        const QRgb before = colours[static_cast<std::size_t>(i - 1)];
        for (int line = 0; line < std::min(16, across); ++line) {
            for (int j = 0; j <= k; ++j) {
                // The offset lies between 0 and j - 1, so small offsets are the likeliest and the
                // earlier colour thins out away from the edge. With 22 rows and 16 bands k is 1,
                // and both passes hit the first line of the band.
                const int offset = j <= 1 ? 0 : static_cast<int>(random() % static_cast<unsigned>(j));
                const int at = start + offset;
                // With 2 bands over 10 lines the second starts at 5 and the offset can reach 9,
                // which is past the image.
                if (at < 0 || at >= extent)
                    continue;
                if (horizontal)
                    image->setPixel(line, at, before);
                else
                    image->setPixel(at, line, before);
            }
        }
    }

    // The first 16 lines across the bands repeat over the rest, so the
    // dither pattern repeats every 16 pixels.
    if (horizontal) {
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
            for (int x = 16; x < width; ++x)
                row[x] = row[x % 16];
        }
    } else {
        for (int y = 16; y < height; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(image->constScanLine(y % 16));
            auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
            std::copy(from, from + width, row);
        }
    }
}

QRgb ButtonPicture(Button button, int x, int y)
{
    const std::uint32_t* table = button == Button::Close        ? kCloseButtonPicture
                                 : button == Button::MaxRestore ? kMaxButtonPicture
                                                                : kMinButtonPicture;
    return 0xFF000000u | table[x * 21 + y];
}

void CaptionBitmaps::Build(QSize window, int cy)
{
    const int w = window.width(), h = window.height();
    FillGradient(w, cy + 3, kCaptionDark, kWhite, 16, 1, true, &caption);
    // For a window 5 pixels wide or less this image is null, and Built() is false then.
    FillGradient(w - 5, 5, kWhite, kCaptionDark, 16, 1, true, &frameTop);
    FillGradient(w - 4, 3, kWhite, kCaptionDark, 8, 1, true, &frameMid);
    // Both ends are the same colour, so the dither has nothing to show and the background stays
    // plain.
    FillGradient(w, h, kBackground, kBackground, 32, 1, true, &background);
}

void CaptionBitmaps::BuildButtons()
{
    closeButton = ButtonImage(kCloseButtonPicture);
    maxButton = ButtonImage(kMaxButtonPicture);
    minButton = ButtonImage(kMinButtonPicture);
}

QFont CaptionFont()
{
    // Every property is set here, so a painter on a form never fills one in
    // from the form's own (Song, serif) font: the face where "隶书" is
    // missing is the same in every window, and one that has a bold weight.
    QFont font;
    font.setFamilies({QStringLiteral("隶书"), QStringLiteral("LiSu"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(11);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int CaptionTextX() { return kMenuBarHeight + kBorderWidth; }

int CaptionTextY(int cy, int fontPixelHeight)
{
    const int t = cy - std::abs(fontPixelHeight);
    // A 14 pixel font in a 19 pixel caption gives 5 / 2.0 = 2.5, rounded to the even 2; a 16 pixel
    // font gives 1.5, also 2.
    return static_cast<int>(std::nearbyint(t / 2.0));
}

void PaintCaption(QPainter& p, const CaptionBitmaps& b, const CaptionLook& look)
{
    p.drawImage(0, 0, b.caption);
    p.drawImage(2, 2, b.frameTop);
    p.drawImage(2, look.cy, b.frameMid);
    p.drawImage(look.closeLeft, look.buttonTop, b.closeButton);
    if (look.withMaxMin) {
        p.drawImage(look.maxLeft, look.buttonTop, b.maxButton);
        p.drawImage(look.minLeft, look.buttonTop, b.minButton);
    }

    const QFont font = CaptionFont();
    p.setFont(font);
    const QFontMetrics metrics(font, p.device());
    const int x0 = CaptionTextX();
    const int y0 = CaptionTextY(look.cy, QFontInfo(font).pixelSize());
    const int ascent = metrics.ascent();
    // drawText takes the baseline, so the ascent is added to the top of the text. The layers
    // overlap, and the coloured one has to come last to stay whole.
    auto layer = [&](int x, int y, QRgb colour) {
        p.setPen(QColor::fromRgb(colour));
        p.drawText(x, y + ascent, look.text);
    };
    layer(x0 + 1, y0 + 2, kTextShadow);
    layer(x0 - 1, y0, kWhite);
    layer(x0, y0 + 1, look.active ? kTextActive : kTextInactive);

    DrawFrame(p, look.window, look.cy);
}

void DrawFrame(QPainter& p, QSize window, int cy)
{
    const int w = window.width(), h = window.height();
    // The outer line around the whole window.
    Fill(p, 0, 0, w, 1, kFrameGrey);
    Fill(p, 0, h - 1, w, 1, kFrameGrey);
    Fill(p, 0, 0, 1, h, kFrameGrey);
    Fill(p, w - 1, 0, 1, h, kFrameGrey);
    // The inner line, from (3, 3 + cy) to (w - 4, h - 4).
    const int top = 3 + cy;
    // For a 200 x 100 window with cy 19 this line is row 22 and the bottom one row 96; the side
    // lines are 75 pixels high and join the two.
    Fill(p, 3, top, w - 6, 1, kFrameGrey);
    Fill(p, 3, h - 4, w - 6, 1, kFrameGrey);
    Fill(p, 3, top, 1, h - 3 - top, kFrameGrey);
    Fill(p, w - 4, top, 1, h - 3 - top, kFrameGrey);
    // White between the two.
    Fill(p, 1, top, 2, h - 1 - top, kWhite);
    Fill(p, w - 3, top, 2, h - 1 - top, kWhite);
    Fill(p, 3, h - 3, w - 6, 2, kWhite);
}

// With one unit per byte and a width of 6 the limit is 5, and "hello world" becomes "hello", "
// wor-" and "ld". An empty text still gives one empty line.
std::vector<std::string> WrapLabelText(const std::string& text, int width,
                                       const std::function<int(const std::string&)>& textWidth)
{
    std::vector<std::string> lines;
    const int limit = width - textWidth("A");
    std::string line;
    // True while the line ends with the first byte of a double-byte
    // character.
    bool leadAtEnd = false;
    auto append = [&](char c) {
        // A byte from 0x80 up starts a character only when the byte before it did not, as the
        // second byte of a GBK character can be that high too.
        const bool lead = !leadAtEnd && static_cast<unsigned char>(c) >= 0x80;
        line += c;
        leadAtEnd = lead;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        // A line too narrow for any byte still takes one, so the text ends.
        while (i < text.size() && (line.empty() || textWidth(line) < limit))
            append(text[i++]);
        if (i >= text.size())
            break;
        std::string moved;
        const char last = line.back();
        const char next = text[i];
        if (IsAsciiLetter(last) && IsAsciiLetter(next)) {
            const char before = line.size() >= 2 ? line[line.size() - 2] : '\0';
            if (IsAsciiLetter(before) || before == ' ') {
                moved = std::string(1, last);
                line.back() = IsAsciiLetter(before) ? '-' : ' ';
            }
        } else if (leadAtEnd) {
            // The cut fell inside a double-byte character, so its first byte moves to the next
            // line and a blank takes its place.
            moved = std::string(1, last);
            line.back() = ' ';
        }
        lines.push_back(line);
        line.clear();
        leadAtEnd = false;
        // Going through append sets leadAtEnd again, so a moved lead byte still pairs with the
        // text byte added next. That byte is taken without measuring, so each round makes
        // progress.
        for (char c : moved)
            append(c);
        append(text[i++]);
    }
    lines.push_back(line);
    return lines;
}

void DrawWrappedText(int left, int top, int width, QPainter& canvas, const std::string& textGbk)
{
    const QFontMetrics metrics = canvas.fontMetrics();
    const auto measure = [&](const std::string& s) { return metrics.horizontalAdvance(FromGbk(s)); };
    const int step = metrics.height() + 3;
    const std::vector<std::string> lines = WrapLabelText(textGbk, width, measure);
    for (std::size_t n = 0; n < lines.size(); ++n)
        canvas.drawText(left, top + static_cast<int>(n) * step + metrics.ascent(), FromGbk(lines[n]));
}

} // namespace ui::caption
