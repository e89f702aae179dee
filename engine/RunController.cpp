/*
 * Runs a check or a delete pass over the configured mail accounts with up to three worker threads,
 * and carries out on the main thread what those workers hand over. StartCheck and StartDelete take
 * the same path: set Busy, read the account list into the shared run state, copy the plan, raise
 * the run id and start the workers. Each worker's end comes back through WorkerEnded, and the last
 * one to be counted frees the work list, enables the commands again and saves the rows. The run
 * state lives in a context shared with the workers, whose bridge pointer leads back to this
 * controller until the destructor clears it.
 */
#include "engine/RunController.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "engine/RuleLists.h"
#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "engine/delemail.h"
#include "engine/mailget.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/DateText.h"
#include "platform/GbkConst.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

using plat::Gbk;
using plat::IntToStr;

// True for the first caller to name a stem in a run, false for every later one. Letter case is
// folded, so "Ab1" and "AB1" are the same stem. Both start methods empty the set before their
// workers start.
bool TRunContext::ClaimStem(const std::string& stem)
{
    std::lock_guard<std::mutex> g(stemLock);
    return stemsTaken.insert(plat::UpperCase(stem)).second;
}

namespace {

TRunEnvironment WithDefaults(TRunEnvironment env)
{
    // File names are appended to appDir as it stands, as in appDir + "wendrake.ini", so a folder
    // given by the caller must end with a separator.
    if (env.appDir.empty())
        env.appDir = plat::AppDir();
    return env;
}

} // namespace

TRunController::TRunController(std::shared_ptr<plat::MainThread> mainThread, MainWindowPort& window,
                               MailListModel& rows, TMailPlan& plan)
    : TRunController(std::move(mainThread), window, rows, plan, TRunEnvironment{})
{
}

TRunController::TRunController(std::shared_ptr<plat::MainThread> mainThread, MainWindowPort& window,
                               MailListModel& rows, TMailPlan& plan, TRunEnvironment environment)
    : window_(window), rows_(rows), plan_(plan),
      ctx_(std::make_shared<TRunContext>(std::move(mainThread), WithDefaults(std::move(environment))))
{
    // The argument has been moved into the context by now, so the context's copy is the one to
    // test. Throwing before bridge is set leaves no pointer to a controller that was never built.
    if (!ctx_->main)
        throw std::invalid_argument("TRunController needs a main thread");
    ctx_->bridge = this;
}

TRunController::~TRunController()
{
    // The end callbacks test bridge before they call through it, so clearing it turns a late one
    // into a no-op.
    ctx_->bridge = nullptr;
    // Destroying a thread object that is still joinable would terminate the program, and joining
    // could wait on a server. Slots of workers that have ended are already null.
    for (auto& w : checkWorkers_)
        if (w && w->Thread().joinable())
            w->Thread().detach();
    for (auto& w : deleteWorkers_)
        if (w && w->Thread().joinable())
            w->Thread().detach();
}

std::vector<std::string> TRunController::ReadWorkList()
{
    std::vector<std::string> entries;
    {
        std::lock_guard<std::recursive_mutex> g(settings::SettingsFileLock());
        plat::IniFile ini(ctx_->env.appDir + "wendrake.ini");
        entries = BuildWorkList(ini);
    }
    // An account listed twice is checked once.
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    for (auto& e : entries) {
        WorkListParts p = SplitWorkListEntry(e);
        // The account is identified by user name and server alone: two entries that differ
        // elsewhere still count as one, and the first keeps its place in the list.
        if (seen.insert(AccountId(p.UserName, p.ServerName)).second)
            unique.push_back(std::move(e));
    }
    return unique;
}

void TRunController::StartSummaryCheck() { StartCheck(false); }
void TRunController::StartContentCheck() { StartCheck(true); }

// Starts a check run, or leaves the controller idle again with a message when it cannot. A
// successful start returns with Busy still set; FinishCheck clears it later.
void TRunController::StartCheck(bool contentMode)
{
    RunState& st = ctx_->state;
    try {
        std::lock_guard<std::recursive_mutex> g(settings::SettingsFileLock());
        plat::IniFile ini(ctx_->env.appDir + "wendrake.ini");
        ini.WriteBool(settings::kCommon, "chkContent", !contentMode);
    } catch (...) {
        // Nothing reads the key; a settings file that cannot be written does
        // not keep the check from starting.
    }
    // Busy is shared with delete runs, so a check asked for during a delete is refused as well.
    // The test comes before the rows and the log are cleared, which keeps the display of the run
    // in progress.
    if (st.Busy || st.CheckWorkList) {
        window_.ShowMessage(Gbk("正在检测邮件！"), Gbk("注意！"), true);
        return;
    }
    rows_.Clear();
    window_.ClearEventLog();
    logLines_.clear();
    st.Busy = true;
    window_.SetCheckCommandsEnabled(false);

    // Both kinds of run use these two counters; Busy keeps the runs apart. They must be zero
    // before the first Start, because the end of the run is found by comparing them.
    workersStarted_ = 0;
    workersEnded_ = 0;
    reportTexts_ = {};
    try {
        std::vector<std::string> entries = ReadWorkList();
        st.CheckWorkList = std::make_unique<WorkList>(entries);
        st.AccountCount = static_cast<int>(entries.size());
        // With no worker started, no WorkerEnded call will come to close the run, so everything
        // set so far is undone here. The rows and the event log have already been emptied.
        if (entries.empty()) {
            window_.ShowMessage(Gbk("你必须指定至少一个邮件帐号才能检查!"), Gbk("帐号设置错误！"), true);
            st.CheckWorkList.reset();
            st.WorkListDone = true;
            st.RunningThreads = 0;
            st.Busy = false;
            window_.SetCheckCommandsEnabled(true);
            return;
        }
        st.NewMailCount = 0;
        st.TotalSizeKB = 0;
        st.WorkListDone = false;
        // Set to the full number before any worker exists, so that one that ends early lowers a
        // count that already includes it.
        st.RunningThreads = 3;
        EnsureWorkFolders();
        {
            std::lock_guard<std::recursive_mutex> g(settings::SettingsFileLock());
            plat::IniFile ini(ctx_->env.appDir + "wendrake.ini");
            ExportRuleLists(ini, ctx_->env.appDir);
        }
        st.CheckLocks = std::make_unique<std::array<std::mutex, 3>>();
        st.ContentMode = contentMode;
        // The run works from a copy, so changes made to the plan while it is going do not reach
        // it.
        st.RunPlan = plan_;
        {
            std::lock_guard<std::mutex> g(ctx_->stemLock);
            ctx_->stemsTaken.clear();
        }
        // Raised before the workers start and captured by value in their callbacks: an end notice
        // that belongs to an earlier run no longer matches and is dropped.
        const unsigned long runId = ++ctx_->runId;
        for (int i = 0; i < 3; ++i) {
            std::shared_ptr<TCheckmail> w;
            if (i == 0)
                w = std::make_shared<TCheckmail1>(ctx_, contentMode);
            else if (i == 1)
                w = std::make_shared<TCheckmail2>(ctx_, contentMode);
            else
                w = std::make_shared<TCheckmail3>(ctx_, contentMode);
            // The callback holds the context weakly, so it does not keep it alive and finds
            // nothing to call once the context is gone.
            std::weak_ptr<TRunContext> weak = ctx_;
            try {
                w->Start(w, [weak, runId, i] {
                    if (auto ctx = weak.lock(); ctx && ctx->bridge)
                        ctx->bridge->WorkerEnded(RunKind::Check, runId, i + 1);
                });
            } catch (...) {
                // A worker that could not be started never lowers the count.
                st.RunningThreads -= 3 - i;
                // Without a first worker there is no run, and the outer handler undoes the start.
                // Otherwise the run goes on with those already started: if the second fails (i ==
                // 1), the count drops by 2, leaving the first worker's share.
                if (i == 0)
                    throw;
                break;
            }
            // The slot is filled only after Start has returned. This relies on WorkerEnded running
            // on the main thread, after this loop, since it ignores a notice whose slot is null.
            checkWorkers_[i] = w;
            st.CheckThreads[i] = w.get();
            ++workersStarted_;
        }
    } catch (const std::exception& e) {
        // Both Busy and a leftover work list would make the next start refuse, so the two are
        // cleared together with the rest of the run state.
        window_.ShowMessage(Gbk("检测无法开始：") + e.what(), Gbk("错误"), true);
        st.CheckWorkList.reset();
        st.CheckLocks.reset();
        st.WorkListDone = true;
        st.RunningThreads = 0;
        st.Busy = false;
        window_.SetCheckCommandsEnabled(true);
    }
}

// Unlike a check, a delete refuses silently when a run is active, and it keeps the rows:
// RowForMessage matches messages on the server against them.
void TRunController::StartDelete()
{
    RunState& st = ctx_->state;
    if (st.Busy || st.DeleteWorkList)
        return;
    st.Busy = true;
    st.RunningThreads = 3;
    window_.SetDeleteCommandEnabled(false);
    workersStarted_ = 0;
    workersEnded_ = 0;
    try {
        std::vector<std::string> entries = ReadWorkList();
        st.DeleteWorkList = std::make_unique<WorkList>(entries);
        if (entries.empty()) {
            window_.ShowMessage(Gbk("你必须指定至少一个邮件帐号才能检查!"), Gbk("帐号设置错误！"), true);
            st.DeleteWorkList.reset();
            st.Busy = false;
            st.RunningThreads = 0;
            window_.SetDeleteCommandEnabled(true);
            return;
        }
        st.RunPlan = plan_;
        EnsureWorkFolders();
        {
            std::lock_guard<std::mutex> g(ctx_->stemLock);
            ctx_->stemsTaken.clear();
        }
        // The same counter as for checks, so a late notice from a check cannot pass for one of
        // this run.
        const unsigned long runId = ++ctx_->runId;
        for (int i = 0; i < 3; ++i) {
            std::shared_ptr<Tdeletemail> w;
            if (i == 0)
                w = std::make_shared<Tdeletemail1>(ctx_);
            else if (i == 1)
                w = std::make_shared<Tdeletemail2>(ctx_);
            else
                w = std::make_shared<Tdeletemail3>(ctx_);
            std::weak_ptr<TRunContext> weak = ctx_;
            try {
                w->Start(w, [weak, runId, i] {
                    if (auto ctx = weak.lock(); ctx && ctx->bridge)
                        ctx->bridge->WorkerEnded(RunKind::Delete, runId, i + 1);
                });
            } catch (...) {
                // The worker that failed and those after it will not lower the count themselves.
                // With i == 2 only one is taken off, and the run continues with two workers.
                st.RunningThreads -= 3 - i;
                if (i == 0)
                    throw;
                break;
            }
            deleteWorkers_[i] = w;
            st.DeleteThreads[i] = w.get();
            ++workersStarted_;
        }
    } catch (const std::exception& e) {
        window_.ShowMessage(Gbk("清除无法开始：") + e.what(), Gbk("错误"), true);
        st.DeleteWorkList.reset();
        st.Busy = false;
        st.RunningThreads = 0;
        window_.SetDeleteCommandEnabled(true);
    }
}

void TRunController::SaveRunList()
{
    const std::string path = ctx_->env.appDir + "tmp/all.rec";
    // The result is an error code, with 0 for success.
    const int err = rows_.SaveMailList(path);
    if (err == 0)
        return;
    // The list the tree's root shows would be missing or short: said where
    // the run's other news is.
    ctx_->state.StatusText = Gbk("邮件列表无法保存到 ") + path + Gbk("：") + plat::ErrorText(err);
    window_.SetStatusPanel(kPanelStatus, ctx_->state.StatusText);
    // Logged without the duplicate test, so a repeated failure shows up each time.
    AddLogLine(ctx_->state.StatusText, false);
}

void TRunController::EnsureWorkFolders()
{
    // A link put in the place of tmp or tmp/deleted since start-up would
    // take the run's files elsewhere: it is replaced by a real folder.
    const std::string tmp = ctx_->env.appDir + "tmp";
    // The outer folder comes first, because the second call works inside it.
    plat::EnsureRealFolder(tmp);
    plat::EnsureRealFolder(tmp + "/deleted");
}

// Only asks; the run is still closed by the WorkerEnded calls that follow. The raw pointers are
// set to null before their workers are released, so a non-null one can be used here.
void TRunController::Stop()
{
    for (auto* w : ctx_->state.DeleteThreads)
        if (w)
            w->Terminate();
    for (auto* w : ctx_->state.CheckThreads)
        if (w)
            w->Terminate();
}

void TRunController::WorkerEnded(RunKind kind, unsigned long runId, int index)
{
    if (kind == RunKind::Check)
        CheckThreadTerminate(runId, index);
    else
        DeleteThreadTerminate(runId, index);
}

// Takes in one ended check worker and finishes the run after the last. A second notice for the
// same worker finds its slot null and changes nothing. It joins the thread, so it must not run on
// the worker's own thread.
void TRunController::CheckThreadTerminate(unsigned long runId, int index)
{
    RunState& st = ctx_->state;
    if (runId != ctx_->runId || index < 1 || index > 3)
        return;
    auto& w = checkWorkers_[index - 1];
    if (!w)
        return;
    // The routine is over; wait for the thread itself to be gone.
    if (w->Thread().joinable())
        w->Thread().join();
    st.CheckThreads[index - 1] = nullptr;
    // The report has to be taken out before the slot lets go of the worker; BuildBriefReport uses
    // it once the run is over.
    reportTexts_[index - 1] = std::move(w->ReportText);
    w.reset();
    ++workersEnded_;
    // The comparison is with the workers really started, not with three: if only two started, the
    // second end finishes the run. finishing_ keeps a call that arrives during FinishCheck from
    // entering it again.
    if (finishing_ || workersEnded_ < workersStarted_ || st.RunningThreads > 0 || !st.CheckWorkList)
        return;
    FinishCheck();
}

// Fills texts 0 and 1 with title and time, 2 to 4 with the worker reports, and 5 and 6 with the
// closing lines. The lines are views into those texts, so the texts must stay unchanged and in
// place for as long as the lines are used.
void TRunController::BuildBriefReport(TBriefReport& report)
{
    auto& t = report.texts;
    t[0] = Gbk("邮件检测报告");
    t[1] = Gbk("检测时间: ") + plat::DateTimeToStr(plat::Now());
    for (int i = 1; i <= 3; ++i) {
        // A report handed over by the worker is preferred; without one, its file is read,
        // tmp/mailMsg1.tmp for the first worker. If that fails too, the part stays empty and the
        // rest of the report is still built.
        if (auto& kept = reportTexts_[i - 1]) {
            t[1 + i] = std::move(*kept);
            kept.reset();
        } else if (!plat::ReadWholeFile(ctx_->env.appDir + "tmp/mailMsg" + std::to_string(i) + ".tmp", t[1 + i])) {
            t[1 + i].clear();
        }
    }
    t[5] = RepeatText("=", 50);
    t[6] = "Velmora reported";
    std::array<std::vector<std::string_view>, 3> parts;
    // Starts at 4 for the title, the time and the two closing lines. Reports of 5, 0 and 3 lines
    // bring it to 12.
    std::size_t total = 4;
    for (int i = 0; i < 3; ++i) {
        parts[i] = SplitByteLines(t[2 + i]);   // a NUL is no end of a report
        total += parts[i].size();
    }
    auto& lines = report.lines;
    lines.reserve(total);
    lines.push_back(t[0]);
    lines.push_back(t[1]);
    for (const auto& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    lines.push_back(t[5]);
    lines.push_back(t[6]);
}

// Closes a check run after its last worker has been joined. Whatever fails while the news is shown
// is swallowed, so that the work list and Busy are released in any case.
void TRunController::FinishCheck()
{
    RunState& st = ctx_->state;
    finishing_ = true;
    st.CheckLocks.reset();
    try {
        int found = st.NewMailCount;
        if (found > 0) {
            window_.UpdateTrayIcon(Gbk("新到邮件") + IntToStr(found) + Gbk("封"), true, 11);
            if (st.RunPlan.CheckSummary) {
                window_.BringUpWithoutActivating();
                st.StatusText = Gbk("新到邮件：") + IntToStr(found);
                window_.SetStatusPanel(kPanelStatus, st.StatusText);
                // A report that cannot be built or shown costs only the report; the tray icon and
                // the status text set above remain.
                try {
                    TBriefReport report;
                    BuildBriefReport(report);
                    window_.SetBriefReport(report.lines);
                } catch (...) {
                    window_.ShowMessage("Cannot read any message from Wendrake!", "error!", false);
                }
            }
        }
    } catch (...) {
    }
    st.CheckWorkList.reset();
    st.Busy = false;
    window_.SetCheckCommandsEnabled(true);
    window_.SetStatusPanel(kPanelStatus, st.StatusText);
    // Comes after the status panel is set, so that a failed save can replace the text there with
    // its own message.
    SaveRunList();
    finishing_ = false;
}

// The counterpart of CheckThreadTerminate for delete runs, with the same tests for stale and
// repeated notices. There is no report to collect, so the run is closed right here.
void TRunController::DeleteThreadTerminate(unsigned long runId, int index)
{
    RunState& st = ctx_->state;
    if (runId != ctx_->runId || index < 1 || index > 3)
        return;
    auto& w = deleteWorkers_[index - 1];
    if (!w)
        return;
    if (w->Thread().joinable())
        w->Thread().join();
    st.DeleteThreads[index - 1] = nullptr;
    w.reset();
    ++workersEnded_;
    if (finishing_ || workersEnded_ < workersStarted_ || st.RunningThreads > 0 || !st.DeleteWorkList)
        return;
    finishing_ = true;
    st.Busy = false;
    window_.SetDeleteCommandEnabled(true);
    st.DeleteWorkList.reset();
    SaveRunList();
    finishing_ = false;
}

void TRunController::AddLogLine(const std::string& text, bool skipDuplicate)
{
    std::string line = text + ": " + plat::DateTimeToStr(plat::Now());
    // The time is part of the line, so the same text counts as a duplicate only while the
    // displayed time is the same. The line is remembered even when skipDuplicate is false, and the
    // set is emptied when a check starts.
    bool fresh = logLines_.insert(plat::UpperCase(line)).second;
    if (fresh || !skipDuplicate)
        window_.AppendEventLog(line);
}

void TRunController::ShowCheckStatus(const std::string& text)
{
    const RunState& st = ctx_->state;
    using plat::GbkConst;   // a status line comes for every message
    window_.SetStatusPanel(kPanelAccounts, GbkConst<"邮箱：">() + IntToStr(st.AccountCount) + GbkConst<"个">());
    window_.SetStatusPanel(kPanelMails, GbkConst<"邮件：">() + IntToStr(st.NewMailCount) + GbkConst<"封">());
    window_.SetStatusPanel(kPanelSize, GbkConst<"占用空间：">() + IntToStr(st.TotalSizeKB) + "KB");
    window_.SetStatusPanel(kPanelStatus, text);
    // Kept because FinishCheck puts this text into the panel again at the end of the run.
    ctx_->state.StatusText = text;
    AddLogLine(text, true);
}

void TRunController::ShowDeleteStatus(const std::string& text)
{
    window_.SetStatusPanel(kPanelStatus, text);
    ctx_->state.StatusText = text;
    // Every delete message is logged, even one that repeats the line before it.
    AddLogLine(text, false);
}

void TRunController::AddMailRow(const MailListRecord& record) { rows_.AddMailRow(record); }

// Puts the counts behind the captions of an account's child nodes. The account is found by
// comparing trimmed captions or ids with mailboxName, which therefore has to come without
// surrounding blanks.
void TRunController::ShowCategoryCounts(const std::string& mailboxName, const TCategoryCounts& counts)
{
    TAccountTreeView tree = window_.AccountTree();
    std::unordered_map<std::string, std::size_t> captionIndex;
    // emplace keeps the first entry, so of two captions that differ only in letter case the
    // earlier one decides the account id.
    for (std::size_t i = 0; i < tree.accountCaptions.size(); ++i)
        captionIndex.emplace(plat::UpperCase(tree.accountCaptions[i]), i);
    const std::pair<const char*, int> children[4] = {{"友好邮件", counts.friendly},
                                                     {"可疑邮件", counts.suspect},
                                                     {"垃圾邮件", counts.spam},
                                                     {"已猎杀邮件", counts.killed}};
    for (std::size_t n = 0; n < tree.nodes.size(); ++n) {
        std::string caption = tree.nodes[n].caption;
        auto it = captionIndex.find(plat::UpperCase(caption));
        // A node whose caption belongs to an account is compared by that account's id; any other
        // node is compared by its own caption. The bounds test covers an id list shorter than the
        // caption list.
        if (it != captionIndex.end() && it->second < tree.accountIds.size())
            caption = tree.accountIds[it->second];
        if (plat::Trim(caption) != mailboxName)
            continue;
        // A node with fewer than four children gets just the first captions, in the order of the
        // table above.
        int count = std::min(tree.nodes[n].childCount, 4);
        for (int c = 0; c < count; ++c) {
            std::string text = Gbk(children[c].first);
            // A count of 3 gives the caption followed by " (3)"; a count of 0 leaves it bare,
            // which also removes a number shown earlier.
            if (children[c].second > 0)
                text += " (" + IntToStr(children[c].second) + ")";
            window_.SetCategoryCaption(static_cast<int>(n), c, text);
        }
        break;
    }
}

void TRunController::SettleMailRows(const std::string& accountId, const std::vector<TRowChange>& changes)
{
    // A long mailbox may renumber thousands of rows: they are looked up in
    // one pass, not one scan of the list for each.
    const std::string id = plat::Trim(accountId);
    std::unordered_map<std::string, std::size_t> rowOf;
    // Runs from the last row to the first, so that the lowest index overwrites the others. Testing
    // before decrementing keeps the unsigned index from wrapping when the list is empty.
    for (std::size_t i = rows_.RowCount(); i-- > 0;) {
        const MailListRow& row = rows_.Row(i);
        // The line break between key and number keeps pairs such as "a1" with "2" and "a" with
        // "12" apart.
        if (plat::Trim(row.SubItems[siMailbox]) == id)
            rowOf[plat::Trim(row.SubItems[siMessageKey]) + '\n' + row.SubItems[siSeqNo]] = i;   // the first wins
    }
    // The lookups use the numbers as they were before the first change. With 5 to 4 and 6 to 5
    // under one key, the second change still finds the row that was 6, not the one just
    // renumbered.
    for (const auto& c : changes) {
        auto it = rowOf.find(plat::Trim(c.key) + '\n' + c.seqNo);
        if (it == rowOf.end())
            continue;
        const std::size_t i = it->second;
        if (!c.reverted) {
            rows_.SetSubItem(i, siSeqNo, c.newSeqNo);
            continue;
        }
        // A reverted row is rebuilt from its record in full, tick included, instead of only
        // getting a new number.
        MailListRow row = RowFromRecord(c.record);
        for (int s = 0; s < kMailListSubItems; ++s)
            rows_.SetSubItem(i, s, row.SubItems[s]);
        rows_.SetChecked(i, row.Checked);
    }
}

void TRunController::AskYesNo(const std::string& text, const std::string& caption, std::function<void(bool)> answer)
{
    window_.AskYesNo(text, caption, std::move(answer));
}

namespace {

// A number or size text of a row without its deletion mark; -1 when it
// holds none.
long long RowNumber(const std::string& text)
{
    std::string n = plat::Trim(text);
    // One trailing mark is dropped, so " 12!" gives 12. Callers take -1 to mean that the value is
    // unknown.
    if (!n.empty() && n.back() == '!')
        n.pop_back();
    return plat::StrToInt64Def(n, -1);
}

} // namespace

// Finds the one row that stands for a message on the server. The result stays not found when there
// is no candidate or when several remain, so that a doubtful message is not tied to a wrong row.
TRowMatch TRunController::RowForMessage(const std::string& accountId, const std::string& messageId, int number,
                                        long long size, const std::vector<TRowRef>& taken)
{
    TRowMatch match;
    const std::string id = plat::Trim(accountId), key = plat::Trim(messageId);
    if (key.empty())
        return match;
    // A message delivered twice, or one whose Message-ID another copies,
    // shares its key with other rows: the number and size the check recorded
    // tell them apart, and a message that none tells apart is left alone.
    std::vector<std::size_t> sized;
    for (std::size_t i = 0; i < rows_.RowCount(); ++i) {
        const MailListRow& row = rows_.Row(i);
        // A '!' in the size means the row is already marked as deleted, so it can no longer stand
        // for a message that is still there.
        if (plat::Trim(row.SubItems[siMailbox]) != id || plat::Trim(row.SubItems[siMessageKey]) != key ||
            row.SubItems[siSize].find('!') != std::string::npos)
            continue;
        const TRowRef ref{key, row.SubItems[siSeqNo]};
        if (std::find(taken.begin(), taken.end(), ref) != taken.end())
            continue;
        const long long rowSize = RowNumber(row.SubItems[siSize]);
        // Sizes rule a row out only when both are known; a size of -1 on either side keeps it as a
        // candidate.
        if (size >= 0 && rowSize >= 0 && rowSize != size)
            continue;
        sized.push_back(i);
    }
    std::vector<std::size_t> numbered;
    // Example: two rows of the right size numbered 5 and 7, and a message numbered 7, give the
    // second row. For a message numbered 4 neither fits, both stay candidates, and no match is
    // returned.
    for (std::size_t i : sized)
        if (RowNumber(rows_.Row(i).SubItems[siSeqNo]) == number)
            numbered.push_back(i);
    // The numbers may be out of date (a message went since the check): a
    // key with one row of that size is that row whatever its number.
    const std::vector<std::size_t>& pick = numbered.empty() ? sized : numbered;
    if (pick.size() != 1)
        return match;
    const MailListRow& row = rows_.Row(pick[0]);
    for (std::size_t i : sized)
        if (i != pick[0] && rows_.Row(i).SubItems[siSeqNo] == row.SubItems[siSeqNo])
            return match;   // two rows that even their numbers do not tell apart
    match.found = true;
    match.ticked = row.Checked;
    // The row is named by key and number text instead of by index; MarkRowsDeleted looks for the
    // same pair.
    match.row = {key, row.SubItems[siSeqNo]};
    return match;
}

// Marks one row for each entry. The keys in the entries must be trimmed, as RowForMessage returns
// them, because only the row's side is trimmed here.
void TRunController::MarkRowsDeleted(const std::string& accountId, const std::vector<TDeletedRow>& deleted)
{
    const std::string id = plat::Trim(accountId);
    for (const TDeletedRow& d : deleted) {
        for (std::size_t i = 0; i < rows_.RowCount(); ++i) {
            const MailListRow& row = rows_.Row(i);
            if (plat::Trim(row.SubItems[siMailbox]) != id || plat::Trim(row.SubItems[siMessageKey]) != d.row.key ||
                row.SubItems[siSeqNo] != d.row.seqNo || row.SubItems[siSize].find('!') != std::string::npos)
                continue;
            // Without a size text the row's own size is used. The mark is added only if it is not
            // there yet: "40" becomes "40!", and "40!" stays as it is.
            std::string size = d.sizeText.empty() ? PadLeft(row.SubItems[siSize], 8) : d.sizeText;
            if (size.find('!') == std::string::npos)
                size += "!";
            rows_.SetSubItem(i, siDeleteState, "Deleted");
            // This mark, not the state column, is what keeps the row out of later matches here and
            // in RowForMessage.
            rows_.SetSubItem(i, siSize, size);
            break;
        }
    }
}

// Returns the account's rows in list order as a separate list. Rows marked as deleted are
// included, unlike in RowForMessage.
std::vector<TAccountRow> TRunController::CollectAccountRows(const std::string& accountId)
{
    std::vector<TAccountRow> out;
    const std::string id = plat::Trim(accountId);
    for (const auto& row : rows_.Rows()) {
        if (plat::Trim(row.SubItems[siMailbox]) != id)
            continue;
        TAccountRow r;
        r.record = RecordFromRow(row);
        r.ticked = row.Checked;
        r.shownVerdict = plat::Trim(row.SubItems[siVerdict]);
        out.push_back(std::move(r));
    }
    return out;
}
