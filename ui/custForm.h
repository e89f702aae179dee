#pragma once
// The program's own form base: the main window, the message window and the
// message box derive from it. It keeps the border style the form was made
// with (which decides the caption buttons that exist), the base's own
// maximised flag, the geometry of the three 18 x 18 caption buttons, and
// helpers for one notification-area icon.
//
// The form is a frameless window that paints its own caption, buttons and
// frame around its client area (CaptionFrame.h has the picture); the
// geometry below is what the painting and the button presses share. A size
// the form gives itself before it is first shown is its client size, as a
// form resource gives it: at the first show the window grows by the frame.
// Layouts keep to the client area by themselves; a child placed by hand goes
// at ClientOrigin() plus its place in the client area. A dialog-style form
// (and any form that asks for it) is centred at its first show, with its
// frame, over its owner (over the screen when it has none, or the owner is
// not shown), before the window system has the window.
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/CaptionFrame.h"

class QSystemTrayIcon;

namespace ui {

class TCustForm : public QWidget {
    Q_OBJECT
public:
    enum class BorderStyle { None, Single, Sizeable, Dialog, ToolWindow, SizeableToolWindow };
    enum class CaptionButton { Close, MaxRestore, Minimise };

    static constexpr int ButtonWidth = 18;
    static constexpr int ButtonHeight = 18;
    // The caption's height (the system's caption metric).
    static constexpr int CaptionHeight = 19;

    explicit TCustForm(BorderStyle style, QWidget* parent = nullptr);
    ~TCustForm() override;

    BorderStyle SavedBorderStyle() const { return savedBorderStyle_; }
    // The base's own maximised flag: set by the maximise/restore button and
    // the caption double click, and kept in step with the window's state
    // when the window system maximises or restores it, so the next press
    // does what the window shows.
    bool Maximized() const { return maximized_; }
    // Where the window system does not maximise (no window manager), the
    // form covers the screen's free area itself; this long after asking it
    // looks whether the window system did.
    static constexpr int kMaximiseWaitMs = 300;

    // What the caption and frame add to the client area's size.
    static QSize FrameSize()
    {
        return {caption::kFrameLeft + caption::kFrameRight, caption::FrameTop(CaptionHeight) + caption::kFrameBottom};
    }
    // The client area's size, its width and its top-left corner in the
    // window.
    QSize ClientSize() const { return size() - FrameSize(); }
    int ClientWidth() const { return width() - caption::kFrameLeft - caption::kFrameRight; }
    static QPoint ClientOrigin() { return {caption::kFrameLeft, caption::FrameTop(CaptionHeight)}; }
    // The activation flag of the caption: 1 while the window is active.
    int NcActive() const { return ncActive_; }
    const caption::CaptionBitmaps& CaptionPictures() const { return bitmaps_; }

    // Whether the form has this caption button (close always; the other two
    // on single, sizeable and sizeable tool windows).
    bool HasCaptionButton(CaptionButton button) const;
    // The button's rectangle in coordinates of the whole window, for a
    // client width cw.
    static QRect CaptionButtonRect(CaptionButton button, int clientWidth);
    // What a press at (x, y), window coordinates, does: the button hit, in
    // the order close, maximise/restore, minimise; false when none. The
    // buttons stand by the client width.
    bool HitCaptionButton(int x, int y, CaptionButton& hit) const;
    // A press on a caption button, as the form reacts to it.
    void PressCaptionButton(CaptionButton button);
    // A double click on the caption at window x: maximise/restore toggle
    // when it lies left of the buttons on a form that can be maximised.
    void CaptionDoubleClick(int x, int y);

    // One icon in the notification area. Addtray returns false when the
    // desktop has none; the tip is cut to 63 bytes at a character boundary.
    bool Addtray(const std::string& tipGbk);
    void modifyTray(const std::string& tipGbk);
    // The same with another picture; a refused change leaves the icon as it
    // was.
    void modifyTray(const std::string& tipGbk, const QIcon& icon);
    bool removetray();
    bool TrayAdded() const { return trayAdded_; }

    // Brings the form back from the notification area.
    virtual void RestoreCustForm();

    // The first show is the window set-up (see above).
    void setVisible(bool visible) override;
    // Keeps the form's own labels from painting themselves.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // A tip as the notification area keeps it: at most 63 bytes, never half
    // a double-byte character.
    static std::string CutTip(const std::string& tipGbk);

protected:
    // Centres the form at its first show as a dialog-style form is.
    void SetCentredAtFirstShow(bool centred) { centreAtFirstShow_ = centred; }
    // A click on the notification-area icon: left restores the form.
    virtual void HandleTrayCallback(int reason);
    // Shows the form again, activated, in the state it had: a maximised
    // form stays maximised, a minimised one comes back as it was before.
    void ShowInItsState();
    QSystemTrayIcon* TrayIcon() const { return tray_.get(); }
    // The caption, frame and background bitmaps for the current size; the
    // caption, its buttons and the frame are painted anew.
    virtual void BuildCaptionBitmaps();
    virtual void PaintCaption() { update(); }
    // Draws the form's own labels and images (direct children) into the
    // background bitmap.
    void PaintBackground();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Enter presses the focused button; Escape closes a dialog-style form
    // when EscapeMayClose agrees.
    void keyPressEvent(QKeyEvent* event) override;
    // Whether Escape may close the form now; a form holding work of the
    // user's asks first.
    virtual bool EscapeMayClose() { return true; }
    bool event(QEvent* event) override;

private:
    // The frame edges under a point of a sizeable window.
    Qt::Edges EdgesAt(QPoint pos) const;
    bool IsSizeable() const;
    void Maximise();
    void Restore();
    // After a maximise: covers the screen's free area where the window
    // system did not maximise.
    void CheckPlatformMaximised();
    QRect ScreenArea() const;
    void CentreAtFirstShow();

    BorderStyle savedBorderStyle_;
    bool maximized_ = false;
    // Maximised by the form itself, and the place it had before.
    bool maximisedByForm_ = false;
    QRect normalGeometry_;
    bool trayAdded_ = false;
    bool trayModifying_ = false;
    bool trayNotifying_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;

    caption::CaptionBitmaps bitmaps_;
    int ncActive_ = 0;
    bool clientSized_ = false;
    bool centreAtFirstShow_;
    // A press on the caption or the frame, followed until its release.
    enum class Drag { None, Caption, Moving, Resizing };
    Drag drag_ = Drag::None;
    Qt::Edges dragEdges_;
    QPoint pressGlobal_;
    QRect pressGeometry_;
};

} // namespace ui
