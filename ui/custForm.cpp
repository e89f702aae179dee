/*
 * Supplies the shared behaviour of the program's own windows: where the caption buttons lie and
 * what they do, and one notification-area icon. A press is turned into a button by
 * HitCaptionButton and carried out by PressCaptionButton, which a double click on the caption also
 * uses. The icon is created by Addtray, altered by modifyTray and dropped by removetray; a click
 * on it passes through HandleTrayCallback to RestoreCustForm. Tips come in as GBK bytes and are
 * cut before they are converted.
 */
#include "ui/custForm.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include "platform/ByteText.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"

namespace ui {

TCustForm::TCustForm(BorderStyle style, QWidget* parent)
    : QWidget(parent, Qt::Window), savedBorderStyle_(style)
{
    move(100, 100);
    if (style == BorderStyle::Dialog || style == BorderStyle::Single)
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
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

// hit is written only when true is returned. Both ends of a range count, so in a window 200 wide x
// = 161 fits maximise/restore and minimise alike, and the earlier test gives it to
// maximise/restore.
bool TCustForm::HitCaptionButton(int x, int y, CaptionButton& hit) const
{
    const int r = width();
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
        // Nothing touches the form after close(), which may delete it if it is set to be deleted
        // on closing.
        close();
        break;
    case CaptionButton::MaxRestore:
        maximized_ = !maximized_;
        if (maximized_)
            showMaximized();
        else
            showNormal();
        BuildCaptionBitmaps();
        PaintCaption();
        break;
    case CaptionButton::Minimise:
        showMinimized();
        break;
    }
}

void TCustForm::CaptionDoubleClick(int x, int y)
{
    // The toggle zone ends 2 pixels before the minimise button: at width 200 a double click counts
    // up to x = 137, while that button starts at 140.
    if (!HasCaptionButton(CaptionButton::MaxRestore) || y > CaptionHeight
        || x >= width() - 3 * ButtonWidth - 8)
        return;
    PressCaptionButton(CaptionButton::MaxRestore);
    update();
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
    tray_->hide();
    tray_.reset();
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

void TCustForm::RestoreCustForm()
{
    setVisible(true);
    // setVisible alone would leave a minimised window minimised, so it is brought to its normal
    // state before being raised and activated.
    showNormal();
    raise();
    activateWindow();
}

} // namespace ui
