#include "ui/OnlineCommands.h"

#include <QPointer>
#include <QWidget>

#include "engine/MainWindowPort.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"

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

// The main window's own commands are wired once the main window exists.
void StartVersionCheck(TfrmReport&) {}
void StartFilterUpdate(TfrmReport&) {}

} // namespace ui
