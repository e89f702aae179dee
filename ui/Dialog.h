#pragma once
// The program's own message box: a text, a caption and one button "确认".
#include <QString>
#include <string>

#include "ui/custForm.h"

class QLabel;
class QPushButton;

namespace ui {

class TfrmAbout : public TCustForm {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* owner = nullptr);
    void SetText(const QString& text);
    // Shows the box modally until it is closed in any way.
    void ShowModal();

    QLabel* Label1 = nullptr;
    QPushButton* dxButton1 = nullptr;
};

// Shows the box over the main window and returns when it is closed (texts
// are GBK bytes). Goes through the UI services, so tests never block.
void ShowMessageBox(const std::string& textGbk, const std::string& captionGbk);

// The window message boxes are owned by (the main window once it exists).
void SetMessageBoxOwner(QWidget* owner);
QWidget* MessageBoxOwner();

} // namespace ui
