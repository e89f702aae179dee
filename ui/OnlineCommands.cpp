#include "ui/OnlineCommands.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "engine/MainWindowPort.h"
#include "ui/QtMainThread.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"
#include "ui/mailtabl.h"

namespace ui {

namespace {

// What the runs show, in the window. Called on the main thread only.
class WindowOnlinePort : public TOnlinePort {
public:
    WindowOnlinePort(QWidget& window, MainWindowPort& port) : window_(&window), port_(&port) {}

    void ShowUpdateStatus(const std::string& text) override
    {
        if (window_)
            port_->SetStatusPanel(kPanelStatus, text);
    }

    void ShowVersionBox(const std::string& text, const std::string& caption, std::function<void()> closed) override
    {
        // A carriage return breaks the line, as in the system's own boxes.
        QString t = FromGbk(text);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QChar('\r'), QChar('\n'));
        Services().InformThen(nullptr, t, FromGbk(caption), std::move(closed));
    }

private:
    QPointer<QWidget> window_;
    MainWindowPort* port_;
};

} // namespace

void StartVersionCheck(std::shared_ptr<plat::MainThread> mainThread, QWidget& window, MainWindowPort& port,
                       TOnlineEnvironment env)
{
    TChkNewVerThread::Start(std::move(mainThread), std::make_shared<WindowOnlinePort>(window, port), std::move(env));
}

void StartFilterUpdate(std::shared_ptr<plat::MainThread> mainThread, QWidget& window, MainWindowPort& port,
                       TOnlineEnvironment env)
{
    TUpdateFilter::Start(std::move(mainThread), std::make_shared<WindowOnlinePort>(window, port), std::move(env));
}

namespace {

// The hand-over the commands' runs post through; made on the GUI thread by
// the first command. It is shut down as the application's event loop ends,
// while the application still stands: a command's thread that posts later
// has its calls dropped (and its waits ended) rather than reaching an
// application being destroyed.
std::shared_ptr<plat::MainThread> CommandsMainThread()
{
    static const std::shared_ptr<QtMainThread> mainThread = [] {
        auto made = std::make_shared<QtMainThread>();
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [weak = std::weak_ptr<QtMainThread>(made)] {
                                 if (auto m = weak.lock())
                                     m->ShutDown();
                             });
        return made;
    }();
    return mainThread;
}

TOnlineEnvironment WindowEnvironment(const TfrmReport& window)
{
    TOnlineEnvironment env = ProgramOnlineEnvironment();
    env.appDir = window.AppDir();
    return env;
}

} // namespace

void StartVersionCheck(TfrmReport& window)
{
    StartVersionCheck(CommandsMainThread(), window, window, WindowEnvironment(window));
}

void StartFilterUpdate(TfrmReport& window)
{
    StartFilterUpdate(CommandsMainThread(), window, window, WindowEnvironment(window));
}

} // namespace ui
