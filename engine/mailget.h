#pragma once
// The checking workers: three threads of one check run share its work list;
// each takes one account at a time, examines the mailbox message by message,
// files a record and the message's files per message and hands rows, status
// texts and the mailbox's category counts to the main thread.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/RunContext.h"

class TCheckmail {
public:
    virtual ~TCheckmail();
    TCheckmail(const TCheckmail&) = delete;
    TCheckmail& operator=(const TCheckmail&) = delete;

    // Starts the thread. onEnded is posted to the main thread once the
    // worker's routine is over (the thread is then about to end).
    void Start(std::shared_ptr<TCheckmail> self, std::function<void()> onEnded);
    // Stop: the request is looked at before each message.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    int Index() const { return index_; }
    std::thread& Thread() { return thread_; }

    // The worker routine, in the worker's own thread.
    void CheckMailboxes(const std::string& reportFileName);

protected:
    TCheckmail(int index, std::shared_ptr<TRunContext> context, bool contentMode);
    // The thread's routine: run lock, CheckMailboxes with the worker's own
    // report file, run lock left.
    virtual void ThreadMain();

    int index_;
    std::shared_ptr<TRunContext> ctx_;
    bool contentMode_;

private:
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

class TCheckmail1 : public TCheckmail {
public:
    TCheckmail1(std::shared_ptr<TRunContext> c, bool contentMode) : TCheckmail(1, std::move(c), contentMode) {}
};
class TCheckmail2 : public TCheckmail {
public:
    TCheckmail2(std::shared_ptr<TRunContext> c, bool contentMode) : TCheckmail(2, std::move(c), contentMode) {}
};
class TCheckmail3 : public TCheckmail {
public:
    TCheckmail3(std::shared_ptr<TRunContext> c, bool contentMode) : TCheckmail(3, std::move(c), contentMode) {}
};

