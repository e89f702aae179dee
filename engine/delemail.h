#pragma once
// The deleting workers: three threads of one delete run share its work list;
// for each account a worker reads every message's header again, deletes on
// the server the messages whose rows are ticked, and rewrites the account's
// result files from the rows.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/RunContext.h"

class Tdeletemail {
public:
    virtual ~Tdeletemail();
    Tdeletemail(const Tdeletemail&) = delete;
    Tdeletemail& operator=(const Tdeletemail&) = delete;

    void Start(std::shared_ptr<Tdeletemail> self, std::function<void()> onEnded);
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    int Index() const { return index_; }
    std::thread& Thread() { return thread_; }

    // The worker routine, in the worker's own thread.
    void DeleteMarkedMail();

protected:
    Tdeletemail(int index, std::shared_ptr<TRunContext> context);
    virtual void ThreadMain();

    int index_;
    std::shared_ptr<TRunContext> ctx_;

private:
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

class Tdeletemail1 : public Tdeletemail {
public:
    explicit Tdeletemail1(std::shared_ptr<TRunContext> c) : Tdeletemail(1, std::move(c)) {}
};
class Tdeletemail2 : public Tdeletemail {
public:
    explicit Tdeletemail2(std::shared_ptr<TRunContext> c) : Tdeletemail(2, std::move(c)) {}
};
class Tdeletemail3 : public Tdeletemail {
public:
    explicit Tdeletemail3(std::shared_ptr<TRunContext> c) : Tdeletemail(3, std::move(c)) {}
};
