// Work lists, the take step shared by the workers, and the run's counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/RunState.h"
#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "platform/IniFile.h"
#include "tests/engine/EngineDataScratch.h"

namespace {

// The first bar ends the server, the second the user, and the rest is the password; each part is
// trimmed. With a bar missing, what is left over goes to the password: "pop.x|only one" gives
// server "pop.x", no user and password "only one".
TEST(WorkListEntryTest, SplitAtTheFirstTwoBars)
{
    struct Case {
        const char* entry;
        const char* server;
        const char* user;
        const char* password;
    } cases[] = {
        {"pop.x|u|secret", "pop.x", "u", "secret"},
        {"pop.x|u|pa|ss|", "pop.x", "u", "pa|ss|"},   // the password keeps its own bars
        {" pop.x \t| u |  p w  ", "pop.x", "u", "p w"},
        {"no bar at all", "", "", "no bar at all"},
        {"pop.x|only one", "pop.x", "", "only one"},
        {"||", "", "", ""},
        {"|u|p", "", "u", "p"},                        // empty server: the workers skip it
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        WorkListParts p = SplitWorkListEntry(c.entry);
        EXPECT_EQ(p.ServerName, c.server) << c.entry;
        EXPECT_EQ(p.UserName, c.user) << c.entry;
        EXPECT_EQ(p.Password, c.password) << c.entry;
    }
    WorkListParts p = SplitWorkListEntry(MakeWorkListEntry("s", "u", "a|b"));
    EXPECT_EQ(p.Password, "a|b");
}

TEST(WorkListEntryTest, BuiltFromTheAccountsInKeyOrder)
{
    EngineDataScratch dir;
    std::string path = dir.Path("wendrake.ini");
    // The first password is scrambled in the file and holds a bar, so the entry must carry it
    // decoded and still split back correctly.
    EngineDataScratch::Write(path, "[Account]\r\n"
                                   "u1{0}=pop.one[" + ScramblePassword("pa|ss") + "]\r\n"
                                   "nobrace=pop.two[]\r\n"
                                   "u3{2}= nobracket \r\n"
                                   "u4{3}=pop.four[\r\n");
    plat::IniFile ini(path);
    std::vector<std::string> list = BuildWorkList(ini);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "pop.one|u1|pa|ss");
    EXPECT_EQ(list[1], "pop.two||");    // a key without "{": no user name
    EXPECT_EQ(list[2], "|u3|");         // a value without "[": no server, so the account is skipped
    EXPECT_EQ(list[3], "pop.four|u4|");   // "]" missing: no password
    EXPECT_EQ(SplitWorkListEntry(list[0]).Password, "pa|ss");

    // A settings file that does not exist gives an empty list, not an error.
    plat::IniFile none(dir.Path("missing.ini"));
    EXPECT_TRUE(BuildWorkList(none).empty());
}

TEST(WorkListTest, ThreeWorkersTakeEveryEntryExactlyOnce)
{
    std::vector<std::string> entries;
    for (int i = 0; i < 1000; ++i)
        entries.push_back("pop" + std::to_string(i) + "|u|p");
    WorkList list(entries);
    std::vector<std::string> taken[3];
    std::vector<std::thread> workers;
    // Each worker writes to a vector of its own, so the list is the one object the threads share.
    for (auto& mine : taken)
        workers.emplace_back([&list, &mine] {
            std::string entry;
            // Another worker can take the last entry between the two calls, so the result of the
            // take decides, not IsEmpty.
            while (!list.IsEmpty() && TakeWorkListEntry(list, entry))
                mine.push_back(entry);
        });
    for (auto& w : workers)
        w.join();

    std::vector<std::string> all;
    for (const auto& mine : taken) {
        // Each worker takes entries in list order.
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end(), [&](const std::string& a, const std::string& b) {
            // "pop12|u|p" without its first three characters is "12|u|p", and stoi stops at the
            // bar. Compared as text, 10 would come before 2.
            return std::stoi(a.substr(3)) < std::stoi(b.substr(3));
        }));
        all.insert(all.end(), mine.begin(), mine.end());
    }
    // Both sides are sorted as text, so the comparison ignores which worker took what but still
    // shows a lost or doubled entry.
    std::sort(all.begin(), all.end());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(all, entries);   // none lost, none twice
    EXPECT_TRUE(list.IsEmpty());
    // A take from an empty list returns false and leaves the caller's string as it was.
    std::string entry = "kept";
    EXPECT_FALSE(TakeWorkListEntry(list, entry));
    EXPECT_EQ(entry, "kept");
}

TEST(RunStateTest, TheLastWorkerEndMakesTheFinishDueOnce)
{
    RunState state;
    state.CheckWorkList = std::make_unique<WorkList>(std::vector<std::string>{"pop.x|u|p"});
    // Must be set before the threads start, since every WorkerEnd counts it down and the one
    // reaching zero makes the finish due.
    state.RunningThreads = 3;

    std::thread workers[3];
    for (auto& w : workers)
        w = std::thread([&state] {
            std::string entry;
            // One worker may find the single entry and the others nothing; all three still have to
            // report their end.
            while (TakeWorkListEntry(*state.CheckWorkList, entry)) {
            }
            WorkerEnd(state, RunKind::Check);
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(state.RunningThreads.load(), 0);
    EXPECT_TRUE(state.WorkListDone.load());
    EXPECT_TRUE(RunFinishDue(state, RunKind::Check));
    // The counter is zero for either kind, but only the check list exists, so the delete run has
    // nothing to finish.
    EXPECT_FALSE(RunFinishDue(state, RunKind::Delete));
    state.CheckWorkList.reset();   // the finish frees the list
    EXPECT_FALSE(RunFinishDue(state, RunKind::Check));   // a later handler does nothing
}

TEST(RunStateTest, AWorkerEndingEarlyLeavesTheListNotDone)
{
    RunState state;
    state.DeleteWorkList = std::make_unique<WorkList>(std::vector<std::string>{"a|u|p", "b|u|p"});
    state.RunningThreads = 3;
    // Three workers become two and both entries are still there, so neither the list nor the run
    // is done.
    WorkerEnd(state, RunKind::Delete);
    EXPECT_FALSE(state.WorkListDone.load());
    EXPECT_FALSE(RunFinishDue(state, RunKind::Delete));
    WorkerEnd(state, RunKind::Delete);
    WorkerEnd(state, RunKind::Delete);
    // Every worker has ended: the run finishes although entries remain.
    EXPECT_TRUE(RunFinishDue(state, RunKind::Delete));
}

TEST(RunStateTest, CountersAddUpAcrossWorkers)
{
    RunState state;
    std::thread a([&] { AddMailboxCounts(state, 2, 10); });
    std::thread b([&] { AddMailboxCounts(state, 0, 0); });
    std::thread c([&] {
        for (int i = 0; i < 1000; ++i)
            AddMailboxCounts(state, 5, 1);
    });
    a.join();
    b.join();
    c.join();
    // New mails: 2 + 0 + 1000 * 5 = 5002. Size: 10 + 0 + 1000 * 1 = 1010. A lost update in any
    // thread would make a sum smaller.
    EXPECT_EQ(state.NewMailCount.load(), 5002);
    EXPECT_EQ(state.TotalSizeKB.load(), 1010);
}

} // namespace
