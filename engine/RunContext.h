#pragma once
// What the workers of one run share with each other and with the main
// thread: the run state, the environment of the run, and the bridge through
// which every hand-over reaches the main window. The context is held by the
// run's controller and by every worker, and the context shares the ownership
// of the main-thread object: a worker still running when the program exits
// never touches freed memory, whoever let go of the main thread first. The
// bridge is cleared on the main thread when the controller goes, and
// hand-overs then do nothing. The main-thread object may therefore be
// destroyed on a worker's thread, by the last run to let go of it. A main
// thread that has shut down drops hand-overs unrun: a worker waiting on one
// is woken, its sessions are cut short, and it ends and lets go of the
// context.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/MailListRecord.h"
#include "engine/RunState.h"
#include "platform/MainThread.h"
#include "platform/TcpConnection.h"

// Where a run finds its files and servers. The program always uses the
// defaults; tests give another folder, port or read limit.
struct TRunEnvironment {
    std::string appDir;                                 // with trailing "/"; empty: plat::AppDir()
    std::function<int(const std::string& server)> pop3Port;   // empty: 110
    int readTimeoutMs = 10000;

    int PortFor(const std::string& server) const { return pop3Port ? pop3Port(server) : 110; }
};

// The category counts of one finished mailbox.
struct TCategoryCounts {
    int friendly = 0;
    int suspect = 0;
    int spam = 0;
    int killed = 0;
};

// A row of a checked mailbox that the end of the mailbox's session changed,
// found by the key and the sequence text it was handed over with.
struct TRowChange {
    std::string key;
    std::string seqNo;
    // The deletion was taken back: the row becomes this record (kept spam).
    bool reverted = false;
    MailListRecord record;
    // Otherwise only its running number changes.
    std::string newSeqNo;
};

// One row of an account as a deleting worker files it, with its tick and
// the verdict it shows (the record's is the one the list saver writes).
struct TAccountRow {
    MailListRecord record;
    bool ticked = false;
    std::string shownVerdict;
};

// A row of an account as a deleting worker names it: its key and its running
// number text as the check recorded them.
struct TRowRef {
    std::string key;
    std::string seqNo;
    bool operator==(const TRowRef&) const = default;
};

// The row that stands for one message on the server, and whether it is
// ticked.
struct TRowMatch {
    bool found = false;
    bool ticked = false;
    TRowRef row;
};

// A row whose message the server removed, with the size text it takes
// (empty: the size it shows).
struct TDeletedRow {
    TRowRef row;
    std::string sizeText;
};

// The main-thread side of the hand-overs, implemented by the run controller.
class TRunHandOvers {
public:
    virtual ~TRunHandOvers() = default;
    // Checking workers.
    virtual void ShowCheckStatus(const std::string& text) = 0;
    virtual void AddMailRow(const MailListRecord& record) = 0;
    virtual void ShowCategoryCounts(const std::string& mailboxName, const TCategoryCounts& counts) = 0;
    // The server kept the session's deletions after all (they were undone or
    // never committed): their rows become kept spam again, and the rows of
    // the mailbox take their running numbers among the messages kept.
    virtual void SettleMailRows(const std::string& accountId, const std::vector<TRowChange>& changes) = 0;
    virtual void AskYesNo(const std::string& text, const std::string& caption,
                          std::function<void(bool)> answer) = 0;
    // Deleting workers.
    virtual void ShowDeleteStatus(const std::string& text) = 0;
    // The row of the account that stands for the message the server numbers
    // number, of size bytes (-1: not known), whose Message-ID is messageId:
    // of the rows with that key that are not deleted and not taken, the one
    // of that size (when both sizes are known) and that number, or else the
    // only one of that size. Found is false when no row or more than one
    // could be it (an empty Message-ID matches nothing).
    virtual TRowMatch RowForMessage(const std::string& accountId, const std::string& messageId, int number,
                                    long long size, const std::vector<TRowRef>& taken) = 0;
    // The server removed these messages: mark their rows deleted.
    virtual void MarkRowsDeleted(const std::string& accountId, const std::vector<TDeletedRow>& rows) = 0;
    virtual std::vector<TAccountRow> CollectAccountRows(const std::string& accountId) = 0;
    // A worker's routine is over; its thread is about to end.
    virtual void WorkerEnded(RunKind kind, unsigned long runId, int index) = 0;
};

// The server connections of a run's workers. A hand-over that the main
// thread drops unrun means the program is going away: every session of the
// run is then cut short at once, as the end of the process would cut it, so
// that none ends with a QUIT committing deletions that nobody can file or
// show any more. Any thread.
class TRunConnections {
public:
    void Watch(const std::shared_ptr<plat::TcpAbortHandle>& connection)
    {
        bool gone;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // The context serves run after run: the workers of ended runs
            // leave no trace here.
            std::erase_if(watched_, [](const auto& w) { return w.expired(); });
            watched_.push_back(connection);
            gone = gone_;
        }
        if (gone)
            connection->Abort();
    }
    // Also cuts a session opened since an earlier call: every dropped
    // hand-over calls it again.
    void MainThreadGone()
    {
        std::vector<std::weak_ptr<plat::TcpAbortHandle>> watched;
        {
            std::lock_guard<std::mutex> lock(mu_);
            gone_ = true;
            watched = watched_;
        }
        for (const auto& w : watched)
            if (auto c = w.lock())
                c->Abort();
    }
private:
    std::mutex mu_;
    bool gone_ = false;
    std::vector<std::weak_ptr<plat::TcpAbortHandle>> watched_;
};

struct TRunContext {
    TRunContext(std::shared_ptr<plat::MainThread> mainThread, TRunEnvironment environment)
        : main(std::move(mainThread)), env(std::move(environment)) {}

    const std::shared_ptr<plat::MainThread> main;   // never null
    const std::shared_ptr<TRunConnections> connections = std::make_shared<TRunConnections>();
    TRunEnvironment env;
    RunState state;
    unsigned long runId = 0;           // the run now in state (main thread)
    TRunHandOvers* bridge = nullptr;   // main thread only; null after exit

    // Result-file stems of the accounts taken in the current run, folded to
    // one letter case: two accounts whose files would be the same are never
    // worked on in one run.
    std::mutex stemLock;
    std::set<std::string> stemsTaken;

    // False when another account of the run already took this stem.
    bool ClaimStem(const std::string& stem);

    // Runs fn on the main thread and waits; def when the window is gone.
    // A call the main thread dropped unrun raises std::future_error, once
    // the run's sessions are cut short.
    template <class R, class F>
    R HandOver(R def, F&& fn)
    {
        try {
            return main->Invoke([&]() -> R {
                if (!bridge)
                    return def;
                return fn(*bridge);
            });
        } catch (const std::future_error&) {
            connections->MainThreadGone();
            throw;
        }
    }
    template <class F>
    void HandOver(F&& fn)
    {
        try {
            main->Invoke([&] {
                if (bridge)
                    fn(*bridge);
            });
        } catch (const std::future_error&) {
            connections->MainThreadGone();
            throw;
        }
    }
};

// Counts a worker's queued hand-overs and those the main thread is done
// with, so that the worker can wait for the main thread to catch up before it
// looks at the stop request: a Stop given from inside a queued hand-over is
// then seen as surely as one given from inside a waited one. A hand-over the
// main thread drops unrun is done with as well, or the worker would wait for
// ever on a main thread that is gone.
class THandOverFence {
public:
    // The ticket of the hand-over being queued.
    std::uint64_t Queued()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return ++queued_;
    }
    void Done()
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            ++done_;
        }
        cv_.notify_all();
    }
    // Waits until the hand-over of the ticket, and all before it, are done.
    void WaitFor(std::uint64_t ticket)
    {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return done_ >= ticket; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t queued_ = 0;
    std::uint64_t done_ = 0;
};

// Settles one queued hand-over, exactly once: when the call has run, or when
// the last copy of the call is destroyed unrun (the main thread dropped it).
// Only the posted call holds it.
class THandOverSettle {
public:
    THandOverSettle(std::shared_ptr<TRunConnections> connections, std::shared_ptr<THandOverFence> fence)
        : connections_(std::move(connections)), fence_(std::move(fence)) {}
    THandOverSettle(const THandOverSettle&) = delete;
    THandOverSettle& operator=(const THandOverSettle&) = delete;
    ~THandOverSettle()
    {
        // The sessions are cut before the fence lets the worker go on, so
        // that it cannot reach a QUIT in between.
        if (!ran_)
            connections_->MainThreadGone();
        Settle();
    }
    void Ran()
    {
        ran_ = true;
        Settle();
    }

private:
    void Settle()
    {
        if (fence_) {
            fence_->Done();
            fence_.reset();
        }
    }
    std::shared_ptr<TRunConnections> connections_;
    std::shared_ptr<THandOverFence> fence_;
    bool ran_ = false;
};

// Queues fn for the main thread and returns at once, for a hand-over nobody
// waits on: the main thread sees one worker's hand-overs, queued or waited
// for, in the order the worker made them. On the main thread itself fn runs
// at once, as HandOver's would. The queued call does not hold the context:
// the context holds the main thread, whose queue holds the call, and a call
// that is never run must not keep them all alive. Once the context is gone
// the controller is gone too, so there is nobody to hand over to. With a
// fence, the hand-over is counted there and the result is its ticket; the
// fence hears of it once it has run or been dropped.
template <class F>
std::uint64_t PostHandOver(const std::shared_ptr<TRunContext>& context, F fn,
                           std::shared_ptr<THandOverFence> fence = nullptr)
{
    const std::uint64_t ticket = fence ? fence->Queued() : 0;
    auto run = [weak = std::weak_ptr<TRunContext>(context), fn = std::move(fn),
                settle = std::make_shared<THandOverSettle>(context->connections, std::move(fence))]() mutable {
        struct Ran {
            THandOverSettle& s;
            ~Ran() { s.Ran(); }
        } ran{*settle};
        if (auto context = weak.lock(); context && context->bridge)
            fn(*context->bridge);
    };
    if (context->main->IsMainThread())
        run();
    else
        context->main->Post(std::move(run));
    return ticket;
}
