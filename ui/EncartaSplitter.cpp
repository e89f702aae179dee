/*
 * Draws a coloured bar and resizes the sibling beside it by a mouse drag. The press finds that
 * sibling, works out the largest size it may take and shows an inverted line; a move shifts only
 * the line; the release writes the size, and StopDrag then ends the drag and emits the signal.
 * Escape reaches StopDrag through an event filter on the focused control, so no size is written.
 * The neighbour pointer doubles as the drag state: while it is null, moves and releases go to the
 * base class.
 */
#include "ui/EncartaSplitter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

namespace ui {

namespace {
const char* const kAlignProperty = "align";
}

void SetControlAlign(QWidget* widget, TAlign align)
{
    widget->setProperty(kAlignProperty, static_cast<int>(align));
}

TAlign ControlAlign(const QWidget* widget)
{
    QVariant v = widget->property(kAlignProperty);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : TAlign::alNone;
}

TEncartaSplitter::TEncartaSplitter(QWidget* parent) : QWidget(parent)
{
    SetAlign(TAlign::alLeft);
    resize(5, height());
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
}

TEncartaSplitter::~TEncartaSplitter()
{
    if (keyControl_)
        keyControl_->removeEventFilter(this);
    // The strip is a child of the parent, not of the splitter, so it would stay behind if it were
    // not deleted here.
    delete dragLine_;
}

void TEncartaSplitter::SetColor(const QColor& c)
{
    color_ = c;
    update();
}

void TEncartaSplitter::SetFocusedColor(const QColor& c)
{
    focusedColor_ = c;
    update();
}

void TEncartaSplitter::SetBorderColor(const QColor& c)
{
    borderColor_ = c;
    update();
}

bool TEncartaSplitter::Horizontal() const
{
    return Align() == TAlign::alLeft || Align() == TAlign::alRight;
}

// Tests one point just outside the aligned edge against the siblings' geometries. For a bar at x
// 100 and 5 wide the point is at x 99 when aligned left and at x 105 when aligned right. Where
// siblings overlap, the first in child order wins.
QWidget* TEncartaSplitter::FindNeighbour() const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    QRect r = geometry();
    QPoint probe;
    switch (Align()) {
    case TAlign::alLeft: probe = QPoint(r.left() - 1, r.top()); break;
    case TAlign::alRight: probe = QPoint(r.left() + r.width(), r.top()); break;
    case TAlign::alTop: probe = QPoint(r.left(), r.top() - 1); break;
    case TAlign::alBottom: probe = QPoint(r.left(), r.top() + r.height()); break;
    default: return nullptr;
    }
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == this || w == dragLine_ || w->isWindow())
            continue;
        // QRect::contains takes the left and top edges in, the right and
        // bottom ones out, as the probe needs.
        if (w->geometry().contains(probe))
            return w;
    }
    return nullptr;
}

void TEncartaSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    neighbour_ = FindNeighbour();
    pressPoint_ = event->position().toPoint();
    if (!neighbour_)
        return;
    QWidget* parent = parentWidget();
    bool horizontal = Horizontal();
    int total = horizontal ? parent->contentsRect().width() : parent->contentsRect().height();
    int aligned = 0;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        TAlign a = ControlAlign(w);
        if (horizontal && (a == TAlign::alLeft || a == TAlign::alRight))
            aligned += w->width();
        else if (!horizontal && (a == TAlign::alTop || a == TAlign::alBottom))
            aligned += w->height();
    }
    // The neighbour's own size is part of aligned and is added back, so the neighbour must carry
    // an alignment in the same direction. Parent 500 wide, left panel 100, bar 5, right panel 95,
    // minimum 30: the limit is 500 - 30 - 200 + 100 = 370, which leaves 30 for the rest.
    sizeLimit_ = total - minSize_ - aligned + (horizontal ? neighbour_->width() : neighbour_->height());
    ComputeSplit(pressPoint_.x(), pressPoint_.y());
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window()) {
        keyControl_ = focus;
        focus->installEventFilter(this);
    }
    InvertDragLine();
}

void TEncartaSplitter::ComputeSplit(int x, int y)
{
    if (!neighbour_)
        return;
    // The bar itself stays put during the drag, so points in its own coordinates stay comparable
    // with the press point.
    dragOffset_ = Horizontal() ? x - pressPoint_.x() : y - pressPoint_.y();
    int s = 0;
    switch (Align()) {
    case TAlign::alLeft: s = neighbour_->width() + dragOffset_; break;
    case TAlign::alRight: s = neighbour_->width() - dragOffset_; break;
    case TAlign::alTop: s = neighbour_->height() + dragOffset_; break;
    default: s = neighbour_->height() - dragOffset_; break;
    }
    if (s < minSize_)
        pendingSize_ = minSize_;
    else if (s > sizeLimit_)
        pendingSize_ = sizeLimit_;
    else
        pendingSize_ = s;
    // After clamping, the line is pulled back to where the edge will really land. Aligned left,
    // width 100, minimum 30, mouse moved by -90: s is 10, the size becomes 30 and the offset -90 +
    // 20 = -70. Aligned right or bottom, the size grows against the axis, so the sign turns.
    if (pendingSize_ != s) {
        if (Align() == TAlign::alRight || Align() == TAlign::alBottom)
            dragOffset_ += s - pendingSize_;
        else
            dragOffset_ += pendingSize_ - s;
    }
}

QRect TEncartaSplitter::DragLineRect() const
{
    QRect r = geometry();
    return Horizontal() ? r.translated(dragOffset_, 0) : r.translated(0, dragOffset_);
}

void TEncartaSplitter::InvertDragLine()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Each call toggles the line, so a move calls this twice: once to hide it, once to show it at
    // the new offset.
    lineShown_ = !lineShown_;
    if (!lineShown_) {
        if (dragLine_)
            dragLine_->hide();
        return;
    }
    // Qt cannot draw on the screen with exclusive-or, so the strip shows the
    // parent's own pixels there, inverted; hiding it restores the screen.
    if (!dragLine_) {
        dragLine_ = new QLabel(parent);
        dragLine_->setObjectName("EncartaDragLine");
        dragLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QRect line = DragLineRect();
    // Hidden before the grab, which draws the parent with its visible children and would take in
    // the old strip.
    dragLine_->hide();
    QImage pixels = parent->grab(line).toImage();
    pixels.invertPixels();
    dragLine_->setPixmap(QPixmap::fromImage(pixels));
    dragLine_->setGeometry(line);
    dragLine_->raise();
    dragLine_->show();
}

void TEncartaSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!neighbour_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    QPoint p = event->position().toPoint();
    InvertDragLine();
    ComputeSplit(p.x(), p.y());
    InvertDragLine();
}

void TEncartaSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (!neighbour_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Toggled off here, so StopDrag finds lineShown_ false and does not bring the line back.
    InvertDragLine();
    QWidget* n = neighbour_;
    bool laidOut = parentWidget() && parentWidget()->layout();
    if (laidOut) {
        if (Horizontal())
            n->setFixedWidth(pendingSize_);
        else
            n->setFixedHeight(pendingSize_);
    } else {
        QRect g = n->geometry();
        switch (Align()) {
        case TAlign::alLeft: g.setWidth(pendingSize_); break;
        case TAlign::alTop: g.setHeight(pendingSize_); break;
        // Moving the left edge keeps the right one in place: left 200, width 100 and new size 60
        // give left 240.
        case TAlign::alRight: g.setLeft(g.left() + g.width() - pendingSize_); break;
        default: g.setTop(g.top() + g.height() - pendingSize_); break;
        }
        n->setGeometry(g);
    }
    StopDrag();
}

void TEncartaSplitter::StopDrag()
{
    if (neighbour_) {
        if (lineShown_)
            InvertDragLine();
        // With this null, the button release that follows an Escape neither resizes anything nor
        // emits a second signal.
        neighbour_ = nullptr;
        if (keyControl_)
            keyControl_->removeEventFilter(this);
        keyControl_ = nullptr;
    }
    emit OnMoved(this);
}

bool TEncartaSplitter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == keyControl_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        StopDrag();
        // Swallowed, so the focused control does not act on the Escape as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TEncartaSplitter::enterEvent(QEnterEvent* event)
{
    if (mouseOutside_) {
        mouseOutside_ = false;
        update();
    }
    QWidget::enterEvent(event);
}

void TEncartaSplitter::leaveEvent(QEvent* event)
{
    if (!mouseOutside_) {
        mouseOutside_ = true;
        update();
    }
    QWidget::leaveEvent(event);
}

void TEncartaSplitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), mouseOutside_ ? color_ : focusedColor_);
    p.setPen(borderColor_);
    // A one-pixel pen draws the right and bottom edges one pixel past the rectangle, so it is
    // shrunk to stay inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace ui
