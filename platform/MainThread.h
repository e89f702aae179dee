#pragma once
// Hand-over of work to the main thread. invoke blocks until the call has run
// there (inline when already on the main thread) and passes back its result or
// exception; post queues a call and returns at once.
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace plat {

namespace detail {
// What an invoked call left: its value, or the exception it raised.
template <class R>
struct InvokeOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};
template <>
struct InvokeOutcome<void> {
    std::exception_ptr error;
};
} // namespace detail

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
        // Only the posted call owns the promise: the waiting side keeps just
        // the future, so a call that is thrown away breaks the promise.
        struct Call {
            std::decay_t<F> fn;
            std::promise<detail::InvokeOutcome<R>> promise;
        };
        auto call = std::make_shared<Call>(Call{std::forward<F>(fn), {}});
        auto fut = call->promise.get_future();
        Post([call = std::move(call)] {
            detail::InvokeOutcome<R> out;
            try {
                if constexpr (std::is_void_v<R>)
                    call->fn();
                else
                    out.value.emplace(call->fn());
            } catch (...) {
                out.error = std::current_exception();
            }
            // Handed over once the main thread's catch is over: the waiting
            // side then holds the exception alone and frees it itself.
            call->promise.set_value(std::move(out));
        });
        detail::InvokeOutcome<R> out = fut.get();
        if (out.error)
            std::rethrow_exception(std::move(out.error));
        if constexpr (!std::is_void_v<R>)
            return std::move(*out.value);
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
