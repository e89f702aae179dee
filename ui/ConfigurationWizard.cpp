/*
 * Creates the wizard dialog and passes ownership to the caller.
 */
#include "ui/ConfigurationWizard.h"

#include "ui/wizard/w_mailcfg.h"

namespace ui {

std::unique_ptr<QDialog> MakeConfigurationWizard(QWidget* owner)
{
    return std::make_unique<TfrmMailCheck>(owner);
}

} // namespace ui
