#pragma once
// The checking workers: three threads of one check run share its work list;
// each takes one account at a time, examines the mailbox message by message,
// files a record and the message's files per message and hands rows, status
// texts and the mailbox's category counts to the main thread.
#include <memory>
#include <optional>
#include <string>

#include "engine/RunWorker.h"

class TCheckmail : public TRunWorker {
public:
    // The worker routine, in the worker's own thread.
    void CheckMailboxes(const std::string& reportFileName);

    // The worker's report file as the thread left it: what the thread wrote,
    // or read back by the thread itself after its last account; none when
    // it could not be read. The run's brief report is made of these.
    std::optional<std::string> ReportText;

protected:
    TCheckmail(int index, std::shared_ptr<TRunContext> context, bool contentMode);
    // The thread's routine: run lock, CheckMailboxes with the worker's own
    // report file, run lock left.
    void ThreadMain() override;

    bool contentMode_;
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

