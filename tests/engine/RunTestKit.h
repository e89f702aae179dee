/*
 * Gives a run test its own temporary program folder, a main window that only records what it is
 * told, and a controller whose hand-overs run when the test pumps. A test writes settings into an
 * AppFolder, builds a Harness over it, starts a run on the controller and calls WaitIdle; after
 * that it reads the recorder's fields and the files in the folder. The AppFolder has to outlive
 * the run, because its destructor deletes the directory. DovecotSuite supplies the port function
 * that the Harness constructor takes.
 */
#pragma once
// What the run tests share: a program folder of their own, a recorder for
// everything a run hands to the main window, and a controller driven by a
// pumped main thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/MailListModel.h"
#include "engine/MailPlan.h"
#include "engine/MainWindowPort.h"
#include "engine/RecordFile.h"
#include "engine/SettingsFile.h"
#include "engine/RunController.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/MainThread.h"
#include "tests/servers/Dovecot.h"

namespace runtest {

inline std::string U(const char* utf8) { return plat::Gbk(utf8); }

// The directory lives exactly as long as the object. dir_ ends in a slash, so the methods append
// relative names to it directly.
class AppFolder {
public:
    AppFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qr-runs-XXXXXX").string();
        // mkdtemp writes the unique name over the six X's in place, so it needs the string's own
        // writable buffer.
        char* made = ::mkdtemp(tmpl.data());
        dir_ = std::string(made) + "/";
        std::filesystem::create_directories(dir_ + "tmp/deleted");
        ::setenv("QUILLRANE_KEYFILE", (dir_ + "secret.key").c_str(), 1);
    }
    ~AppFolder()
    {
        // With an error_code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Dir() const { return dir_; }

    struct Account {
        std::string user, server, password;
    };
    void WriteSettings(const std::vector<Account>& accounts, const std::map<std::string, std::vector<std::string>>& rules = {})
    {
        plat::IniFile ini(dir_ + "wendrake.ini");
        // Accounts and rules both go in before EndBatch, so they belong to one batch.
        ini.BeginBatch();
        std::vector<settings::AccountEntry> list;
        for (const auto& a : accounts)
            list.push_back({a.user, a.server, a.password, a.user + "[" + a.server + "]"});
        settings::WriteAccounts(ini, list);
        for (const auto& [section, items] : rules)
            for (const auto& r : items)
                ini.WriteRule(section, r);
        ini.EndBatch();
    }
    // A file that cannot be opened reads as an empty string; use Exists to tell it from an empty
    // file.
    std::string Read(const std::string& rel) const
    {
        std::ifstream f(dir_ + rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& rel) const { return std::filesystem::exists(dir_ + rel); }
    std::vector<MailListRecord> Records(const std::string& rel) const
    {
        std::vector<MailListRecord> out;
        std::string bytes = Read(rel);
        // Only whole records are decoded. With a record size of 100, a file of 250 bytes would
        // give the records at 0 and 100, and the last 50 bytes would be left out.
        for (std::size_t at = 0; at + kMailListRecordSize <= bytes.size(); at += kMailListRecordSize)
            out.push_back(DecodeMailListRecord(bytes.data() + at));
        return out;
    }

private:
    std::string dir_;
};

// Records everything the run shows; answers questions from a script.
class RecorderPort : public MainWindowPort {
public:
    std::map<int, std::string> panels;
    std::vector<std::string> log;
    std::vector<std::string> statusTexts;   // panel 4, in order
    std::vector<std::string> report;
    int reportsSet = 0;
    std::vector<std::pair<std::string, std::string>> messages;   // text, caption
    std::vector<std::string> questions;
    // Each question takes one answer from the front; once the script has run out, the answer is
    // no.
    std::deque<bool> answers;
    int checkEnabled = 0, checkDisabled = 0, deleteEnabled = 0, deleteDisabled = 0;
    int broughtUp = 0;
    TAccountTreeView tree;
    std::vector<std::vector<std::string>> captions;   // per node
    std::function<void(const std::string&)> onStatus;

    // Makes one node per id, with the id as its caption too, and empty category captions under it.
    // Call it before anything sets a category caption: two ids with the default four children
    // allow nodes 0 to 1 and children 0 to 3.
    void SetAccounts(const std::vector<std::string>& ids, int children = 4)
    {
        tree = {};
        captions.clear();
        for (const auto& id : ids) {
            tree.nodes.push_back({id, children});
            tree.accountCaptions.push_back(id);
            tree.accountIds.push_back(id);
            captions.emplace_back(children);
        }
    }

    void SetStatusPanel(int panel, const std::string& text) override
    {
        // The map keeps just the latest text of a panel, while statusTexts keeps the whole
        // sequence for the status panel. The text is stored before onStatus runs, so the callback
        // already finds it there.
        panels[panel] = text;
        if (panel == kPanelStatus) {
            statusTexts.push_back(text);
            if (onStatus)
                onStatus(text);
        }
    }
    void AppendEventLog(const std::string& line) override { log.push_back(line); }
    void ClearEventLog() override { log.clear(); }
    TAccountTreeView AccountTree() override { return tree; }
    void SetCategoryCaption(int node, int child, const std::string& caption) override
    {
        // at() throws for a node or child that SetAccounts did not make, so a wrong index shows up
        // instead of writing out of bounds.
        captions.at(node).at(child) = caption;
    }
    void SetBriefReport(const std::vector<std::string_view>& lines) override
    {
        // The views do not own their bytes, so the lines are copied into strings. A new report
        // replaces the last one, and reportsSet tells how often that happened.
        report.assign(lines.begin(), lines.end());
        ++reportsSet;
    }
    // Calls are counted, not the state: disabling and then enabling once leaves 1 in both
    // counters.
    void SetCheckCommandsEnabled(bool e) override { ++(e ? checkEnabled : checkDisabled); }
    void SetDeleteCommandEnabled(bool e) override { ++(e ? deleteEnabled : deleteDisabled); }
    void ShowMessage(const std::string& text, const std::string& caption, bool) override
    {
        messages.emplace_back(text, caption);
    }
    void AskYesNo(const std::string& text, const std::string&, std::function<void(bool)> answer) override
    {
        questions.push_back(text);
        bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        // The answer is given before AskYesNo returns, so the caller's continuation runs inside
        // the call.
        answer(yes);
    }
    void BringUpWithoutActivating() override { ++broughtUp; }
    void UpdateTrayIcon(const std::string&, bool, int) override {}

    bool SawStatus(const std::string& text) const
    {
        for (const auto& s : statusTexts)
            if (s == text)
                return true;
        return false;
    }
    bool SawStatusStarting(const std::string& prefix) const
    {
        // A status shorter than the prefix compares unequal; position 0 is valid even for an empty
        // string, so compare cannot throw here.
        for (const auto& s : statusTexts)
            if (s.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};

// A controller over a pumped main thread.
struct Harness {
    explicit Harness(const AppFolder& folder, std::function<int(const std::string&)> ports, int readTimeoutMs = 10000)
    {
        TRunEnvironment env;
        env.appDir = folder.Dir();
        env.pop3Port = std::move(ports);
        env.readTimeoutMs = readTimeoutMs;
        controller = std::make_unique<TRunController>(mainThread, port, rows, plan, env);
    }
    // Pumps until the run is over; false on time-out.
    bool WaitIdle(int ms = 60000)
    {
        // The controller's hand-overs need this thread, so waiting has to pump; a plain sleep
        // would not let them run.
        return main.PumpUntil([&] { return !controller->Busy(); }, ms);
    }

    // The order of these members matters: main binds to *mainThread, which must exist first, and
    // the controller comes last so that it is destroyed while the port, rows and plan it was given
    // still exist.
    std::shared_ptr<plat::PumpedMainThread> mainThread = std::make_shared<plat::PumpedMainThread>();
    plat::PumpedMainThread& main = *mainThread;
    RecorderPort port;
    MailListModel rows;
    TMailPlan plan;
    std::unique_ptr<TRunController> controller;
};

// An Internet message with LF line ends.
inline std::string Mail(const std::string& from, const std::string& to, const std::string& subject,
                        const std::string& id, const std::string& extraHeaders = "", const std::string& body = "hello\n")
{
    // extraHeaders comes first and must bring its own line ends. An empty from, to or id leaves
    // that header out altogether, whereas Subject is written even when empty. The date is fixed,
    // so the text and its size do not depend on the clock.
    std::string m;
    m += extraHeaders;
    if (!from.empty())
        m += "From: " + from + "\n";
    if (!to.empty())
        m += "To: " + to + "\n";
    m += "Subject: " + subject + "\n";
    if (!id.empty())
        m += "Message-ID: " + id + "\n";
    m += "Date: Tue, 05 Mar 2024 10:20:30 +0800\n";
    m += "\n" + body;
    return m;
}

// The size POP3 reports for a message stored with LF line ends.
inline long long Pop3Size(const std::string& lfText)
{
    // Each LF travels as CR LF and so counts twice: "a\nb\n" has 4 characters and 2 line ends,
    // which makes 6.
    long long n = static_cast<long long>(lfText.size());
    for (char c : lfText)
        n += c == '\n';
    return n;
}

// A test suite that shares one private Dovecot among its tests; they are
// skipped where the server cannot run. Suite names the suite, so that each
// has its own server.
template <class Suite>
class DovecotSuite : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test. Without a server, server_ stays
    // null and why_ holds the reason that SetUp prints when it skips.
    static void SetUpTestSuite()
    {
        std::string why;
        if (testsrv::DovecotServer::Available(&why))
            server_ = new testsrv::DovecotServer();
        else
            why_ = why;
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so bodies may use server_ without
        // checking it.
        if (!server_)
            GTEST_SKIP() << "Dovecot not available: " << why_;
    }
    // Every account's POP3 port: the suite's server.
    static std::function<int(const std::string&)> Ports()
    {
        // The number is copied into the function, which therefore does not touch server_ later.
        // Ports itself needs a running server.
        const int port = server_->Port();
        return [port](const std::string&) { return port; };
    }

    // Static members of a template exist once per Suite argument, which is what keeps the servers
    // of two suites apart.
    static inline testsrv::DovecotServer* server_ = nullptr;
    static inline std::string why_;
};

} // namespace runtest
