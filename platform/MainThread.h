#pragma once
// Hand-over of work to the main thread. invoke blocks until the call has run
// there (inline when already on the main thread) and passes back its result or
// exception; post queues a call and returns at once.
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace plat {

class MainThread {
public:
    virtual ~MainThread() = default;
    virtual bool IsMainThread() const = 0;
    virtual void Post(std::function<void()> fn) = 0;

    // Runs fn on the main thread and waits for it. Should the call be
    // dropped unrun (the queue shut down or destroyed), the wait ends with
    // std::future_error (broken promise) rather than lasting for ever.
    template <class F>
    auto Invoke(F&& fn) -> decltype(fn())
    {
        using R = decltype(fn());
        if (IsMainThread())
            return fn();
        // Only the posted call owns the task: the waiting side keeps just
        // the future, so a call that is thrown away breaks the promise.
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto fut = task->get_future();
        Post([task = std::move(task)] { (*task)(); });
        return fut.get();
    }
};

// A queue that the owning ("main") thread pumps; used by tests and by
// headless runs.
class PumpedMainThread : public MainThread {
public:
    PumpedMainThread();                       // the constructing thread is main
    bool IsMainThread() const override;
    void Post(std::function<void()> fn) override;
    // Runs every call queued so far (one posted meanwhile waits for the next
    // pump); returns how many ran. A call's exception leaves the pump, and the
    // calls after it stay queued.
    int Pump();
    // Pumps until pred() is true or the time runs out; true when pred() held.
    // pred() is looked at after each pump and at least every few milliseconds.
    bool PumpUntil(const std::function<bool()>& pred, int timeoutMs);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace plat
