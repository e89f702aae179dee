// Draws the program's pictures into resources/ as PNG files: the toolbar
// buttons, the row pictures of the mail list, the account tree's pictures,
// the banner, the splash picture and the program icon. Every picture is
// drawn here from shapes; run resources/tools/draw_pictures.sh after a
// change and commit the PNG files it writes.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The output folder. Save reads it, so main sets it before the first picture is drawn.
QString g_out;

// The callback draws in the units of the finished picture: for a 16 x 16 picture the canvas is 64
// x 64, and a pen 0.9 wide covers 3.6 canvas pixels. A picture that cannot be written is reported
// on stderr and the run goes on with the next one.
void Save(const QString& name, int w, int h, const std::function<void(QPainter&)>& draw, bool transparent = true)
{
    // Drawn at four times the size and scaled down, for smooth edges at 16 px.
    const int k = 4;
    QImage big(w * k, h * k, QImage::Format_ARGB32_Premultiplied);
    // Only the splash passes false and starts on white; the other pictures keep a transparent
    // ground.
    big.fill(transparent ? Qt::transparent : Qt::white);
    {
        // The painter has a block of its own so that it is finished with the image before the
        // image is scaled.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(k, k);
        draw(p);
    }
    QImage small = big.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!small.save(g_out + "/" + name + ".png"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
}

// Round caps and joins are relied on elsewhere: they soften the strokes at small sizes and turn a
// single drawn point into a dot.
QPen Pen(const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// An envelope filling rect r.
void Envelope(QPainter& p, QRectF r, const QColor& paper, const QColor& edge, double pen)
{
    p.setPen(Pen(edge, pen));
    p.setBrush(paper);
    // Both corner radii come from the width, so the corners stay circular whatever the height.
    p.drawRoundedRect(r, r.width() * 0.06, r.width() * 0.06);
    QPainterPath flap;
    // The flap starts one pen width inside the corners so its ends stay within the outline. For
    // the rect (2, 6, 24, 17) the fold's lowest point is at x 14 and y 6 + 17 * 0.58 = 15.86.
    flap.moveTo(r.left() + pen, r.top() + pen);
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
    flap.lineTo(r.right() - pen, r.top() + pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

void Magnifier(QPainter& p, QPointF c, double radius, double pen)
{
    p.setPen(Pen(QColor(60, 60, 70), pen * 1.6));
    // 0.72 of the radius both across and down is about 1.02 radii from the centre, so the handle
    // begins right at the rim on the diagonal. It is drawn before the glass, which then covers its
    // round end.
    const QPointF handle = c + QPointF(radius * 0.72, radius * 0.72);
    p.drawLine(handle, handle + QPointF(radius * 0.9, radius * 0.9));
    QRadialGradient glass(c, radius);
    // An alpha of 230 out of 255 lets what lies under the glass show through faintly, so the
    // magnifier has to be drawn after the page or envelope.
    glass.setColorAt(0, QColor(230, 245, 255, 230));
    glass.setColorAt(1, QColor(150, 200, 240, 230));
    p.setBrush(glass);
    p.setPen(Pen(QColor(50, 70, 110), pen));
    p.drawEllipse(c, radius, radius);
}

void Page(QPainter& p, QRectF r, double pen)
{
    QPainterPath path;
    // The same length is cut from the top and the right edge, which makes the fold a 45 degree
    // line: a page 11 wide loses 3.3 each way.
    const double fold = r.width() * 0.3;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(Pen(QColor(90, 90, 100), pen));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setBrush(QColor(220, 220, 228));
    // The turned-down corner is a second path over the cut; it uses the page's pen, and its long
    // side retraces the cut edge.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.drawPath(corner);
}

// s is half the side of the square the cross spans, so the arms reach from c - s to c + s before
// the pen's width is added.
void Cross(QPainter& p, QPointF c, double s, const QColor& col, double pen)
{
    p.setPen(Pen(col, pen));
    p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
    p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
}

void Tick(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& col, double pen)
{
    p.setPen(Pen(col, pen));
    QPainterPath t;
    t.moveTo(a);
    t.lineTo(b);
    t.lineTo(c);
    // Without this the open path would be filled with the brush the caller used last, such as the
    // box's fill under the tick.
    p.setBrush(Qt::NoBrush);
    p.drawPath(t);
}

// The outline goes round in 2 * teeth steps, the even ones at the outer radius and the odd ones at
// the inner. With 8 teeth a step is 22.5 degrees; the inset takes 12 percent, 2.7 degrees, off
// each end and leaves 17.1. The line from one step to the next crosses the gap this leaves, which
// gives the teeth sloping sides.
void Gear(QPainter& p, QPointF c, double outer, double inner, int teeth, const QColor& col)
{
    QPainterPath g;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = M_PI * i / teeth, a1 = M_PI * (i + 1) / teeth;
        const double r = i % 2 == 0 ? outer : inner;
        const double inset = 0.12 * M_PI / teeth;
        const QPointF p0 = c + QPointF(std::cos(a0 + inset) * r, std::sin(a0 + inset) * r);
        const QPointF p1 = c + QPointF(std::cos(a1 - inset) * r, std::sin(a1 - inset) * r);
        if (i == 0)
            g.moveTo(p0);
        else
            g.lineTo(p0);
        g.lineTo(p1);
    }
    g.closeSubpath();
    g.addEllipse(c, inner * 0.42, inner * 0.42);
    // With the odd-even rule the circle inside the outline is left unpainted and becomes the axle
    // hole; a winding rule could fill it, depending on the direction of the paths.
    g.setFillRule(Qt::OddEvenFill);
    p.setPen(Pen(col.darker(150), 1.0));
    p.setBrush(col);
    p.drawPath(g);
}

// A feather quill from the lower left to the upper right inside r.
void Quill(QPainter& p, QRectF r, const QColor& vane, const QColor& shaft)
{
    QPainterPath f;
    const QPointF tip(r.left(), r.bottom());
    const QPointF top(r.right(), r.top());
    // The vane begins 12 percent in from the lower left corner, so the bare shaft sticks out below
    // it as the writing point. Two curves, up one side and down the other, meet at the upper right
    // corner.
    f.moveTo(tip + QPointF(r.width() * 0.12, -r.height() * 0.12));
    f.cubicTo(QPointF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.35),
              QPointF(r.left() + r.width() * 0.55, r.top()), top);
    f.cubicTo(QPointF(r.right() - r.width() * 0.05, r.top() + r.height() * 0.4),
              QPointF(r.left() + r.width() * 0.6, r.bottom() - r.height() * 0.2),
              tip + QPointF(r.width() * 0.12, -r.height() * 0.12));
    // The gradient runs along the feather, dark at the point and light at the top.
    QLinearGradient g(tip, top);
    g.setColorAt(0, vane.darker(130));
    g.setColorAt(1, vane.lighter(140));
    p.setPen(Pen(vane.darker(160), r.width() * 0.02));
    p.setBrush(g);
    p.drawPath(f);
    p.setPen(Pen(shaft, r.width() * 0.035));
    // Drawn after the vane so that it lies on top. It stops at 78 percent of the way, leaving the
    // end of the feather without a shaft.
    p.drawLine(tip, QPointF(r.left() + r.width() * 0.78, r.top() + r.height() * 0.22));
}

// The two points must differ, because the direction is found by dividing by their distance. For
// (8, 14) to (8, 4) with pen 2.2 the direction is (0, -1) and head is 4.84: the point of the head
// lands at y 2.24, 1.76 beyond the end given, and its rear corners at y 8.84, x 3.16 and 12.84.
// Leave room for that overshoot when placing an arrow.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& col, double pen)
{
    p.setPen(Pen(col, pen));
    p.drawLine(from, to);
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    const double len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len;
    const double head = pen * 2.2;
    QPainterPath h;
    h.moveTo(to + QPointF(ux * pen * 0.8, uy * pen * 0.8));
    h.lineTo(to - QPointF(ux * head, uy * head) + QPointF(-uy * head, ux * head));
    h.lineTo(to - QPointF(ux * head, uy * head) - QPointF(-uy * head, ux * head));
    h.closeSubpath();
    p.setPen(Pen(col, pen * 0.5));
    p.setBrush(col);
    p.drawPath(h);
}

// ---- Toolbar, 32 x 32 ----

void Toolbar()
{
    Save("tb_check_header", 32, 32, [](QPainter& p) {
        Envelope(p, QRectF(2, 6, 24, 17), QColor(255, 250, 225), QColor(120, 100, 50), 1.3);
        Magnifier(p, QPointF(21, 20), 6, 1.4);
    });
    Save("tb_check_body", 32, 32, [](QPainter& p) {
        Page(p, QRectF(4, 2, 19, 25), 1.2);
        p.setPen(Pen(QColor(90, 120, 170), 1.4));
        // Five text lines from y 9 to 22.6; the last stops at x 14 in place of 19, like the end of
        // a paragraph.
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(7.5, 9 + i * 3.4), QPointF(i == 4 ? 14 : 19, 9 + i * 3.4));
        Magnifier(p, QPointF(22, 21), 6, 1.4);
    });
    Save("tb_stop", 32, 32, [](QPainter& p) {
        QPainterPath oct;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees puts flat sides at the top, bottom, left and right;
            // starting at 0 would stand the octagon on a corner.
            const double a = M_PI / 8 + i * M_PI / 4;
            const QPointF pt(16 + std::cos(a) * 13, 16 + std::sin(a) * 13);
            if (i == 0)
                oct.moveTo(pt);
            else
                oct.lineTo(pt);
        }
        oct.closeSubpath();
        QLinearGradient g(0, 3, 0, 29);
        g.setColorAt(0, QColor(240, 90, 80));
        g.setColorAt(1, QColor(170, 20, 20));
        p.setPen(Pen(QColor(120, 10, 10), 1.2));
        p.setBrush(g);
        p.drawPath(oct);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(8.5, 14, 15, 4.5), 1.2, 1.2);
    });
    Save("tb_delete", 32, 32, [](QPainter& p) {
        Envelope(p, QRectF(2, 5, 23, 17), QColor(250, 225, 215), QColor(140, 70, 60), 1.3);
        // A broom sweeping below the envelope.
        p.setPen(Pen(QColor(130, 85, 40), 2.0));
        // The handle goes first, and its lower end at (19, 24) lies inside the brush head drawn
        // over it.
        p.drawLine(QPointF(29, 10), QPointF(19, 24));
        QPainterPath brush;
        brush.moveTo(17, 22);
        brush.lineTo(22, 26);
        brush.lineTo(17, 31);
        brush.lineTo(10, 29);
        brush.closeSubpath();
        p.setPen(Pen(QColor(150, 110, 20), 1.0));
        p.setBrush(QColor(230, 190, 70));
        p.drawPath(brush);
    });
    Save("tb_configure", 32, 32, [](QPainter& p) {
        Gear(p, QPointF(13, 13), 11, 8, 8, QColor(150, 160, 175));
        // The centres are about 15.6 apart and the outer radii add up to 18, so the gears overlap
        // and the small one, drawn second, lies in front.
        Gear(p, QPointF(24, 24), 7, 5, 6, QColor(110, 160, 110));
    });
    Save("tb_properties", 32, 32, [](QPainter& p) {
        Envelope(p, QRectF(2, 4, 24, 17), QColor(240, 245, 255), QColor(70, 90, 140), 1.3);
        p.setPen(Pen(QColor(20, 70, 150), 1.2));
        p.setBrush(QColor(50, 120, 210));
        p.drawEllipse(QPointF(22, 22), 8, 8);
        p.setPen(Pen(Qt::white, 2.2));
        // The stem and dot of a white "i". The round cap lifts the stem's top to y 19.9 and the
        // dot ends at 18.9, so one unit of blue stays between them.
        p.drawLine(QPointF(22, 21), QPointF(22, 26));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(22, 17.6), 1.3, 1.3);
    });
    Save("tb_mail_program", 32, 32, [](QPainter& p) {
        QPainterPath tray;
        tray.moveTo(3, 18);
        tray.lineTo(8, 18);
        tray.lineTo(11, 22);
        tray.lineTo(21, 22);
        tray.lineTo(24, 18);
        tray.lineTo(29, 18);
        tray.lineTo(29, 28);
        tray.lineTo(3, 28);
        tray.closeSubpath();
        QLinearGradient g(0, 18, 0, 28);
        g.setColorAt(0, QColor(200, 220, 240));
        g.setColorAt(1, QColor(120, 150, 190));
        p.setPen(Pen(QColor(60, 80, 120), 1.2));
        p.setBrush(g);
        p.drawPath(tray);
        // The head reaches 2.4 beyond the end given, to y 17.4, and so hangs over the tray's
        // hollow, whose floor is at y 22.
        Arrow(p, QPointF(16, 2), QPointF(16, 15), QColor(40, 150, 60), 3.0);
    });
}

// ---- Mail-list row pictures, 16 x 16 (index in the name) ----

void RowPictures()
{
    const QColor paper(255, 252, 235), edge(120, 110, 80);
    Save("row_00_deleted", 16, 16, [&](QPainter& p) {
        Envelope(p, QRectF(1, 3.5, 14, 10), QColor(225, 225, 225), QColor(120, 120, 120), 0.9);
        Cross(p, QPointF(8, 8.5), 4.2, QColor(200, 30, 30), 1.9);
    });
    Save("row_01_spam", 16, 16, [&](QPainter& p) {
        Envelope(p, QRectF(1, 3.5, 14, 10), QColor(250, 190, 170), QColor(160, 40, 30), 0.9);
        p.setPen(Pen(QColor(170, 20, 20), 1.8));
        p.drawLine(QPointF(8, 8), QPointF(8, 10.5));
        // The round cap makes this point a dot 1.8 wide, the lower part of an exclamation mark.
        p.drawPoint(QPointF(8, 12.3));
    });
    Save("row_02_spam_deleted", 16, 16, [&](QPainter& p) {
        Envelope(p, QRectF(1, 3.5, 14, 10), QColor(250, 190, 170), QColor(160, 40, 30), 0.9);
        // The envelope is the one of row_01_spam; the smaller cross sits low on the right, so the
        // spam colour stays visible.
        Cross(p, QPointF(11.5, 11.5), 3.0, QColor(40, 40, 40), 1.6);
    });
    Save("row_03_not_plain", 16, 16, [&](QPainter& p) {
        Page(p, QRectF(2.5, 1, 11, 14), 0.8);
        // Two open angles, "<" and ">", stand for markup on the page.
        p.setPen(Pen(QColor(200, 90, 20), 1.2));
        p.drawLine(QPointF(7, 6.5), QPointF(5, 8.5));
        p.drawLine(QPointF(5, 8.5), QPointF(7, 10.5));
        p.drawLine(QPointF(9, 6.5), QPointF(11, 8.5));
        p.drawLine(QPointF(11, 8.5), QPointF(9, 10.5));
    });
    Save("row_04_plain", 16, 16, [&](QPainter& p) {
        Page(p, QRectF(2.5, 1, 11, 14), 0.8);
        p.setPen(Pen(QColor(80, 110, 160), 1.0));
        // The fourth line is cut short, at x 8.5 in place of 11.5.
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(4.5, 6 + i * 2.2), QPointF(i == 3 ? 8.5 : 11.5, 6 + i * 2.2));
    });
    Save("row_05_priority_highest", 16, 16, [&](QPainter& p) {
        // Highest differs from high by two arrows as well as by colour, so the two can be told
        // apart by shape.
        Arrow(p, QPointF(5, 14), QPointF(5, 4), QColor(210, 20, 20), 2.0);
        Arrow(p, QPointF(11, 14), QPointF(11, 4), QColor(210, 20, 20), 2.0);
    });
    Save("row_06_priority_high", 16, 16, [&](QPainter& p) {
        Arrow(p, QPointF(8, 14), QPointF(8, 4), QColor(235, 130, 20), 2.2);
    });
    Save("row_07_priority_low", 16, 16, [&](QPainter& p) {
        // The end points run downwards here, which turns the head round; Arrow takes its direction
        // from their order.
        Arrow(p, QPointF(8, 2), QPointF(8, 12), QColor(40, 100, 210), 2.2);
    });
    // The frame shared by the three tick-box pictures, so that they line up when one replaces
    // another in a row. It leaves its fill set as the painter's brush.
    auto box = [](QPainter& p, const QColor& fill, const QColor& border) {
        p.setPen(Pen(border, 1.0));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(2, 2, 12, 12), 1.5, 1.5);
    };
    Save("row_08_ticked", 16, 16, [&](QPainter& p) {
        box(p, Qt::white, QColor(60, 80, 120));
        Tick(p, QPointF(4.5, 8), QPointF(7, 11), QPointF(12, 4.5), QColor(20, 140, 40), 1.9);
    });
    Save("row_09_unticked", 16, 16, [&](QPainter& p) { box(p, Qt::white, QColor(60, 80, 120)); });
    Save("row_10_check_deleted", 16, 16, [&](QPainter& p) {
        box(p, QColor(215, 215, 215), QColor(140, 140, 140));
        Cross(p, QPointF(8, 8), 3.2, QColor(150, 40, 40), 1.5);
    });
    Save("row_11_trusted", 16, 16, [&](QPainter& p) {
        QPainterPath shield;
        shield.moveTo(8, 1);
        // The outline runs clockwise from the top centre in four curves. The left half mirrors the
        // right about x 8 (10.5 against 5.5, 14 against 2), so a point moved on one side needs its
        // partner moved too.
        shield.cubicTo(QPointF(10.5, 2.5), QPointF(13, 2.8), QPointF(14, 3));
        shield.cubicTo(QPointF(14, 9), QPointF(12, 13), QPointF(8, 15));
        shield.cubicTo(QPointF(4, 13), QPointF(2, 9), QPointF(2, 3));
        shield.cubicTo(QPointF(3, 2.8), QPointF(5.5, 2.5), QPointF(8, 1));
        QLinearGradient g(0, 1, 0, 15);
        g.setColorAt(0, QColor(120, 210, 120));
        g.setColorAt(1, QColor(30, 130, 50));
        p.setPen(Pen(QColor(20, 90, 30), 0.9));
        p.setBrush(g);
        p.drawPath(shield);
        Tick(p, QPointF(5, 8), QPointF(7.3, 10.5), QPointF(11, 5.5), Qt::white, 1.7);
    });
    (void)paper;
    (void)edge;
}

// ---- Account-tree pictures, 16 x 16 (index in the name) ----

void TreePictures()
{
    auto plainMailbox = [](QPainter& p) {
        // The generic picture of unused places: a small folder.
        p.setPen(Pen(QColor(150, 120, 40), 0.9));
        p.setBrush(QColor(245, 215, 120));
        QPainterPath f;
        f.moveTo(1.5, 4);
        f.lineTo(6, 4);
        f.lineTo(7.5, 5.5);
        f.lineTo(14.5, 5.5);
        f.lineTo(14.5, 13.5);
        f.lineTo(1.5, 13.5);
        f.closeSubpath();
        p.drawPath(f);
    };
    // The number is padded to two digits, 5 giving "tree_05". Together with the pictures drawn
    // below, the names run from 00 to 14 without a gap; an index given a picture of its own has to
    // leave this list, or it is written twice.
    for (int i : {0, 5, 6, 8, 9, 10, 11, 12, 13})
        Save(QString("tree_%1").arg(i, 2, 10, QChar('0')), 16, 16, plainMailbox);
    Save("tree_01", 16, 16, [](QPainter& p) {
        // All mailboxes: a stack of envelopes.
        Envelope(p, QRectF(4, 1.5, 11, 8), QColor(230, 240, 255), QColor(70, 90, 140), 0.8);
        // Painted from back to front, each envelope 1.5 further left and 2.5 further down, so the
        // edges of those behind stay visible.
        Envelope(p, QRectF(2.5, 4, 11, 8), QColor(240, 246, 255), QColor(70, 90, 140), 0.8);
        Envelope(p, QRectF(1, 6.5, 11, 8), Qt::white, QColor(70, 90, 140), 0.8);
    });
    Save("tree_02", 16, 16, [](QPainter& p) {
        Envelope(p, QRectF(1, 3.5, 14, 10), QColor(205, 240, 200), QColor(40, 120, 50), 0.9);
    });
    Save("tree_03", 16, 16, [](QPainter& p) {
        Envelope(p, QRectF(1, 3.5, 14, 10), QColor(255, 238, 160), QColor(160, 120, 20), 0.9);
        p.setPen(Pen(QColor(150, 90, 0), 1.4));
        QFont f("DejaVu Sans");
        // A size in pixels follows the painter's scale and does not depend on the screen's
        // resolution, as a size in points would.
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(9, 6, 7, 10), Qt::AlignCenter, "?");
    });
    Save("tree_04", 16, 16, [](QPainter& p) {
        Envelope(p, QRectF(1, 3.5, 14, 10), QColor(250, 190, 170), QColor(160, 40, 30), 0.9);
    });
    Save("tree_07", 16, 16, [](QPainter& p) {
        // Killed mail: a waste bin.
        p.setPen(Pen(QColor(70, 70, 80), 0.9));
        p.setBrush(QColor(190, 195, 205));
        QPainterPath bin;
        bin.moveTo(3.5, 4.5);
        bin.lineTo(12.5, 4.5);
        bin.lineTo(11.5, 15);
        bin.lineTo(4.5, 15);
        bin.closeSubpath();
        p.drawPath(bin);
        // The lid is wider than the bin on both sides, 12 against 9, and is drawn over the bin's
        // upper edge.
        p.drawRoundedRect(QRectF(2, 2.5, 12, 2), 0.8, 0.8);
        p.drawLine(QPointF(6.5, 1.2), QPointF(9.5, 1.2));
        // The ribs lean with the tapering walls: x 6 ends at 6.2, 8 stays upright and 10 ends at
        // 9.8.
        for (double x : {6.0, 8.0, 10.0})
            p.drawLine(QPointF(x, 6.5), QPointF(x - (x - 8) * 0.1, 13.5));
    });
    Save("tree_14", 16, 16, [](QPainter& p) {
        // One account: a mailbox on its post.
        p.setPen(Pen(QColor(90, 60, 30), 1.4));
        // The post comes first so that the box, whose bottom is also at y 10, covers the post's
        // round upper end.
        p.drawLine(QPointF(7, 10), QPointF(7, 15.5));
        QPainterPath box;
        box.moveTo(2, 10);
        box.lineTo(2, 5.5);
        box.cubicTo(QPointF(2, 2.5), QPointF(5, 2), QPointF(7, 2));
        box.lineTo(11.5, 2);
        box.cubicTo(QPointF(13.5, 2), QPointF(14.5, 3.5), QPointF(14.5, 5.5));
        box.lineTo(14.5, 10);
        box.closeSubpath();
        p.setPen(Pen(QColor(30, 60, 120), 0.9));
        p.setBrush(QColor(70, 120, 200));
        p.drawPath(box);
        p.setPen(Pen(QColor(210, 40, 40), 1.2));
        // The raised flag: a pole up past the top of the box and a short stroke to the right.
        p.drawLine(QPointF(12, 6), QPointF(12, 1));
        p.drawLine(QPointF(12, 1), QPointF(14.5, 1.8));
    });
}

// ---- Program icon, banner and splash ----

void ProgramPictures()
{
    for (int size : {16, 32, 64}) {
        Save(QString("quillrane_%1").arg(size), size, size, [size](QPainter& p) {
            // All sizes share one drawing on a 64 unit grid. This scale comes on top of the one in
            // Save, so at size 16 the pen of 3 is 0.75 of a finished pixel wide.
            p.scale(size / 64.0, size / 64.0);
            QLinearGradient g(0, 14, 0, 56);
            g.setColorAt(0, QColor(255, 250, 230));
            g.setColorAt(1, QColor(240, 220, 170));
            p.setPen(Pen(QColor(110, 80, 40), 3));
            p.setBrush(g);
            p.drawRoundedRect(QRectF(3, 18, 52, 38), 4, 4);
            p.setBrush(Qt::NoBrush);
            QPainterPath flap;
            flap.moveTo(5, 20);
            flap.lineTo(29, 40);
            flap.lineTo(53, 20);
            p.drawPath(flap);
            // Drawn last, the quill lies across the envelope and rises above its top edge, from y
            // 18 up to y 2.
            Quill(p, QRectF(24, 2, 38, 44), QColor(60, 150, 90), QColor(60, 40, 20));
        });
    }
    Save("banner", 300, 55, [](QPainter& p) {
        QLinearGradient g(0, 0, 300, 0);
        // The green fades in from nothing at the left, is about half opaque at x 105 and solid at
        // the right edge, so the banner blends into the background it is shown on.
        g.setColorAt(0, QColor(160, 201, 105, 0));
        g.setColorAt(0.35, QColor(160, 201, 105, 140));
        g.setColorAt(1, QColor(110, 165, 70));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRect(QRectF(0, 0, 300, 55));
        Quill(p, QRectF(238, 4, 52, 46), QColor(250, 250, 240), QColor(70, 50, 20));
        QFont f("DejaVu Serif");
        f.setPixelSize(26);
        f.setItalic(true);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(40, 80, 30));
        // Both lines of text are set flush right against x 240, beside the quill, which begins at
        // x 238.
        p.drawText(QRectF(60, 6, 180, 34), Qt::AlignRight | Qt::AlignVCenter, "Quillrane");
        QFont s("DejaVu Sans");
        s.setPixelSize(10);
        p.setFont(s);
        p.setPen(QColor(250, 255, 245));
        p.drawText(QRectF(60, 36, 180, 14), Qt::AlignRight | Qt::AlignVCenter, "POP3 mail pre-checker");
    });
    Save("splash", 278, 128, [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 278, 128), Qt::white);
        // The gradient is laid over the full height though only the band from y 100 down is
        // painted, so the band starts about 78 percent of the way to the green.
        QLinearGradient band(0, 0, 0, 128);
        band.setColorAt(0, QColor(243, 216, 103));
        band.setColorAt(1, QColor(160, 201, 105));
        p.setPen(Qt::NoPen);
        p.setBrush(band);
        p.drawRect(QRectF(0, 100, 278, 28));
        p.setPen(Pen(QColor(160, 201, 105), 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its line, so the inset of 1 keeps the whole frame
        // inside the picture. It follows the band and stays visible over it.
        p.drawRect(QRectF(1, 1, 276, 126));
        Quill(p, QRectF(14, 14, 70, 80), QColor(60, 150, 90), QColor(60, 40, 20));
        QFont f("DejaVu Serif");
        f.setPixelSize(34);
        f.setItalic(true);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(40, 80, 30));
        p.drawText(QRectF(90, 24, 180, 44), Qt::AlignLeft | Qt::AlignVCenter, "Quillrane");
        QFont s("DejaVu Sans");
        s.setPixelSize(12);
        p.setFont(s);
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRectF(92, 66, 180, 20), Qt::AlignLeft | Qt::AlignVCenter, "checking your mailboxes...");
        p.setPen(QColor(60, 60, 30));
        p.drawText(QRectF(10, 104, 258, 20), Qt::AlignRight | Qt::AlignVCenter, "Tolvane");
    }, false);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before fonts and text can be used, so it comes before any
    // drawing.
    QApplication app(argc, argv);
    // The first argument names the output folder; without one the pictures go to the current
    // folder.
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Creates missing parent folders as well, and an existing folder is no error; Save itself
    // creates none.
    QDir().mkpath(g_out);
    Toolbar();
    RowPictures();
    TreePictures();
    ProgramPictures();
    return 0;
}
