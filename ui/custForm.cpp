#include "ui/custForm.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWindow>
#include <algorithm>

#include "platform/ByteText.h"
#include "ui/ButtonKeys.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"

namespace ui {

TCustForm::TCustForm(BorderStyle style, QWidget* parent)
    : QWidget(parent, Qt::Window), savedBorderStyle_(style), centreAtFirstShow_(style == BorderStyle::Dialog)
{
    move(100, 100);
    // The window system draws nothing around the form: caption, buttons and
    // frame are its own.
    setWindowFlag(Qt::FramelessWindowHint, true);
    if (style == BorderStyle::Dialog || style == BorderStyle::Single)
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    const QPoint client = ClientOrigin();
    setContentsMargins(client.x(), client.y(), caption::kFrameRight, caption::kFrameBottom);
    bitmaps_.BuildButtons();
    bitmaps_.Build(size(), CaptionHeight);
}

TCustForm::~TCustForm()
{
    if (trayAdded_)
        removetray();
}

bool TCustForm::HasCaptionButton(CaptionButton button) const
{
    if (button == CaptionButton::Close)
        return true;
    return savedBorderStyle_ == BorderStyle::Single || savedBorderStyle_ == BorderStyle::Sizeable
        || savedBorderStyle_ == BorderStyle::SizeableToolWindow;
}

// With a client width of 200 the left edges are 182 for close, 161 for maximise/restore and 140
// for minimise, leaving 3 pixels between neighbours; top comes to 3, as (19 - 18) / 2 is 0 in
// whole numbers.
QRect TCustForm::CaptionButtonRect(CaptionButton button, int clientWidth)
{
    const int top = (CaptionHeight - ButtonHeight) / 2 + 3;
    int left = clientWidth - ButtonWidth;
    if (button == CaptionButton::MaxRestore)
        left = clientWidth - 2 * ButtonWidth - 3;
    else if (button == CaptionButton::Minimise)
        left = clientWidth - 3 * ButtonWidth - 6;
    return QRect(left, top, ButtonWidth, ButtonHeight);
}

bool TCustForm::HitCaptionButton(int x, int y, CaptionButton& hit) const
{
    const int r = ClientWidth();
    const int h = CaptionHeight > 30 ? 20 : CaptionHeight;
    if (y < 0 || y > h)
        return false;
    const int b = ButtonWidth;
    if (x >= r - b && x <= r) {
        hit = CaptionButton::Close;
        return true;
    }
    if (!HasCaptionButton(CaptionButton::MaxRestore))
        return false;
    if (x >= r - 2 * b - 3 && x <= r - b - 3) {
        hit = CaptionButton::MaxRestore;
        return true;
    }
    if (x >= r - 3 * b - 6 && x <= r - 2 * b - 3) {
        hit = CaptionButton::Minimise;
        return true;
    }
    return false;
}

void TCustForm::PressCaptionButton(CaptionButton button)
{
    switch (button) {
    case CaptionButton::Close:
        close();
        break;
    case CaptionButton::MaxRestore:
        if (maximized_)
            Restore();
        else
            Maximise();
        BuildCaptionBitmaps();
        PaintCaption();
        break;
    case CaptionButton::Minimise:
        showMinimized();
        break;
    }
}

QRect TCustForm::ScreenArea() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void TCustForm::Maximise()
{
    if (!isMaximized())
        normalGeometry_ = geometry();
    maximized_ = true;
    showMaximized();
    QTimer::singleShot(kMaximiseWaitMs, this, &TCustForm::CheckPlatformMaximised);
}

void TCustForm::CheckPlatformMaximised()
{
    // A window system that acted has moved or resized the window, to the
    // screen or wherever it maximises to; the form then leaves it alone.
    if (!maximized_ || maximisedByForm_ || !isVisible() || geometry() != normalGeometry_)
        return;
    const QRect area = ScreenArea();
    if (area.isEmpty() || area == normalGeometry_)
        return;
    // The window system took the request and did nothing (no window
    // manager): Qt would go on believing the window maximised, and the
    // frame would no longer resize it.
    maximisedByForm_ = true;
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setGeometry(area);
    BuildCaptionBitmaps();
}

void TCustForm::Restore()
{
    maximized_ = false;
    if (maximisedByForm_) {
        maximisedByForm_ = false;
        setGeometry(normalGeometry_);
    } else {
        showNormal();
    }
}

void TCustForm::CaptionDoubleClick(int x, int y)
{
    if (!HasCaptionButton(CaptionButton::MaxRestore) || y > CaptionHeight
        || x >= ClientWidth() - 3 * ButtonWidth - 8)
        return;
    PressCaptionButton(CaptionButton::MaxRestore);
    update();
}

void TCustForm::BuildCaptionBitmaps()
{
    bitmaps_.Build(size(), CaptionHeight);
    update();
}

void TCustForm::PaintBackground()
{
    if (bitmaps_.background.isNull())
        return;
    QPainter p(&bitmaps_.background);
    const QPoint origin = ClientOrigin();
    for (QObject* child : children()) {
        auto* label = qobject_cast<QLabel*>(child);
        if (!label)
            continue;
        const QRect bounds = label->geometry().translated(-origin);
        const QPixmap picture = label->pixmap();
        if (!picture.isNull()) {
            p.drawPixmap(bounds, picture);
            continue;
        }
        p.setFont(label->font());
        const QFontMetrics metrics(label->font());
        if (label->autoFillBackground())
            p.fillRect(bounds, label->palette().color(label->backgroundRole()));
        p.setPen(label->palette().color(label->foregroundRole()));
        const QString text = label->text();
        const int clientWidth = label->contentsRect().width();
        if (label->wordWrap() && metrics.horizontalAdvance(text) > clientWidth)
            caption::DrawWrappedText(bounds.left(), bounds.top(), clientWidth, p, ToGbk(text));
        else
            p.drawText(bounds.left(), bounds.top() + metrics.ascent(), text);
    }
}

void TCustForm::setVisible(bool visible)
{
    if (visible && !clientSized_) {
        // The window set-up: the size given so far is the client area's.
        clientSized_ = true;
        maximized_ = false;
        if (testAttribute(Qt::WA_Resized)) {
            const QSize frame = FrameSize();
            if (minimumSize() == maximumSize())
                setFixedSize(size() + frame);
            else
                resize(size() + frame);
        }
        if (centreAtFirstShow_)
            CentreAtFirstShow();
    }
    QWidget::setVisible(visible);
}

void TCustForm::CentreAtFirstShow()
{
    // Only now is the size the outer one, frame included.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect over;
    if (owner && owner->isVisible() && !owner->isMinimized())
        over = owner->frameGeometry();
    else
        over = ScreenArea();
    if (over.isEmpty())
        return;
    const QPoint centre = over.topLeft() + QPoint(over.width() / 2, over.height() / 2);
    move(centre - QPoint(width() / 2, height() / 2));
}

void TCustForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBackground();
    const QPoint origin = ClientOrigin();
    const int clientHeight = height() - origin.y() - caption::kFrameBottom;
    p.drawImage(origin, bitmaps_.background, QRect(0, 0, ClientWidth(), clientHeight));

    caption::CaptionLook look;
    look.window = size();
    look.cy = CaptionHeight;
    const int cw = ClientWidth();
    look.closeLeft = CaptionButtonRect(CaptionButton::Close, cw).left();
    look.maxLeft = CaptionButtonRect(CaptionButton::MaxRestore, cw).left();
    look.minLeft = CaptionButtonRect(CaptionButton::Minimise, cw).left();
    look.buttonTop = CaptionButtonRect(CaptionButton::Close, cw).top();
    look.withMaxMin = HasCaptionButton(CaptionButton::MaxRestore);
    look.text = windowTitle();
    look.active = ncActive_ == 1;
    caption::PaintCaption(p, bitmaps_, look);
}

void TCustForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    BuildCaptionBitmaps();
}

void TCustForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    update();
}

void TCustForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        ncActive_ = isActiveWindow() ? 1 : 0;
        update();
    } else if (event->type() == QEvent::WindowTitleChange) {
        update();
    } else if (event->type() == QEvent::WindowStateChange && !maximisedByForm_) {
        // Maximised or restored by the window system (or by showNormal and
        // the like): the flag follows, so the button does what the window
        // shows. A minimised window keeps the state it comes back to.
        if (!(windowState() & Qt::WindowMinimized))
            maximized_ = windowState().testFlag(Qt::WindowMaximized);
    } else if (event->type() == QEvent::WindowStateChange && windowState().testFlag(Qt::WindowMaximized)) {
        // The window system maximised after all, only later than asked.
        maximisedByForm_ = false;
        maximized_ = true;
    }
    QWidget::changeEvent(event);
}

bool TCustForm::IsSizeable() const
{
    return savedBorderStyle_ == BorderStyle::Sizeable || savedBorderStyle_ == BorderStyle::SizeableToolWindow;
}

Qt::Edges TCustForm::EdgesAt(QPoint pos) const
{
    Qt::Edges edges;
    if (!IsSizeable() || isMaximized() || maximized_)
        return edges;
    if (pos.x() < caption::kFrameLeft)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - caption::kFrameRight)
        edges |= Qt::RightEdge;
    if (pos.y() < 2)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - caption::kFrameBottom)
        edges |= Qt::BottomEdge;
    return edges;
}

void TCustForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    CaptionButton hit{};
    if (HitCaptionButton(pos.x(), pos.y(), hit)) {
        // Closing may delete the form: nothing of it is touched afterwards.
        PressCaptionButton(hit);
        return;
    }
    pressGlobal_ = event->globalPosition().toPoint();
    pressGeometry_ = geometry();
    if (const Qt::Edges edges = EdgesAt(pos)) {
        drag_ = Drag::Resizing;
        dragEdges_ = edges;
        if (windowHandle() && windowHandle()->startSystemResize(edges))
            drag_ = Drag::None;
        return;
    }
    if (pos.y() < ClientOrigin().y()) {
        // The move starts once the mouse moves, so a double click stays one.
        // A maximised window stays put, as under the system's move tracking.
        if (!maximisedByForm_ && !isMaximized())
            drag_ = Drag::Caption;
        return;
    }
    QWidget::mousePressEvent(event);
}

void TCustForm::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    const QPoint delta = global - pressGlobal_;
    if (drag_ == Drag::Caption && delta.manhattanLength() >= QApplication::startDragDistance())
        drag_ = Drag::Moving;
    if (drag_ == Drag::Moving) {
        // The form moves itself, by the whole way from the press, as the
        // system's move tracking does. Handed to the window manager only
        // once the pointer has gone some way, the move would start from
        // there and leave the window that far behind the pointer.
        move(pressGeometry_.topLeft() + delta);
        return;
    }
    if (drag_ == Drag::Resizing) {
        QRect g = pressGeometry_;
        const QSize min = minimumSize(), max = maximumSize();
        if (dragEdges_ & Qt::LeftEdge)
            g.setLeft(std::clamp(g.left() + delta.x(), g.right() + 1 - max.width(), g.right() + 1 - min.width()));
        if (dragEdges_ & Qt::RightEdge)
            g.setRight(std::clamp(g.right() + delta.x(), g.left() - 1 + min.width(), g.left() - 1 + max.width()));
        if (dragEdges_ & Qt::TopEdge)
            g.setTop(std::clamp(g.top() + delta.y(), g.bottom() + 1 - max.height(), g.bottom() + 1 - min.height()));
        if (dragEdges_ & Qt::BottomEdge)
            g.setBottom(std::clamp(g.bottom() + delta.y(), g.top() - 1 + min.height(), g.top() - 1 + max.height()));
        setGeometry(g);
        return;
    }
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void TCustForm::mouseReleaseEvent(QMouseEvent* event)
{
    drag_ = Drag::None;
    QWidget::mouseReleaseEvent(event);
}

void TCustForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && pos.y() < ClientOrigin().y()) {
        CaptionDoubleClick(pos.x(), pos.y());
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TCustForm::keyPressEvent(QKeyEvent* event)
{
    // Reached when the focused control did not use the key itself.
    if (PressFocusedButton(*this, *event))
        return;
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
        && savedBorderStyle_ == BorderStyle::Dialog) {
        if (EscapeMayClose())
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TCustForm::event(QEvent* event)
{
    // The form's own labels are drawn by the form into its background.
    if (event->type() == QEvent::ChildPolished) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (qobject_cast<QLabel*>(child))
            child->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool TCustForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched->parent() == this && qobject_cast<QLabel*>(watched))
        return true;
    return QWidget::eventFilter(watched, event);
}

std::string TCustForm::CutTip(const std::string& tipGbk)
{
    if (tipGbk.size() <= 63)
        return tipGbk;
    // Walk whole characters so the cut never halves one.
    std::size_t end = 0;
    // A two-byte character that would end at byte 64 is left out whole: after 62 single bytes it
    // gives 62 + 2 = 64, so the tip stops at 62. A lead byte at the very end counts as one byte.
    while (end < tipGbk.size()) {
        const std::size_t len = plat::IsGbkLeadByte(tipGbk[end]) && end + 1 < tipGbk.size() ? 2 : 1;
        if (end + len > 63)
            break;
        end += len;
    }
    return tipGbk.substr(0, end);
}

bool TCustForm::Addtray(const std::string& tipGbk)
{
    if (!Services().TrayAvailable())
        return false;
    // A second call reuses the icon and only sets the tip and shows it again, so the activated
    // signal is connected once per icon.
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>(windowIcon().isNull() ? qApp->windowIcon() : windowIcon());
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { HandleTrayCallback(static_cast<int>(reason)); });
    }
    tray_->setToolTip(FromGbk(CutTip(tipGbk)));
    tray_->show();
    trayAdded_ = true;
    return true;
}

void TCustForm::modifyTray(const std::string& tipGbk)
{
    if (trayModifying_ || !tray_)
        return;
    trayModifying_ = true;
    tray_->setToolTip(FromGbk(CutTip(tipGbk)));
    trayModifying_ = false;
}

// Does nothing before Addtray has made an icon. A null icon keeps the present picture and still
// changes the tip; the flag turns away a call that arrives while one is under way.
void TCustForm::modifyTray(const std::string& tipGbk, const QIcon& icon)
{
    if (trayModifying_ || !tray_)
        return;
    trayModifying_ = true;
    if (!icon.isNull())
        tray_->setIcon(icon);
    tray_->setToolTip(FromGbk(CutTip(tipGbk)));
    trayModifying_ = false;
}

bool TCustForm::removetray()
{
    if (!tray_)
        return false;
    // The icon may be removed from within its own click handler (Exit from
    // its menu), and hiding or deleting it there frees the widget the click
    // is still being delivered to. It goes, and leaves the notification
    // area, once control is back in the event loop.
    QSystemTrayIcon* icon = tray_.release();
    icon->disconnect(this);
    icon->deleteLater();
    trayAdded_ = false;
    return true;
}

void TCustForm::HandleTrayCallback(int reason)
{
    // A further activation that arrives while the form is still being restored is dropped.
    if (trayNotifying_)
        return;
    trayNotifying_ = true;
    if (reason == QSystemTrayIcon::Trigger)
        RestoreCustForm();
    trayNotifying_ = false;
}

void TCustForm::ShowInItsState()
{
    setVisible(true);
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TCustForm::RestoreCustForm() { ShowInItsState(); }

} // namespace ui
