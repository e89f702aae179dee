#include "ui/letter.h"

#include "ui/UiServices.h"

namespace ui {

// Until the message window is in place, opening a message says so.
void OpenMessageWindow(QWidget* owner, const MailListRow&, const std::string&)
{
    Services().Inform(owner, QStringLiteral("The message window is not built yet."), QStringLiteral("Quillrane"));
}

} // namespace ui
