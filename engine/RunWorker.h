#pragma once
// What the checking and the deleting workers share: a thread owned by its
// run, the stop request the worker looks at, and the end-of-thread call
// posted to the main thread when the routine is over.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/RunContext.h"
#include "platform/TcpConnection.h"

class TRunWorker {
public:
    virtual ~TRunWorker();
    TRunWorker(const TRunWorker&) = delete;
    TRunWorker& operator=(const TRunWorker&) = delete;

    // Starts the thread. onEnded is posted to the main thread once the
    // worker's routine is over (the thread is then about to end). The thread
    // holds self, so the worker lives until its routine is over.
    void Start(std::shared_ptr<TRunWorker> self, std::function<void()> onEnded);
    // Stop: the request is looked at before each message. A worker still
    // waiting on the same server connection after kStopGraceMs is woken:
    // the connection is shut down, which commits nothing of its session
    // (only QUIT would). A server that answers in time sees the stopped
    // session end as usual. Any thread.
    void Terminate();
    static constexpr int kStopGraceMs = 500;
    bool Terminated() const { return terminated_; }
    // The connection that Terminate cuts short: the worker's own, set once
    // by its routine. The run cuts it short too once its main thread has
    // gone.
    void WatchConnection(std::shared_ptr<plat::TcpAbortHandle> connection);
    int Index() const { return index_; }
    std::thread& Thread() { return thread_; }

protected:
    TRunWorker(int index, std::shared_ptr<TRunContext> context) : index_(index), ctx_(std::move(context)) {}
    virtual void ThreadMain() = 0;

    int index_;
    std::shared_ptr<TRunContext> ctx_;

private:
    std::atomic<bool> terminated_{false};
    std::mutex connectionLock_;
    std::shared_ptr<plat::TcpAbortHandle> connection_;
    std::thread thread_;
};
