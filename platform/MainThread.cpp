#include "platform/MainThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace plat {

struct PumpedMainThread::State {
    std::thread::id owner = std::this_thread::get_id();
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
};

PumpedMainThread::PumpedMainThread() : state_(std::make_shared<State>()) {}

bool PumpedMainThread::IsMainThread() const { return std::this_thread::get_id() == state_->owner; }

void PumpedMainThread::Post(std::function<void()> fn)
{
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        wasEmpty = state_->queue.empty();
        state_->queue.push_back(std::move(fn));
    }
    // The pump only waits on an empty queue: a call behind others needs no
    // wake-up of its own.
    if (wasEmpty)
        state_->cv.notify_all();
}

int PumpedMainThread::Pump()
{
    // Only what is queued now runs: a call that posts again is run by the
    // next pump, so one pump always ends.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        batch.swap(state_->queue);
    }
    int n = 0;
    while (!batch.empty()) {
        auto fn = std::move(batch.front());
        batch.pop_front();
        try {
            fn();
        } catch (...) {
            // Put the calls not yet run back in front, in their order, so an
            // escaping exception loses none of them.
            std::lock_guard<std::mutex> lock(state_->mu);
            while (!batch.empty()) {
                state_->queue.push_front(std::move(batch.back()));
                batch.pop_back();
            }
            throw;
        }
        ++n;
    }
    return n;
}

bool PumpedMainThread::PumpUntil(const std::function<bool()>& pred, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        Pump();
        if (pred())
            return true;
        auto now = clock::now();
        if (now >= deadline)
            return false;
        // Wakes at once for a new call, and now and then for a condition
        // that changes without one (a thread that ended).
        auto until = std::min(deadline, now + std::chrono::milliseconds(5));
        std::unique_lock<std::mutex> lock(state_->mu);
        state_->cv.wait_until(lock, until, [this] { return !state_->queue.empty(); });
    }
}

} // namespace plat
