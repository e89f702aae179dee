#pragma once
// The engine side of the main window: starting, stopping and finishing check
// and delete runs, and the main-thread half of every hand-over of their
// workers. It owns no window: what it shows goes through MainWindowPort, the
// rows live in the MailListModel.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/MailListModel.h"
#include "engine/MailPlan.h"
#include "engine/MainWindowPort.h"
#include "engine/RunContext.h"

class TCheckmail;
class Tdeletemail;

class TRunController : private TRunHandOvers {
public:
    // The program's controller: AppDir, POP3 port 110, 10-second reads.
    // Every run shares the main-thread object (never null), so that a worker
    // still posting after the window and the controller are gone reaches a
    // live queue.
    TRunController(std::shared_ptr<plat::MainThread> mainThread, MainWindowPort& window, MailListModel& rows,
                   TMailPlan& plan);
    // Tests give their own folder, ports and read limit.
    TRunController(std::shared_ptr<plat::MainThread> mainThread, MainWindowPort& window, MailListModel& rows,
                   TMailPlan& plan, TRunEnvironment environment);
    // Never waits for a worker: a run still going when the program exits
    // goes on with the state it holds, and its hand-overs do nothing. Must
    // be destroyed on the main thread.
    ~TRunController() override;
    TRunController(const TRunController&) = delete;
    TRunController& operator=(const TRunController&) = delete;

    void StartSummaryCheck();
    void StartContentCheck();
    void StartDelete();
    // Asks every worker of the run that has not ended yet to end early; one
    // still waiting on its server half a second later has its connection
    // shut down, so that the run ends within about a second whatever the
    // servers do.
    void Stop();

    bool Busy() const { return ctx_->state.Busy; }
    bool CheckRunActive() const { return ctx_->state.CheckWorkList != nullptr; }
    bool DeleteRunActive() const { return ctx_->state.DeleteWorkList != nullptr; }
    const std::string& StatusText() const { return ctx_->state.StatusText; }
    const RunState& State() const { return ctx_->state; }
    const std::string& AppDir() const { return ctx_->env.appDir; }

private:
    void StartCheck(bool contentMode);
    std::vector<std::string> ReadWorkList();
    void CheckThreadTerminate(unsigned long runId, int index);
    void DeleteThreadTerminate(unsigned long runId, int index);
    void FinishCheck();
    void EnsureWorkFolders();
    // Saves the rows to tmp/all.rec; a failure is shown as the status text.
    void SaveRunList();
    // The brief report's lines, viewing texts that the report holds.
    struct TBriefReport {
        std::array<std::string, 7> texts;
        std::vector<std::string_view> lines;
    };
    void BuildBriefReport(TBriefReport& report);
    void AddLogLine(const std::string& line, bool skipDuplicate);

    // TRunHandOvers, on the main thread.
    void ShowCheckStatus(const std::string& text) override;
    void AddMailRow(const MailListRecord& record) override;
    void ShowCategoryCounts(const std::string& mailboxName, const TCategoryCounts& counts) override;
    void SettleMailRows(const std::string& accountId, const std::vector<TRowChange>& changes) override;
    void AskYesNo(const std::string& text, const std::string& caption, std::function<void(bool)> answer) override;
    void ShowDeleteStatus(const std::string& text) override;
    TRowMatch RowForMessage(const std::string& accountId, const std::string& messageId, int number, long long size,
                            const std::vector<TRowRef>& taken) override;
    void MarkRowsDeleted(const std::string& accountId, const std::vector<TDeletedRow>& rows) override;
    std::vector<TAccountRow> CollectAccountRows(const std::string& accountId) override;
    void WorkerEnded(RunKind kind, unsigned long runId, int index) override;

    MainWindowPort& window_;
    MailListModel& rows_;
    TMailPlan& plan_;
    std::shared_ptr<TRunContext> ctx_;
    std::array<std::shared_ptr<TCheckmail>, 3> checkWorkers_;
    // Each ended worker's report file, for the brief report.
    std::array<std::optional<std::string>, 3> reportTexts_;
    std::array<std::shared_ptr<Tdeletemail>, 3> deleteWorkers_;
    int workersStarted_ = 0;
    int workersEnded_ = 0;
    bool finishing_ = false;
    // The event log's lines, folded to one letter case, for the duplicate
    // test of the check's status texts.
    std::unordered_set<std::string> logLines_;
};
