#pragma once
// What the checking and the deleting workers share: a thread owned by its
// run, the stop request the worker looks at, and the end-of-thread call
// posted to the main thread when the routine is over.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "engine/RunContext.h"

class TRunWorker {
public:
    virtual ~TRunWorker();
    TRunWorker(const TRunWorker&) = delete;
    TRunWorker& operator=(const TRunWorker&) = delete;

    // Starts the thread. onEnded is posted to the main thread once the
    // worker's routine is over (the thread is then about to end). The thread
    // holds self, so the worker lives until its routine is over.
    void Start(std::shared_ptr<TRunWorker> self, std::function<void()> onEnded);
    // Stop: the request is looked at before each message.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    int Index() const { return index_; }
    std::thread& Thread() { return thread_; }

protected:
    TRunWorker(int index, std::shared_ptr<TRunContext> context) : index_(index), ctx_(std::move(context)) {}
    virtual void ThreadMain() = 0;

    int index_;
    std::shared_ptr<TRunContext> ctx_;

private:
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};
