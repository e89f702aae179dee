#pragma once
// The Qt main thread for the engine: a post is a queued call into the GUI
// thread's event loop, an invoke from the GUI thread runs inline. Runs hold
// it by shared pointer, so a worker that posts after the window and the
// application are gone still reaches a live object; its call is then dropped
// unrun, which ends a wait on it. Its owner shuts it down before the
// application ends: the application is not looked at once it is shut down,
// and a call still queued then is dropped with the application's queue.
#include <atomic>
#include <memory>

#include "platform/MainThread.h"

namespace ui {

class QtMainThread : public plat::MainThread {
public:
    // Made on the GUI thread, after the QApplication.
    QtMainThread();
    bool IsMainThread() const override;
    void Post(std::function<void()> fn) override;
    // From now on every post is dropped unrun (called on the GUI thread
    // before the application ends).
    void ShutDown();

private:
    struct Target;
    std::shared_ptr<Target> target_;
};

} // namespace ui
