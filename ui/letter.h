#pragma once
// The message window, as the mail list opens it.
#include <string>

#include "engine/MailListModel.h"

class QWidget;

namespace ui {

// Opens the message window for one row of the mail list; appDir is the
// program folder (with its trailing "/") whose tmp holds the row's files.
void OpenMessageWindow(QWidget* owner, const MailListRow& row, const std::string& appDir);

} // namespace ui
