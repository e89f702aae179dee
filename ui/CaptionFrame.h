#pragma once
// The painting side of the form base: the light gradient caption with its
// three-layer text, the three 18 x 18 caption buttons, the thin grey and
// white frame, and the plain background of the client area. The form base
// owns the bitmaps (CaptionBitmaps) and calls these on the GUI thread.
//
// Window layout, in coordinates of the whole window W x H, cy the caption
// height:
//   row 0, column 0, row H-1, column W-1     grey outer line
//   rows 0..cy+2                             caption gradient (frame top at
//                                            (2, 2), frame middle at (2, cy))
//   columns 1-2, W-3..W-2, rows H-3..H-2     white
//   column 3, column W-4, row cy+3, row H-4  grey inner line
//   inside it, from (4, cy+4)                the client area
#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace ui::caption {

// The frame around the client area: left, top (with the caption), right,
// bottom.
inline constexpr int kFrameLeft = 4;
inline constexpr int kFrameRight = 4;
inline constexpr int kFrameBottom = 4;
inline int FrameTop(int cy) { return cy + 4; }

// The colours of the caption and frame.
inline constexpr QRgb kCaptionDark = 0xFFD6D3CB;   // red 214, green 211, blue 203
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBackground = 0xFFFAFAFA;    // red 250, green 250, blue 250
inline constexpr QRgb kFrameGrey = 0xFF808080;     // red 128, green 128, blue 128
inline constexpr QRgb kTextShadow = 0xFFC0C0C0;    // red 192, green 192, blue 192
inline constexpr QRgb kTextActive = 0xFF0080C0;    // red 0, green 128, blue 192
inline constexpr QRgb kTextInactive = 0xFF808080;

// The product divided and rounded to the nearest integer, halves away from
// zero.
int MulDiv(int number, int numerator, int denominator);

// The colour table of a gradient of n bands: from first to last for
// direction 0 or 1, from last to first for 2 and above; each component is
// start + round(i * step), halves to even.
std::vector<QRgb> MakeGradientColors(QRgb first, QRgb last, int bands, int direction);

// Paints a gradient of the given size into image: direction 1 or 3 and
// above gives horizontal bands (the colour changing from top to bottom), 0
// or 2 vertical ones. With dither set, each band after the first gets pixels
// of the colour before it near its start in the first 16 lines across the
// bands, and those 16 lines are then repeated over the rest. bands must be
// at least 2; nothing happens without an image. The dither's pseudo-random
// offsets come from seed, so a picture can be made again.
void FillGradient(int width, int height, QRgb first, QRgb last, int bands, int direction, bool dither,
                  QImage* image, std::uint32_t seed = 1);

enum class Button { Close, MaxRestore, Minimise };

// A pixel of a caption button's picture (x, y from 0 to 20).
QRgb ButtonPicture(Button button, int x, int y);

// The form base's seven bitmaps.
struct CaptionBitmaps {
    QImage frameTop, frameMid, caption, background;
    QImage closeButton, maxButton, minButton;

    // The caption, frame-top, frame-middle and background bitmaps for a
    // window of this outer size.
    void Build(QSize window, int cy);
    // The three 18 x 18 button pictures.
    void BuildButtons();
    bool Built() const { return !frameTop.isNull(); }
};

// Everything of the window but the client area: caption, frame top and
// middle, the buttons (maximise and minimise only when withMaxMin), the
// caption text and the frame. closeLeft and buttonTop place the buttons: the
// close button at closeLeft, maximise/restore 21 left of it, minimise 42.
struct CaptionLook {
    QSize window;
    int cy = 19;
    int closeLeft = 0;
    int maxLeft = 0;
    int minLeft = 0;
    int buttonTop = 3;
    bool withMaxMin = false;
    QString text;
    bool active = false;
};
void PaintCaption(QPainter& p, const CaptionBitmaps& bitmaps, const CaptionLook& look);
void DrawFrame(QPainter& p, QSize window, int cy);

// The caption font: "隶书" in the Chinese code page (a bold sans face where
// it is missing, the same in every window whatever the window's own font),
// 11 points, bold, drawn without smoothing so its three colours stay pure.
QFont CaptionFont();
// Where the caption text's layers stand: x0 = the menu-bar height metric +
// the border width, y0 = round((cy - |font height|) / 2), halves to even.
int CaptionTextX();
int CaptionTextY(int cy, int fontPixelHeight);

// Word-wrapped lines of a label's byte text (GBK) for a label of the given
// width: lines are filled while narrower than width minus the width of "A";
// a line that would split two ASCII letters ends with "-" (or a blank after
// a blank) and hands its last letter to the next line; a double-byte
// character is never split. textWidth measures a byte text.
std::vector<std::string> WrapLabelText(const std::string& textGbk, int width,
                                       const std::function<int(const std::string&)>& textWidth);
// Draws those lines at left, top, each the height of "A" plus 3 below the
// one before, in the painter's font and pen.
void DrawWrappedText(int left, int top, int width, QPainter& canvas, const std::string& textGbk);

} // namespace ui::caption
