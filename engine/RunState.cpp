/*
 * Turns mail accounts into "|"-joined text entries and back, and hands those entries out to the
 * workers of a run. Workers drain one shared list through ForEachWorkListEntry, add their mailbox
 * counts, and sign off with WorkerEnd; RunFinishDue then reads the counter that WorkerEnd lowered.
 * One mutex guards the entries of every WorkList, while the counters are atomics.
 */
#include "engine/RunState.h"

#include "engine/SettingsFile.h"
#include "platform/ByteText.h"
#include "platform/IniFile.h"

std::string MakeWorkListEntry(std::string_view serverName, std::string_view userName, std::string_view password)
{
    // Nothing is escaped, so server and user name must be free of "|"; only the password may hold
    // it.
    std::string entry(serverName);
    entry += '|';
    entry += userName;
    entry += '|';
    entry += password;
    return entry;
}

std::string WorkListEntryFromAccount(const settings::AccountEntry& account)
{
    return MakeWorkListEntry(plat::Trim(account.server), plat::Trim(account.user), account.password);
}

std::vector<std::string> BuildWorkList(const plat::IniFile& ini)
{
    std::vector<std::string> entries;
    for (const auto& account : settings::ReadAccounts(ini))
        entries.push_back(WorkListEntryFromAccount(account));
    return entries;
}

WorkListParts SplitWorkListEntry(std::string_view entry)
{
    WorkListParts parts;
    auto first = entry.find('|');
    if (first == std::string_view::npos) {
        parts.Password = plat::Trim(entry);
        return parts;
    }
    parts.ServerName = plat::Trim(entry.substr(0, first));
    auto second = entry.find('|', first + 1);
    if (second == std::string_view::npos) {
        // Only one "|": what follows it is the rest, i.e. the password.
        parts.Password = plat::Trim(entry.substr(first + 1));
        return parts;
    }
    // For "srv|ann|a|b", first is 3 and second is 7, so three characters from position 4 give
    // "ann" and the password is "a|b".
    parts.UserName = plat::Trim(entry.substr(first + 1, second - first - 1));
    parts.Password = plat::Trim(entry.substr(second + 1));
    return parts;
}

std::mutex& WorkListLock()
{
    static std::mutex lock;
    return lock;
}

WorkList::WorkList(std::vector<std::string> entries) : entries_(entries.begin(), entries.end()) {}

void WorkList::Add(std::string entry)
{
    std::lock_guard<std::mutex> lock(WorkListLock());
    entries_.push_back(std::move(entry));
}

bool WorkList::IsEmpty() const
{
    std::lock_guard<std::mutex> lock(WorkListLock());
    return entries_.empty();
}

std::size_t WorkList::Count() const
{
    std::lock_guard<std::mutex> lock(WorkListLock());
    return entries_.size();
}

bool TakeWorkListEntry(WorkList& list, std::string& entry)
{
    // The mutex is not recursive, so a caller must not already hold it.
    std::lock_guard<std::mutex> lock(WorkListLock());
    if (list.entries_.empty())
        return false;
    entry = std::move(list.entries_.front());
    list.entries_.pop_front();
    return true;
}

void ForEachWorkListEntry(WorkList& list, const std::function<void(const std::string&)>& account)
{
    std::string entry;
    // Another worker can take the last entry between the two calls, so the take's own result
    // decides. The lock is free again while account runs.
    while (!list.IsEmpty() && TakeWorkListEntry(list, entry))
        account(entry);
}

void WorkerEnd(RunState& state, RunKind kind)
{
    const WorkList* list = state.ListOf(kind);
    // Must precede the decrement: once the count reaches 0, the main thread may free the list.
    state.WorkListDone.store(list == nullptr || list->IsEmpty());
    state.RunningThreads.fetch_sub(1);
}

void AddMailboxCounts(RunState& state, int messageCount, int sizeKB)
{
    state.NewMailCount.fetch_add(messageCount);
    state.TotalSizeKB.fetch_add(sizeKB);
}

bool RunFinishDue(const RunState& state, RunKind kind)
{
    return state.RunningThreads.load() <= 0 && state.ListOf(kind) != nullptr;
}
