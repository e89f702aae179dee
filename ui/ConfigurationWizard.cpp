#include "ui/ConfigurationWizard.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

// Until the wizard's pages are in place, the command says so.
std::unique_ptr<QDialog> MakeConfigurationWizard(QWidget* owner)
{
    auto dialog = std::make_unique<QDialog>(owner);
    dialog->setObjectName("frmMailCheck");
    dialog->setWindowTitle(QStringLiteral("配置"));
    auto* layout = new QVBoxLayout(dialog.get());
    auto* label = new QLabel(QStringLiteral("The configuration wizard is not built yet; edit wendrake.ini by hand."), dialog.get());
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* ok = new QPushButton(QStringLiteral("确认"), dialog.get());
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    layout->addWidget(ok);
    return dialog;
}

} // namespace ui
