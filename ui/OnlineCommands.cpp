#include "ui/OnlineCommands.h"

namespace ui {

// Until the online update is in place the two commands do nothing.
void StartVersionCheck(TfrmReport&) {}
void StartFilterUpdate(TfrmReport&) {}

} // namespace ui
