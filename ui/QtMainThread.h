#pragma once
// The Qt main thread for the engine: a post is a queued call into the GUI
// thread's event loop, an invoke from the GUI thread runs inline. Runs hold
// it by shared pointer, so a worker that posts after the window and the
// application are gone still reaches a live object; its call is then dropped.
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
    // From now on every post is dropped (called before the application ends).
    void ShutDown();

private:
    struct Target;
    std::shared_ptr<Target> target_;
};

} // namespace ui
