#pragma once
// The server presets of the POP3 and SMTP boxes: public mail providers, one
// per position in both boxes, each "host(provider)".
#include <QStringList>

namespace ui {

QStringList Pop3Presets();
QStringList SmtpPresets();

} // namespace ui
