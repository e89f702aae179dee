#pragma once
// TEncartaSplitter: a thin coloured bar that sits against one side of a
// sibling and resizes it by dragging. While dragging, an inverted line shows
// where the edge will go; Escape in the focused control cancels the drag.
//
// Alignment: Qt widgets have no side they stick to, so each widget of the
// parent that takes part (the splitter itself, its neighbour and the other
// panels along the same direction) carries it as the "align" property,
// set with SetControlAlign. The neighbour is the sibling just outside the
// splitter's aligned side. In a parent with a layout the neighbour's new
// size is fixed (setFixedWidth/Height), so the layout keeps it as the
// aligned panel keeps its size; without a layout its geometry is set. The
// probe point lies one pixel outside the splitter, so in a layout the
// splitter and its neighbour must stand with no spacing between them.
//
// Main thread only.
#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace ui {

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

void SetControlAlign(QWidget* widget, TAlign align);
TAlign ControlAlign(const QWidget* widget);

class TEncartaSplitter : public QWidget {
    Q_OBJECT
public:
    explicit TEncartaSplitter(QWidget* parent = nullptr);
    ~TEncartaSplitter() override;

    TAlign Align() const { return ControlAlign(this); }
    void SetAlign(TAlign align) { SetControlAlign(this, align); }
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);
    QColor FocusedColor() const { return focusedColor_; }
    void SetFocusedColor(const QColor& c);
    QColor BorderColor() const { return borderColor_; }
    void SetBorderColor(const QColor& c);
    int MinSize() const { return minSize_; }
    void SetMinSize(int size) { minSize_ = size; }
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool on) { parentColor_ = on; }

    // The control a press would resize, or none.
    QWidget* FindNeighbour() const;
    bool Dragging() const { return neighbour_ != nullptr; }
    bool MouseOutside() const { return mouseOutside_; }
    // Where the drag line stands, in the parent's coordinates, while shown.
    QRect DragLineRect() const;
    int PendingSize() const { return pendingSize_; }

signals:
    // At the end of every drag: released, or cancelled with Escape.
    void OnMoved(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Horizontal() const;  // left or right: the split moves along x
    void ComputeSplit(int x, int y);
    void InvertDragLine();
    void StopDrag();

    QColor color_{239, 233, 224};
    QColor focusedColor_{255, 210, 83};
    QColor borderColor_{102, 94, 85};
    int minSize_ = 30;
    bool parentColor_ = true;
    bool mouseOutside_ = true;

    QPointer<QWidget> neighbour_;
    QPoint pressPoint_;
    int dragOffset_ = 0;
    int pendingSize_ = 0;
    int sizeLimit_ = 0;
    QLabel* dragLine_ = nullptr;   // the inverted strip, a child of the parent
    bool lineShown_ = false;
    QPointer<QWidget> keyControl_;
};

} // namespace ui
