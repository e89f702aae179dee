#pragma once
// The configuration wizard as the main window sees it: made hidden (it loads
// the settings file when made and again each time it is shown), then shown
// modally by the configuration command through the UI services.
#include <QDialog>
#include <memory>

namespace ui {

std::unique_ptr<QDialog> MakeConfigurationWizard(QWidget* owner);

} // namespace ui
