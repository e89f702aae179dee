/*
 * Paints a one-line caption three times at one-pixel steps to make it look raised. The colour
 * setters store their value and ask for a repaint; paintEvent then does all the drawing from the
 * stored state and the palette.
 */
#include "ui/THttpLabel.h"

#include <QPainter>

namespace ui {

TR3DLabel::TR3DLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

TR3DLabel::TR3DLabel(const QString& caption, QWidget* parent) : TR3DLabel(parent)
{
    setText(caption);
}

void TR3DLabel::SetColorFront(const QColor& c)
{
    colorFront_ = c;
    update();
}

void TR3DLabel::SetColorBackGround(const QColor& c)
{
    colorBackGround_ = c;
    update();
}

void TR3DLabel::SetTransparent(bool on)
{
    transparent_ = on;
    update();
}

QColor TR3DLabel::Color() const
{
    return palette().color(backgroundRole());
}

// The colour lives in the widget's palette and has no field of its own, so Color() also reflects
// palette changes made elsewhere.
void TR3DLabel::SetColor(const QColor& c)
{
    QPalette pal = palette();
    pal.setColor(backgroundRole(), c);
    setPalette(pal);
    update();
}

void TR3DLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter p(this);
    if (!transparent_)
        p.fillRect(rect(), Color());
    p.setFont(font());
    // One line, whatever the label's wrapping: the layers must lie exactly
    // over one another.
    QString caption = text();
    caption.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int x0 = 0;
    // drawText takes the baseline as y, so the font's ascent puts the top of the first layer at
    // the label's upper edge.
    const int y0 = QFontMetrics(font()).ascent();
    p.setPen(colorFront_);
    p.drawText(x0, y0, caption);
    p.setPen(colorBackGround_);
    p.drawText(x0 + 2, y0 + 2, caption);
    // Drawn last, so the text in the font's colour covers the other two layers where they overlap.
    p.setPen(palette().color(foregroundRole()));
    p.drawText(x0 + 1, y0 + 1, caption);
}

} // namespace ui
