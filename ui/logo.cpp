/*
 * Puts up a frameless splash that stays on top, and gets it on screen before the caller goes on
 * with its work. The constructor stretches the picture over the fixed window; ShowNow places,
 * shows and paints it without waiting for the main event loop.
 */
#include "ui/logo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "ui/Pictures.h"

namespace ui {

TfrmLogo::TfrmLogo(QWidget* mainWindow)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), mainWindow_(mainWindow)
{
    setObjectName("frmLogo");
    setWindowTitle(QStringLiteral("Quillrane"));
    // A fixed size: no edge drag or resize request changes it.
    setFixedSize(278, 128);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(rect());
    Image1->setScaledContents(true);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    Image1->setPixmap(SplashPicture());
}

void TfrmLogo::ShowNow()
{
    QRect over;
    if (mainWindow_ && mainWindow_->isVisible())
        over = mainWindow_->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        over = s->availableGeometry();
    // At 278 x 128 the corner lies 139 left of and 64 above the centre.
    if (over.isValid())
        move(over.center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    repaint();
    // Lets the window system's events through, while clicks and keys stay queued.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace ui
