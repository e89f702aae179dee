#pragma once
// The two online commands of the main window: each starts its own thread,
// also while an earlier one runs (they take turns under one run lock). The
// filter update's texts go to status panel 4 of the window, the version
// check's answer is a box without owner; both reach the window on the main
// thread, and a window closed meanwhile is simply not shown anything.
#include <memory>

#include "engine/OnlineUpdate.h"

class MainWindowPort;
class QWidget;

namespace plat {
class MainThread;
}

namespace ui {

class TfrmReport;

// The main window's commands: the texts go to its status panel 4, the runs
// work in its program folder and compare with the running program's
// version.
void StartVersionCheck(TfrmReport& window);
void StartFilterUpdate(TfrmReport& window);

// The same for any window that shows the status panel: window is the widget
// whose life bounds what is shown, port the panel it shows it in.
void StartVersionCheck(std::shared_ptr<plat::MainThread> mainThread, QWidget& window, MainWindowPort& port,
                       TOnlineEnvironment env);
void StartFilterUpdate(std::shared_ptr<plat::MainThread> mainThread, QWidget& window, MainWindowPort& port,
                       TOnlineEnvironment env);

} // namespace ui
