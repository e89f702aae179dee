#pragma once
// The state that the main thread and the three workers of a run share: the
// work list of accounts and the step that takes an entry, the run's counters
// and flags, the worker references and the run locks.
//
// Who writes what: the work-list objects, Busy, ContentMode, AccountCount,
// StatusText, RunPlan and the worker references are written by the main thread
// only, and only while no worker of the run is alive or before the workers are
// created; the counters are atomics changed by the workers; the entries of a
// work list are read and removed only under WorkListLock.
#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MailPlan.h"

namespace plat {
class IniFile;
}
namespace settings {
struct AccountEntry;
}
class TCheckmail;
class Tdeletemail;

// One account of a run as text: server name + "|" + user name + "|" +
// password (in clear).
std::string MakeWorkListEntry(std::string_view serverName, std::string_view userName, std::string_view password);
// The entry for one account of section "account", pieces trimmed.
std::string WorkListEntryFromAccount(const settings::AccountEntry& account);
// Every account of the settings file, in the order of its keys.
std::vector<std::string> BuildWorkList(const plat::IniFile& ini);

struct WorkListParts {
    std::string ServerName;
    std::string UserName;
    std::string Password;
};
// Splits at the first two "|" (the password may hold more); each piece
// trimmed. The text after the last of those "|" (the whole entry without any)
// is the password.
WorkListParts SplitWorkListEntry(std::string_view entry);

// The lock of the take step of both worker kinds.
std::mutex& WorkListLock();

// The accounts of a run not yet taken by a worker. Filled before the workers
// start; it never grows during a run.
class WorkList {
public:
    WorkList() = default;
    explicit WorkList(std::vector<std::string> entries);
    WorkList(const WorkList&) = delete;
    WorkList& operator=(const WorkList&) = delete;

    // Main thread, before the workers exist.
    void Add(std::string entry);

    // Under WorkListLock: whether no entry is left / how many are left.
    bool IsEmpty() const;
    std::size_t Count() const;

private:
    friend bool TakeWorkListEntry(WorkList& list, std::string& entry);
    std::deque<std::string> entries_;
};

// Under WorkListLock: reads and removes the first entry. False when the list
// is empty; the worker's account loop then ends.
bool TakeWorkListEntry(WorkList& list, std::string& entry);

enum class RunKind { Check, Delete };

struct RunState {
    std::unique_ptr<WorkList> CheckWorkList;    // present while a check run exists
    std::unique_ptr<WorkList> DeleteWorkList;   // present while a delete run exists
    bool Busy = false;
    std::atomic<int> RunningThreads{3};
    std::atomic<bool> WorkListDone{false};
    int AccountCount = 0;
    std::atomic<int> NewMailCount{0};
    std::atomic<int> TotalSizeKB{0};
    std::string StatusText;
    bool ContentMode = false;
    // The settings record as it stood when the run started. Workers read this
    // copy, never the live record, so that reloading the settings during a
    // run does not change what a running worker sees.
    TMailPlan RunPlan;
    // References to the workers of the current run (not owned here); each
    // end-of-thread handler clears its own.
    std::array<TCheckmail*, 3> CheckThreads{};
    std::array<Tdeletemail*, 3> DeleteThreads{};
    // One per checking worker, held for its whole run; they exclude nothing.
    std::unique_ptr<std::array<std::mutex, 3>> CheckLocks;

    WorkList* ListOf(RunKind kind) const
    {
        return kind == RunKind::Check ? CheckWorkList.get() : DeleteWorkList.get();
    }
};

// A worker's account loop, in its own thread: as long as the list looks not
// empty (a look without the lock), takes its first entry and hands it to
// account; ends when the take step finds the list empty after all. Two
// workers racing for the last entry never both get it.
void ForEachWorkListEntry(WorkList& list, const std::function<void(const std::string&)>& account);

// A worker's last step, in its own thread, also after an error: WorkListDone
// := whether its run's work list is empty, then RunningThreads lowered.
void WorkerEnd(RunState& state, RunKind kind);

// A checking worker's counts of one mailbox.
void AddMailboxCounts(RunState& state, int messageCount, int sizeKB);

// For the end-of-thread handler (main thread): true when this call must
// finish the run: no worker is running and the run's work list still exists.
// Freeing the list is the finish's own step, so a later handler of the same
// run gets false.
bool RunFinishDue(const RunState& state, RunKind kind);
