#pragma once
// The two online commands of the main window: each starts its own thread,
// also while an earlier one runs (they take turns under one run lock). What
// they report reaches the window on the main thread.
class QWidget;

namespace ui {

class TfrmReport;

void StartVersionCheck(TfrmReport& window);
void StartFilterUpdate(TfrmReport& window);

} // namespace ui
