#pragma once
// The program's own form base: the main window, the message window and the
// message box derive from it. It keeps the border style the form was made
// with (which decides the caption buttons that exist), the base's own
// maximised flag, the geometry of the three 18 x 18 caption buttons, and
// helpers for one notification-area icon.
//
// The caption, its buttons and the frame are painted by the form itself;
// until that painting is in place the window system's frame is used, and the
// geometry below is what the painting and the button presses share.
#include <QIcon>
#include <QRect>
#include <QWidget>
#include <memory>
#include <string>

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
    // The base's own flag: toggled by the maximise/restore button and the
    // caption double click only, not kept in step with the window state.
    bool Maximized() const { return maximized_; }

    // Whether the form has this caption button (close always; the other two
    // on single, sizeable and sizeable tool windows).
    bool HasCaptionButton(CaptionButton button) const;
    // The button's rectangle in coordinates of the whole window, for a
    // client width cw.
    static QRect CaptionButtonRect(CaptionButton button, int clientWidth);
    // What a press at (x, y), window coordinates, does: the button hit, in
    // the order close, maximise/restore, minimise; false when none.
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

    // A tip as the notification area keeps it: at most 63 bytes, never half
    // a double-byte character.
    static std::string CutTip(const std::string& tipGbk);

protected:
    // A click on the notification-area icon: left restores the form.
    virtual void HandleTrayCallback(int reason);
    QSystemTrayIcon* TrayIcon() const { return tray_.get(); }
    // The caption's text layers, the buttons and the frame are painted by
    // the form's painting; these are called whenever they must be drawn anew.
    virtual void BuildCaptionBitmaps() {}
    virtual void PaintCaption() { update(); }

private:
    BorderStyle savedBorderStyle_;
    bool maximized_ = false;
    bool trayAdded_ = false;
    bool trayModifying_ = false;
    bool trayNotifying_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

} // namespace ui
