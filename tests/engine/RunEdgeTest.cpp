// Edges of the check and delete runs: workers that lose their report or
// result files, accounts whose files would clash, end-of-thread calls that
// must do nothing, odd account trees, the skip size of a content check, the
// summary switched off, Stop and refused starts, and the mass-clearing
// threshold.
#include "tests/engine/RunTestKit.h"

#include <fstream>
#include <set>

#include "engine/WinReg.h"

#include "tests/servers/Dovecot.h"
#include "tests/servers/FakeServer.h"

using namespace runtest;

namespace {

// As root a read-only file is still writable: a folder in its place is not.
void Block(const AppFolder& app, const std::string& rel)
{
    std::filesystem::create_directories(app.Dir() + rel);
}

std::string Reports(const AppFolder& app)
{
    std::string all;
    for (const char* f : {"tmp/mailMsg1.tmp", "tmp/mailMsg2.tmp", "tmp/mailMsg3.tmp"})
        if (std::filesystem::is_regular_file(app.Dir() + f))
            all += app.Read(f);
    return all;
}

int Count(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

int CountStatus(const RecorderPort& port, const std::string& text)
{
    int n = 0;
    for (const auto& s : port.statusTexts)
        n += s == text;
    return n;
}

// A message whose POP3 size is exactly `size` bytes (LF stored, CR LF counted).
std::string MailOfSize(const std::string& id, const std::string& bodyWord, long long size)
{
    std::string m = Mail("a@ok.example", "u@h", "sized", id, "", bodyWord + "\n");
    long long pad = size - Pop3Size(m);
    if (pad < 0)
        throw std::logic_error("message too large for the size asked");
    return Mail("a@ok.example", "u@h", "sized", id, "", bodyWord + std::string(static_cast<std::size_t>(pad), 'p') + "\n");
}

// The main-thread half of the hand-overs, as the workers see it.
TRunHandOvers& Bridge(TRunController& c)
{
    // A C-style cast may name a private base: the test plays a worker whose
    // end-of-thread call arrives late.
    return *(TRunHandOvers*)&c;
}

class RunEdge : public DovecotSuite<RunEdge> {};

// Workers 1 and 2 cannot create their report files, so worker 3 alone takes
// the accounts, in list order: a clash of result-file names and result files
// that cannot be created each fail one account, and the worker goes on.
TEST_F(RunEdge, OneWorkerLeftGoesOnPastFailedAccounts)
{
    auto& s = *server_;
    s.AddUser("u2", "pw");
    s.AddUser("rf", "pw");
    s.AddUser("ok1", "pw");
    s.AddMessage("u2", Mail("a@ok.example", "u2@h", "first account", "<first@x>"));
    s.AddMessage("rf", Mail("a@ok.example", "rf@h", "never read", "<never@x>"));
    s.AddMessage("ok1", Mail("a@ok.example", "ok1@h", "last account", "<last@x>"));

    AppFolder app;
    Block(app, "tmp/mailMsg1.tmp");
    Block(app, "tmp/mailMsg2.tmp");
    Block(app, "tmp/rf2127.0.0.1.spa");
    // "u2" on 127.0.0.1 and "u" on 2127.0.0.1 both file as u22127.0.0.1.
    app.WriteSettings({{"u2", "127.0.0.1", "pw"},
                       {"u", "2127.0.0.1", "pw"},
                       {"rf", "127.0.0.1", "pw"},
                       {"ok1", "127.0.0.1", "pw"}});
    Harness h(app, Ports());
    h.port.SetAccounts({"u2[127.0.0.1]", "u[2127.0.0.1]", "rf[127.0.0.1]", "ok1[127.0.0.1]"});
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    h.main.Pump();

    EXPECT_TRUE(h.port.SawStatus("u2[127.0.0.1]" + U(" 共有 1 封新邮件等待您接收!")));
    EXPECT_TRUE(h.port.SawStatusStarting("u[2127.0.0.1]" + U("检查新邮件信息失败!")));
    EXPECT_FALSE(h.port.SawStatusStarting(U("正在检测邮箱 2127.0.0.1")));
    EXPECT_TRUE(h.port.SawStatus("rf[127.0.0.1]" + U("检查新邮件信息失败!（Is a directory）")));
    EXPECT_FALSE(h.port.SawStatus(U("正在检测邮箱 127.0.0.1[rf]")));
    EXPECT_TRUE(h.port.SawStatus("ok1[127.0.0.1]" + U(" 共有 1 封新邮件等待您接收!")));
    EXPECT_EQ(s.Messages("rf").size(), 1u);

    // The clashing account wrote nothing into the first one's files.
    auto sha = app.Records("tmp/u22127.0.0.1.sha");
    ASSERT_EQ(sha.size(), 1u);
    EXPECT_EQ(sha[0].Mailbox, "u2[127.0.0.1]");
    ASSERT_EQ(h.rows.RowCount(), 2u);
    EXPECT_EQ(h.rows.Row(0).SubItems[siMessageKey], "<first@x>");
    EXPECT_EQ(h.rows.Row(1).SubItems[siMessageKey], "<last@x>");

    // Failed accounts get no category counts.
    EXPECT_EQ(h.port.captions[0][1], U("可疑邮件 (1)"));
    EXPECT_EQ(h.port.captions[1][1], "");
    EXPECT_EQ(h.port.captions[2][1], "");
    EXPECT_EQ(h.port.captions[3][1], U("可疑邮件 (1)"));

    // Worker 3's report holds both mailboxes; the brief report shows it.
    std::string report = app.Read("tmp/mailMsg3.tmp");
    EXPECT_EQ(Count(report, std::string(50, '*')), 2);
    EXPECT_NE(report.find("<first@x>"), std::string::npos);
    EXPECT_NE(report.find("<last@x>"), std::string::npos);
    EXPECT_EQ(h.port.reportsSet, 1);
    EXPECT_EQ(h.port.checkEnabled, 1);
}

// No worker can create its report file: no account is touched, and the run
// still finishes although its work list is not empty.
TEST_F(RunEdge, NoReportFileNoAccount)
{
    server_->AddUser("norep", "pw");
    server_->AddMessage("norep", Mail("a@ok.example", "norep@h", "x", "<norep@x>"));
    AppFolder app;
    for (const char* f : {"tmp/mailMsg1.tmp", "tmp/mailMsg2.tmp", "tmp/mailMsg3.tmp"})
        Block(app, f);
    app.WriteSettings({{"norep", "127.0.0.1", "pw"}});
    Harness h(app, Ports());
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle(20000));
    h.main.Pump();
    EXPECT_FALSE(h.controller->CheckRunActive());
    EXPECT_EQ(h.port.checkEnabled, 1);
    EXPECT_EQ(h.rows.RowCount(), 0u);
    EXPECT_FALSE(app.Exists("tmp/norep2127.0.0.1.new"));
    EXPECT_FALSE(h.port.SawStatusStarting(U("正在检测邮箱")));
    EXPECT_EQ(h.port.reportsSet, 0);
    EXPECT_TRUE(app.Exists("tmp/all.rec"));
}

// End-of-thread calls that come late: from an earlier run, or while the
// finish shows its message box. Neither finishes anything again.
TEST_F(RunEdge, LateEndOfThreadCallsDoNothing)
{
    server_->AddUser("late", "pw");
    server_->AddMessage("late", Mail("a@ok.example", "late@h", "x", "<late@x>"));
    AppFolder app;
    app.WriteSettings({{"late", "127.0.0.1", "pw"}});
    Harness h(app, Ports());

    // Run 1: the brief report fails, so the finish shows its box; inside it
    // every worker's end arrives once more, and a new check is refused.
    class Wrapper : public MainWindowPort {
    public:
        Wrapper(RecorderPort& inner, std::function<void()>& box) : inner_(inner), box_(box) {}
        void SetStatusPanel(int p, const std::string& t) override { inner_.SetStatusPanel(p, t); }
        void AppendEventLog(const std::string& l) override { inner_.AppendEventLog(l); }
        void ClearEventLog() override { inner_.ClearEventLog(); }
        TAccountTreeView AccountTree() override { return inner_.AccountTree(); }
        void SetCategoryCaption(int n, int c, const std::string& t) override { inner_.SetCategoryCaption(n, c, t); }
        void SetBriefReport(const std::vector<std::string_view>& lines) override
        {
            if (failReport)
                throw std::runtime_error("report");
            inner_.SetBriefReport(lines);
        }
        void SetCheckCommandsEnabled(bool e) override { inner_.SetCheckCommandsEnabled(e); }
        void SetDeleteCommandEnabled(bool e) override { inner_.SetDeleteCommandEnabled(e); }
        void ShowMessage(const std::string& text, const std::string& caption, bool owned) override
        {
            inner_.ShowMessage(text, caption, owned);
            if (caption == "error!")
                box_();
        }
        void AskYesNo(const std::string& t, const std::string& c, std::function<void(bool)> a) override
        {
            inner_.AskYesNo(t, c, std::move(a));
        }
        void BringUpWithoutActivating() override { inner_.BringUpWithoutActivating(); }
        void UpdateTrayIcon(const std::string& t, bool u, int i) override { inner_.UpdateTrayIcon(t, u, i); }
        bool failReport = true;

    private:
        RecorderPort& inner_;
        std::function<void()>& box_;
    };
    int boxes = 0;
    bool busyInBox = false;
    std::size_t rowsInBox = 0;
    std::function<void()> inBox;
    Wrapper window(h.port, inBox);
    TRunEnvironment env;
    env.appDir = app.Dir();
    env.pop3Port = Ports();
    TRunController controller(h.mainThread, window, h.rows, h.plan, env);
    TRunHandOvers& late = Bridge(controller);
    inBox = [&] {
        ++boxes;
        for (unsigned long run : {0ul, 1ul, 2ul})
            for (int i = 1; i <= 3; ++i) {
                late.WorkerEnded(RunKind::Check, run, i);
                late.WorkerEnded(RunKind::Delete, run, i);
            }
        controller.StartSummaryCheck();
        h.main.Pump();
        busyInBox = controller.Busy();
        rowsInBox = h.rows.RowCount();
    };

    controller.StartSummaryCheck();
    ASSERT_TRUE(h.main.PumpUntil([&] { return !controller.Busy(); }, 60000));
    h.main.Pump();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(busyInBox);
    EXPECT_EQ(rowsInBox, 1u);
    EXPECT_EQ(h.port.checkDisabled, 1);
    EXPECT_EQ(h.port.checkEnabled, 1);
    ASSERT_EQ(h.port.messages.size(), 2u);
    EXPECT_EQ(h.port.messages[0], std::make_pair(std::string("Cannot read any message from Wendrake!"), std::string("error!")));
    EXPECT_EQ(h.port.messages[1].first, U("正在检测邮件！"));
    EXPECT_FALSE(controller.CheckRunActive());
    EXPECT_EQ(app.Records("tmp/all.rec").size(), 1u);

    // After the run: its workers' ends once more change nothing.
    for (int i = 1; i <= 3; ++i)
        late.WorkerEnded(RunKind::Check, 1, i);
    h.main.Pump();
    EXPECT_EQ(h.port.checkEnabled, 1);
    EXPECT_FALSE(controller.Busy());

    // Run 2: the ends of run 1 arrive while it works; it still ends once,
    // after its own workers, with every row.
    window.failReport = false;
    server_->AddMessage("late", Mail("a@ok.example", "late@h", "y", "<late2@x>"));
    int lateCalls = 0;
    bool busyAfterLateCalls = true;
    h.port.onStatus = [&](const std::string& t) {
        if (t != U("正在检查第 1 封邮件！") || lateCalls)
            return;
        for (int i = 1; i <= 3; ++i)
            late.WorkerEnded(RunKind::Check, 1, i), ++lateCalls;
        busyAfterLateCalls = controller.Busy();
    };
    controller.StartSummaryCheck();
    ASSERT_TRUE(h.main.PumpUntil([&] { return !controller.Busy(); }, 60000));
    h.main.Pump();
    EXPECT_EQ(lateCalls, 3);
    EXPECT_TRUE(busyAfterLateCalls);
    EXPECT_EQ(h.port.checkEnabled, 2);
    EXPECT_EQ(h.rows.RowCount(), 2u);
    EXPECT_EQ(app.Records("tmp/all.rec").size(), 2u);
    EXPECT_EQ(boxes, 1);
}

// Account nodes with fewer than four category children, none at all, and a
// caption made unique that leads to its account through the two lists.
TEST_F(RunEdge, CategoryCountsOnOddTrees)
{
    auto& s = *server_;
    for (const char* u : {"two1", "none1", "uniq1"}) {
        s.AddUser(u, "pw");
        s.AddMessage(u, Mail("a@bad.example", std::string(u) + "@h", "spam", std::string("<") + u + "-1@x>"));
        s.AddMessage(u, Mail("a@ok.example", std::string(u) + "@h", "plain", std::string("<") + u + "-2@x>"));
    }
    AppFolder app;
    app.WriteSettings({{"two1", "127.0.0.1", "pw"}, {"none1", "127.0.0.1", "pw"}, {"uniq1", "127.0.0.1", "pw"}},
                      {{"RMail_addr", {"bad.example"}}});
    Harness h(app, Ports());
    auto& t = h.port.tree;
    t.nodes = {{"two1[127.0.0.1]", 2}, {"none1[127.0.0.1]", 0}, {"Mine (2)", 4}, {"uniq1[127.0.0.1]", 4}};
    t.accountCaptions = {"two1[127.0.0.1]", "none1[127.0.0.1]", "mine (2)"};
    t.accountIds = {"two1[127.0.0.1]", "none1[127.0.0.1]", "uniq1[127.0.0.1]"};
    h.port.captions = {std::vector<std::string>(2), {}, std::vector<std::string>(4), std::vector<std::string>(4)};
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());

    for (const char* u : {"two1", "none1", "uniq1"})
        EXPECT_TRUE(h.port.SawStatus(std::string(u) + "[127.0.0.1]" + U(" 共有 2 封新邮件等待您接收!"))) << u;
    EXPECT_FALSE(h.port.SawStatusStarting("two1[127.0.0.1]" + U("检查新邮件信息失败!")));
    EXPECT_EQ(h.port.captions[0], (std::vector<std::string>{U("友好邮件"), U("可疑邮件 (1)")}));
    // The first node that leads to the mailbox gets the counts.
    EXPECT_EQ(h.port.captions[2],
              (std::vector<std::string>{U("友好邮件"), U("可疑邮件 (1)"), U("垃圾邮件 (1)"), U("已猎杀邮件")}));
    EXPECT_EQ(h.port.captions[3], std::vector<std::string>(4));
}

// A content check with the skip size: only a message larger than
// SkipBytes x 1000 has its header alone read, and the product does not
// overflow.
TEST_F(RunEdge, SkipBytesInA64BitProduct)
{
    auto& s = *server_;
    s.AddUser("skip1", "pw");
    s.AddMessage("skip1", MailOfSize("<at@x>", "widgets", 1000));
    s.AddMessage("skip1", MailOfSize("<over@x>", "widgets", 1001));
    AppFolder app;
    app.WriteSettings({{"skip1", "127.0.0.1", "pw"}}, {{"RMail_MsgID", {"widgets"}}});

    struct Case {
        int skipBytes;
        bool overRead;   // the larger message read whole
    };
    for (const Case c : {Case{1, false}, Case{3000000, true}, Case{2147483, true}}) {
        SCOPED_TRACE(c.skipBytes);
        Harness h(app, Ports());
        h.plan.checkSkipBytes = true;
        h.plan.SkipBytes = c.skipBytes;
        h.controller->StartContentCheck();
        ASSERT_TRUE(h.WaitIdle());
        auto spa = app.Records("tmp/skip12127.0.0.1.spa");
        ASSERT_EQ(spa.size(), c.overRead ? 2u : 1u);
        EXPECT_EQ(spa[0].MessageKey, "<at@x>");
        EXPECT_EQ(app.Read("tmp/_over@x_").find("widgets") != std::string::npos, c.overRead);
        EXPECT_NE(app.Read("tmp/_at@x_").find("widgets"), std::string::npos);
    }
}

// With the summary off every mailbox is counted and its texts shown, and
// nothing is examined; a delete run then deletes nothing but still rewrites.
TEST_F(RunEdge, SummaryOff)
{
    auto& s = *server_;
    s.AddUser("nosum", "pw");
    s.AddMessage("nosum", Mail("a@bad.example", "nosum@h", "spam", "<ns1@x>"));
    s.AddMessage("nosum", Mail("a@ok.example", "nosum@h", "plain", "<ns2@x>"));
    AppFolder app;
    app.WriteSettings({{"nosum", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    // Records of an earlier check: the kept spam goes, the backup stays.
    MailListRecord old;
    old.Mailbox = "nosum[127.0.0.1]";
    old.MessageKey = "<old@x>";
    old.Verdict = "Yes";
    for (const char* f : {"tmp/nosum2127.0.0.1.spa", "tmp/deleted/nosum2127.0.0.1.del"}) {
        RecordFile rf(kMailListRecordSize);
        ASSERT_TRUE(rf.Create(app.Dir() + f));
        rf.Append(EncodeMailListRecord(old).data());
    }

    Harness h(app, Ports());
    h.plan.CheckSummary = false;
    h.plan.DeleteRubbish = true;
    h.port.SetAccounts({"nosum[127.0.0.1]"});
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    h.main.Pump();

    EXPECT_TRUE(h.port.SawStatus(U("检测到 2 封信件在127.0.0.1[nosum] 中，共占用空间0Kb")));
    EXPECT_TRUE(h.port.SawStatus("nosum[127.0.0.1]" + U(" 共有 2 封新邮件等待您接收!")));
    EXPECT_FALSE(h.port.SawStatusStarting(U("正在检查第 ")));
    EXPECT_EQ(h.controller->State().NewMailCount, 2);
    EXPECT_EQ(h.rows.RowCount(), 0u);
    EXPECT_EQ(Reports(app), "");
    EXPECT_FALSE(app.Exists("tmp/_ns1@x_.msg"));
    for (const char* ext : {".new", ".sha", ".spa"})
        EXPECT_TRUE(app.Exists(std::string("tmp/nosum2127.0.0.1") + ext) &&
                    app.Records(std::string("tmp/nosum2127.0.0.1") + ext).empty())
            << ext;
    EXPECT_EQ(app.Records("tmp/deleted/nosum2127.0.0.1.del").size(), 1u);
    EXPECT_EQ(s.Messages("nosum").size(), 2u);
    // No brief report, no window brought up; the captions show no counts.
    EXPECT_EQ(h.port.reportsSet, 0);
    EXPECT_EQ(h.port.broughtUp, 0);
    EXPECT_EQ(h.port.captions[0][2], U("垃圾邮件"));
    EXPECT_TRUE(app.Exists("tmp/all.rec"));
    EXPECT_TRUE(app.Records("tmp/all.rec").empty());

    // A ticked row of the mailbox is not deleted with the summary off.
    MailListRecord listed;
    listed.Mailbox = "nosum[127.0.0.1]";
    listed.MessageKey = "<ns1@x>";
    listed.Verdict = "Yes";
    listed.SizeText = "10";
    h.rows.AddMailRow(listed);
    ASSERT_TRUE(h.rows.Row(0).Checked);
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_TRUE(h.port.SawStatus(U("检测到 2 封信件在127.0.0.1[nosum] 中，共占用空间0K")));
    EXPECT_FALSE(h.port.SawStatusStarting(U("正在检查第 ")));
    EXPECT_EQ(s.Messages("nosum").size(), 2u);
    EXPECT_EQ(h.rows.Row(0).SubItems[siDeleteState], "");
    auto spa = app.Records("tmp/nosum2127.0.0.1.spa");
    ASSERT_EQ(spa.size(), 1u);
    EXPECT_EQ(spa[0].MessageKey, "<ns1@x>");
}

// A message whose header or body file cannot be written ends the account:
// its failure text names the cause, it gets no category counts, and the
// blocked names are left as they were.
TEST_F(RunEdge, PerMessageFilesThatCannotBeWritten)
{
    auto& s = *server_;
    s.AddUser("pmf", "pw");
    s.AddMessage("pmf", Mail("a@bad.example", "pmf@h", "blocked spam", "<pm1@x>"));
    s.AddMessage("pmf", Mail("a@ok.example", "pmf@h", "plain", "<pm2@x>", "", "body two\n"));
    s.AddMessage("pmf", Mail("c@ok.example", "pmf@h", "no id", "", "", "body three\n"));
    AppFolder app;
    Block(app, "tmp/_pm1@x_.msg");
    Block(app, "tmp/_pm1@x_");
    app.WriteSettings({{"pmf", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    Harness h(app, Ports());
    h.port.SetAccounts({"pmf[127.0.0.1]"});
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle());

    EXPECT_TRUE(h.port.SawStatus("pmf[127.0.0.1]" + U("检查新邮件信息失败!（Is a directory）")));
    EXPECT_FALSE(h.port.SawStatusStarting("pmf[127.0.0.1]" + U(" 共有 ")));
    EXPECT_FALSE(h.port.SawStatusStarting(U("邮箱 pmf[127.0.0.1]已被检查完毕")));
    EXPECT_EQ(h.port.captions[0][2], "");
    EXPECT_TRUE(std::filesystem::is_directory(app.Dir() + "tmp/_pm1@x_.msg"));
    EXPECT_TRUE(std::filesystem::is_directory(app.Dir() + "tmp/_pm1@x_"));
    // The first message was examined and listed before the failure showed.
    ASSERT_GE(h.rows.RowCount(), 1u);
    EXPECT_EQ(h.rows.Row(0).SubItems[siVerdict], "Yes");
}

// Commands given while a check runs are refused and do not change it (a
// summary check stays one). Stop given in the first mass-clearing question
// (a hand-over every worker waits for before its first message) still logs
// into every remaining account once, counts it, asks again and examines
// nothing.
TEST_F(RunEdge, RefusedCommandsAndStopDuringACheck)
{
    auto& s = *server_;
    const std::vector<std::string> users = {"st1", "st2", "st3", "st4", "st5"};
    std::vector<AppFolder::Account> accounts;
    for (const auto& u : users) {
        s.AddUser(u, "pw");
        s.AddMessage(u, Mail("a@ok.example", u + "@h", "one", "<" + u + "-a@x>", "", "body\n"));
        s.AddMessage(u, Mail("a@ok.example", u + "@h", "two", "<" + u + "-b@x>", "", "body\n"));
        accounts.push_back({u, "127.0.0.1", "pw"});
    }
    AppFolder app;
    app.WriteSettings(accounts);
    {
        Harness h(app, Ports());
        bool asked = false;
        h.port.onStatus = [&](const std::string&) {
            if (asked)
                return;
            asked = true;
            h.controller->StartContentCheck();
            h.controller->StartDelete();
        };
        h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle());
        ASSERT_EQ(h.port.messages.size(), 1u);
        EXPECT_EQ(h.port.messages[0].first, U("正在检测邮件！"));
        EXPECT_EQ(h.port.deleteDisabled, 0);
        EXPECT_EQ(plat::IniFile(app.Dir() + "wendrake.ini").ReadString("common", "chkContent", ""), "0");
        EXPECT_EQ(h.rows.RowCount(), 10u);
        EXPECT_FALSE(app.Exists("tmp/_st1_a@x_"));
        EXPECT_EQ(Reports(app).find(U("信件内文:")), std::string::npos);
    }

    // The question's answer is No: the recorder has no answers queued.
    class StopOnQuestion : public RecorderPort {
    public:
        std::function<void()> stop;
        void AskYesNo(const std::string& t, const std::string& c, std::function<void(bool)> a) override
        {
            stop();
            RecorderPort::AskYesNo(t, c, std::move(a));
        }
    };
    Harness h(app, Ports());
    StopOnQuestion port;
    TRunEnvironment env;
    env.appDir = app.Dir();
    env.pop3Port = Ports();
    TMailPlan plan;
    plan.ClearMoreRub = true;
    plan.ClearMoreRubNum = 1;
    TRunController controller(h.mainThread, port, h.rows, plan, env);
    port.stop = [&] { controller.Stop(); };
    controller.StartSummaryCheck();
    ASSERT_TRUE(h.main.PumpUntil([&] { return !controller.Busy(); }, 60000));
    h.main.Pump();
    EXPECT_EQ(port.questions.size(), users.size());
    for (const auto& u : users) {
        EXPECT_EQ(CountStatus(port, U("检测到 2 封信件在127.0.0.1[") + u + U("] 中，共占用空间0Kb")), 1) << u;
        EXPECT_EQ(s.Messages(u).size(), 2u);
    }
    EXPECT_EQ(controller.State().NewMailCount, 10);
    EXPECT_EQ(h.rows.RowCount(), 0u);
    EXPECT_FALSE(port.SawStatusStarting(U("正在检查第 ")));
    EXPECT_EQ(port.checkEnabled, 1);
}

// The mass-clearing question: not at exactly the threshold, once above it;
// No to the second box deletes nothing and the mailbox is examined.
TEST_F(RunEdge, MassClearingThreshold)
{
    auto& s = *server_;
    s.AddUser("at3", "pw");
    s.AddUser("over3", "pw");
    for (int i = 0; i < 3; ++i)
        s.AddMessage("at3", Mail("a@ok.example", "at3@h", "m", "<at3-" + std::to_string(i) + "@x>"));
    for (int i = 0; i < 4; ++i)
        s.AddMessage("over3", Mail("a@ok.example", "over3@h", "m", "<over3-" + std::to_string(i) + "@x>"));
    AppFolder app;
    app.WriteSettings({{"at3", "127.0.0.1", "pw"}, {"over3", "127.0.0.1", "pw"}});
    {
        Harness h(app, Ports());
        h.plan.ClearMoreRub = true;
        h.plan.ClearMoreRubNum = 3;
        h.port.answers = {true, false};
        h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle());
        ASSERT_EQ(h.port.questions.size(), 2u);
        EXPECT_NE(h.port.questions[0].find("over3[127.0.0.1]"), std::string::npos);
        EXPECT_EQ(h.port.questions[1], U("确实要清除所有信件吗？"));
        EXPECT_EQ(s.Messages("over3").size(), 4u);
        EXPECT_EQ(h.rows.RowCount(), 7u);
    }
    for (int num : {0, 3}) {
        Harness h(app, Ports());
        h.plan.ClearMoreRub = num != 0;   // off, then on with the number 0
        h.plan.ClearMoreRubNum = num == 0 ? 1 : 0;
        h.port.answers = {true, true};
        h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle());
        EXPECT_TRUE(h.port.questions.empty()) << num;
        EXPECT_EQ(s.Messages("over3").size(), 4u);
    }
}

// A delete run whose session stalls after an accepted DELE: the connection
// is dropped without QUIT, so nothing is deleted and no row says so; the
// account has failed, and its files keep their content.
TEST(DeleteEdge, StalledSessionCommitsNothing)
{
    testsrv::FakeServer fake;
    fake.SendLine("+OK ready")
        .Expect("USER d1").SendLine("+OK")
        .Expect("PASS pw").SendLine("+OK")
        .Expect("STAT").SendLine("+OK 2 200")
        .Expect("LIST").SendLine("+OK").SendLine("1 100").SendLine("2 100").SendLine(".")
        .Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("TOP 1 0").SendLine("+OK").SendLine("From: x@bad.example").SendLine("Message-ID: <dd1@x>")
        .SendLine("").SendLine(".")
        .Expect("DELE 1").SendLine("+OK marked")
        .Expect("LIST 2").Stall(1500);
    fake.Start();

    AppFolder app;
    app.WriteSettings({{"d1", "127.0.0.1", "pw"}});
    int port = fake.Port();
    Harness h(app, [port](const std::string&) { return port; }, 400);
    MailListRecord r;
    r.Verdict = "Yes";
    r.Mailbox = "d1[127.0.0.1]";
    r.MessageKey = "<dd1@x>";
    r.SizeText = "100";
    h.rows.AddMailRow(r);
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle(20000));

    std::string sent = fake.Received();
    EXPECT_NE(sent.find("DELE 1"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("QUIT"), std::string::npos) << sent;
    EXPECT_EQ(h.rows.Row(0).SubItems[siDeleteState], "");
    EXPECT_EQ(h.rows.Row(0).SubItems[siSize].find('!'), std::string::npos);
    EXPECT_TRUE(app.Records("tmp/deleted/d12127.0.0.1.del").empty());
    EXPECT_TRUE(h.port.SawStatus("127.0.0.1[d1]" + U("不能删除信件!")));
    EXPECT_FALSE(h.port.SawStatus(U("邮箱127.0.0.1[d1] 已被检测完毕！")));
    EXPECT_FALSE(app.Exists("tmp/d12127.0.0.1.spa"));
    EXPECT_EQ(h.port.deleteEnabled, 1);
}

// A rewrite that cannot create one of the account's files fails that
// account and leaves its other files as they were.
TEST_F(RunEdge, DeleteRewriteThatCannotCreateItsFiles)
{
    auto& s = *server_;
    s.AddUser("rw1", "pw");
    s.AddMessage("rw1", Mail("a@ok.example", "rw1@h", "plain", "<rw1@x>"));
    AppFolder app;
    app.WriteSettings({{"rw1", "127.0.0.1", "pw"}});
    MailListRecord kept;
    kept.Verdict = "friend";
    kept.Mailbox = "rw1[127.0.0.1]";
    kept.MessageKey = "<earlier@x>";
    {
        RecordFile rf(kMailListRecordSize);
        ASSERT_TRUE(rf.Create(app.Dir() + "tmp/rw12127.0.0.1.new"));
        rf.Append(EncodeMailListRecord(kept).data());
    }
    Block(app, "tmp/rw12127.0.0.1.spa");
    Harness h(app, Ports());
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    // The cause is named.
    EXPECT_TRUE(h.port.SawStatus("127.0.0.1[rw1]" + U("不能删除信件!（") + "Is a directory" + U("）")));
    auto news = app.Records("tmp/rw12127.0.0.1.new");
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].MessageKey, "<earlier@x>");
    EXPECT_EQ(s.Messages("rw1").size(), 1u);
}

} // namespace

namespace {

// Two accounts whose result files would be the same (the user names differ
// in letter case only), taken by workers running side by side: one is
// worked on, the other reports the clash, in a check and in a delete run.
TEST_F(RunEdge, ResultFileClashWithThreeWorkers)
{
    server_->AddUser("cl", "pw");
    server_->AddMessage("cl", Mail("a@ok.example", "cl@h", "x", "<cl@x>"));
    AppFolder app;
    app.WriteSettings({{"Cl", "127.0.0.1", "pw"}, {"cl", "127.0.0.1", "pw"}});
    Harness h(app, Ports());
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    // A worker shows its last text once more at its end: count accounts.
    std::set<std::string> clashed;
    int sessions = 0;
    for (const auto& t : h.port.statusTexts) {
        for (const char* u : {"Cl", "cl"})
            if (t.rfind(u + ("[127.0.0.1]" + U("检查新邮件信息失败!")), 0) == 0)
                clashed.insert(u);
        sessions += t.rfind(U("正在检测邮箱 "), 0) == 0;
    }
    EXPECT_EQ(clashed.size(), 1u);
    EXPECT_EQ(sessions, 1);

    h.port.statusTexts.clear();
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    clashed.clear();
    sessions = 0;
    for (const auto& t : h.port.statusTexts) {
        for (const char* u : {"Cl", "cl"})
            if (t.rfind("127.0.0.1[" + std::string(u) + "]" + U("不能删除信件!"), 0) == 0)
                clashed.insert(u);
        sessions += t.rfind(U("检测到 "), 0) == 0;
    }
    EXPECT_EQ(clashed.size(), 1u);
    EXPECT_EQ(sessions, 1);
}

// A delete run matches only rows of the account being processed, only the
// first of them, and never a message without Message-ID; ticked rows whose
// message stays are filed as kept spam, unticked ones as the rest.
TEST_F(RunEdge, DeleteMatchesOnlyTheAccountsRowsAndNoEmptyId)
{
    auto& s = *server_;
    s.AddUser("noid", "pw");
    s.AddMessage("noid", "From: a@ok.example\nTo: noid@h\nSubject: no id\n\nx\n");
    s.AddMessage("noid", Mail("a@ok.example", "noid@h", "shared", "<other@x>"));
    AppFolder app;
    app.WriteSettings({{"noid", "127.0.0.1", "pw"}});
    Harness h(app, Ports());
    auto row = [&](const std::string& box, const std::string& key, bool ticked) {
        MailListRecord r;
        r.Verdict = "Yes";
        r.Mailbox = box;
        r.MessageKey = key;
        r.SizeText = "10";
        h.rows.AddMailRow(r);
        h.rows.SetChecked(h.rows.RowCount() - 1, ticked);
    };
    row("someone[127.0.0.1]", "<other@x>", true);   // first, ticked, another mailbox
    row("noid[127.0.0.1]", "", true);
    row("noid[127.0.0.1]", "<other@x>", false);
    row("noid[127.0.0.1]", "<other@x>", true);
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_EQ(s.Messages("noid").size(), 2u);
    for (const auto& r : h.rows.Rows())
        EXPECT_EQ(r.SubItems[siDeleteState], "") << r.SubItems[siMailbox] << r.SubItems[siMessageKey];
    EXPECT_TRUE(app.Records("tmp/deleted/noid2127.0.0.1.del").empty());
    EXPECT_EQ(app.Records("tmp/noid2127.0.0.1.spa").size(), 2u);
    EXPECT_EQ(app.Records("tmp/noid2127.0.0.1.new").size(), 1u);
}

// Only empty mailboxes: no report and no window change, panel 4 keeps the
// last worker's text, and the saved list is empty; a delete run over them
// shows the texts with no message and rewrites the files. An account without
// server name counts but is skipped without a text or a file.
TEST_F(RunEdge, EmptyMailboxesOnly)
{
    server_->AddUser("void1", "pw");
    server_->AddUser("void2", "pw");
    AppFolder app;
    app.WriteSettings({{"void1", "127.0.0.1", "pw"}, {"void2", "127.0.0.1", "pw"}, {"void3", "", "pw"}});
    Harness h(app, Ports());
    h.port.SetAccounts({"void1[127.0.0.1]", "void2[127.0.0.1]"});
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    h.main.Pump();
    EXPECT_TRUE(h.port.SawStatus(U("检测到 0 封信件在127.0.0.1[void2] 中，共占用空间0Kb")));
    EXPECT_EQ(h.port.reportsSet, 0);
    EXPECT_EQ(h.port.broughtUp, 0);
    EXPECT_EQ(Reports(app), "");
    EXPECT_EQ(h.port.panels[kPanelStatus], h.controller->StatusText());
    EXPECT_NE(h.controller->StatusText().find(U("封新邮件等待您接收!")), std::string::npos);
    EXPECT_EQ(h.port.captions[1], (std::vector<std::string>{U("友好邮件"), U("可疑邮件"), U("垃圾邮件"), U("已猎杀邮件")}));
    EXPECT_TRUE(app.Exists("tmp/all.rec"));
    EXPECT_TRUE(app.Records("tmp/all.rec").empty());
    EXPECT_EQ(h.port.panels[kPanelAccounts], U("邮箱：3个"));
    for (const auto& t : h.port.statusTexts)
        EXPECT_EQ(t.find("void3"), std::string::npos) << t;
    EXPECT_FALSE(app.Exists("tmp/void32.new"));

    // The event log never holds one line twice (letter case aside), though
    // every worker shows its last text once more.
    std::set<std::string> folded;
    for (const auto& l : h.port.log)
        EXPECT_TRUE(folded.insert(plat::UpperCase(l)).second) << l;

    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_TRUE(h.port.SawStatus(U("检测到 0 封信件在127.0.0.1[void1] 中，共占用空间0K")));
    EXPECT_TRUE(h.port.SawStatus(U("邮箱127.0.0.1[void1] 已被检测完毕！")));
    EXPECT_TRUE(app.Exists("tmp/void12127.0.0.1.spa"));
    for (const auto& t : h.port.statusTexts)
        EXPECT_EQ(t.find("void3"), std::string::npos) << t;
}

// A DELE that the server refuses fails the account; the session is still
// ended with QUIT, which commits the marks made before, so those rows say
// "Deleted" and the others do not; the account's files keep their content,
// and what the server removed still goes to the backup list with its files.
TEST(DeleteEdge, RefusedDeleteFailsTheAccount)
{
    testsrv::FakeServer fake;
    fake.SendLine("+OK ready")
        .Expect("USER r1").SendLine("+OK")
        .Expect("PASS pw").SendLine("+OK")
        .Expect("STAT").SendLine("+OK 2 200")
        .Expect("LIST").SendLine("+OK").SendLine("1 100").SendLine("2 100").SendLine(".")
        .Expect("LIST 1").SendLine("+OK 1 100")
        .Expect("TOP 1 0").SendLine("+OK").SendLine("Message-ID: <r1@x>").SendLine("").SendLine(".")
        .Expect("DELE 1").SendLine("+OK marked")
        .Expect("LIST 2").SendLine("+OK 2 100")
        .Expect("TOP 2 0").SendLine("+OK").SendLine("Message-ID: <r2@x>").SendLine("").SendLine(".")
        .Expect("DELE 2").SendLine("-ERR refused")
        .Expect("QUIT").SendLine("+OK bye")
        .Close();
    fake.Start();

    AppFolder app;
    app.WriteSettings({{"r1", "127.0.0.1", "pw"}});
    MailListRecord earlier;
    earlier.Mailbox = "r1[127.0.0.1]";
    earlier.MessageKey = "<earlier@x>";
    {
        RecordFile rf(kMailListRecordSize);
        ASSERT_TRUE(rf.Create(app.Dir() + "tmp/r12127.0.0.1.new"));
        rf.Append(EncodeMailListRecord(earlier).data());
    }
    for (const char* f : {"tmp/_r1@x_.msg", "tmp/_r2@x_.msg"})
        std::ofstream(app.Dir() + f) << "Message-ID: x\r\n";
    int port = fake.Port();
    Harness h(app, [port](const std::string&) { return port; }, 2000);
    for (const char* key : {"<r1@x>", "<r2@x>"}) {
        MailListRecord r;
        r.Verdict = "Yes";
        r.Mailbox = "r1[127.0.0.1]";
        r.MessageKey = key;
        r.SizeText = "100";
        h.rows.AddMailRow(r);
    }
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle(20000));
    fake.Received();
    for (const auto& m : fake.Mismatches())
        ADD_FAILURE() << m;

    EXPECT_TRUE(h.port.SawStatus("127.0.0.1[r1]" + U("不能删除信件!")));
    EXPECT_FALSE(h.port.SawStatus(U("邮箱127.0.0.1[r1] 已被检测完毕！")));
    EXPECT_EQ(h.rows.Row(0).SubItems[siDeleteState], "Deleted");
    EXPECT_EQ(h.rows.Row(0).SubItems[siSize], "     100!");
    EXPECT_EQ(h.rows.Row(1).SubItems[siDeleteState], "");
    auto news = app.Records("tmp/r12127.0.0.1.new");
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].MessageKey, "<earlier@x>");
    EXPECT_FALSE(app.Exists("tmp/r12127.0.0.1.spa"));
    auto del = app.Records("tmp/deleted/r12127.0.0.1.del");
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].MessageKey, "<r1@x>");
    EXPECT_TRUE(app.Exists("tmp/deleted/_r1@x_.msg"));
    EXPECT_FALSE(app.Exists("tmp/_r1@x_.msg"));
    EXPECT_TRUE(app.Exists("tmp/_r2@x_.msg"));
}

} // namespace

// A check replaces what the last one left in the account's result files,
// longer files and the same message files included.
TEST_F(RunEdge, ASecondCheckReplacesTheResultFiles)
{
    server_->AddUser("again1", "pw");
    for (int i = 1; i <= 3; ++i)
        server_->AddMessage("again1", Mail("y@ok.example", "u@h", "m" + std::to_string(i), "<again" + std::to_string(i) + "@x>"));
    AppFolder app;
    app.WriteSettings({{"again1", "127.0.0.1", "pw"}});
    {
        // Left over from an earlier check: more records than there are now.
        std::string junk(5 * kMailListRecordSize, 'j');
        std::ofstream(app.Dir() + "tmp/again12127.0.0.1.sha", std::ios::binary) << junk;
        std::ofstream(app.Dir() + "tmp/again12127.0.0.1.new", std::ios::binary) << junk;
    }
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Harness h(app, Ports());
        h.controller->StartSummaryCheck();
        ASSERT_TRUE(h.WaitIdle());
        auto sha = app.Records("tmp/again12127.0.0.1.sha");
        ASSERT_EQ(sha.size(), 3u);
        EXPECT_EQ(sha[2].MessageKey, "<again3@x>");
        EXPECT_TRUE(app.Records("tmp/again12127.0.0.1.new").empty());
        EXPECT_NE(app.Read("tmp/_again1@x_.msg").find("Subject: m1"), std::string::npos);
    }
}
