#pragma once
// The splash window shown while the main window is being made: no border or
// caption bar, a fixed 278 x 128 picture, centred over the main window when
// there is one, else on the screen.
#include <QWidget>

class QLabel;

namespace ui {

class TfrmLogo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmLogo(QWidget* mainWindow = nullptr);
    // Shows it, paints it at once and brings it to the front.
    void ShowNow();

    QLabel* Image1 = nullptr;

private:
    QWidget* mainWindow_;
};

} // namespace ui
