/*
 * Carries out the filter update and the version check, each on a detached thread that holds
 * UpdateRunLock from its first step to its return. The filter update reads its address from the
 * settings file, streams the document into a replacing file and then merges the rules into the
 * settings. The version check fetches a short text, compares the number before its first dash with
 * the own version, and waits until the box is closed. Helpers may throw; the two ThreadMain
 * methods end the run quietly. The lock order is the run lock first, then the settings-file lock.
 */
#include "engine/OnlineUpdate.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "engine/RuleLists.h"
#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/Files.h"
#include "platform/GbkConst.h"
#include "platform/IniFile.h"
#include "platform/MainThread.h"

namespace {

// Raised on the thread that calls Start and lowered on the run's own thread, so a run still
// waiting for the run lock is counted too.
std::atomic<int> g_activeRuns{0};

const std::string& Mark() { return plat::GbkConst<"■">(); }

// Control bytes and NUL count as blank. The cast keeps bytes from 0x80 up, negative where char is
// signed, from being taken for blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The progress text of the filter update's panel.
class ProgressMarks {
public:
    explicit ProgressMarks(const std::function<void(const std::string&)>& status) : status_(status) {}
    // status gets the whole row of marks each time, not just the new ones. Once the row is full,
    // or for a count of 0, it is not called.
    void Add(int count)
    {
        bool grew = false;
        for (; count > 0 && marks_ < kUpdateMaxMarks; --count, ++marks_) {
            text_ += Mark();
            grew = true;
        }
        if (grew)
            status_(text_);
    }

private:
    // Only a reference: the function passed in must outlive this object.
    const std::function<void(const std::string&)>& status_;
    std::string text_;
    int marks_ = 0;
};

struct SectionPair {
    const char* update;
    const char* settings;
};
constexpr SectionPair kMergePairs[] = {
    {"Title", settings::kRuleTitle},
    {"Deliver", settings::kRuleDeliver},
    {"Mid", settings::kRuleMsgId},
    {"Mail", settings::kRuleAddr},
};

// Counts a run from its start to its very end, also when it fails.
struct ActiveRun {
    // The constructor does not count up, because StartThread has done so before the thread
    // existed. A copy would lower the count a second time, so copying is barred.
    ActiveRun() = default;
    ~ActiveRun() { --g_activeRuns; }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;
};

template <class Main>
void StartThread(Main main)
{
    // Counted before the thread is made, so OnlineRunsActive cannot miss a run whose Start has
    // returned but whose thread has not begun.
    ++g_activeRuns;
    try {
        std::thread([main = std::move(main)] {
            // Lives longer than the call of main, so the count falls only after the run has
            // released the run lock.
            ActiveRun counted;
            main();
        }).detach();
    } catch (...) {
        // No thread could be made: the command does nothing.
        --g_activeRuns;
    }
}

} // namespace

TOnlineEnvironment ProgramOnlineEnvironment()
{
    TOnlineEnvironment env;
    env.appDir = plat::AppDir();
    // On Linux this link leads to the running executable, whatever its name or folder.
    env.ownVersionText = GetFileVersionText("/proc/self/exe");
    return env;
}

std::mutex& UpdateRunLock()
{
    // Never destroyed: a run may still hold it while the process ends.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

int OnlineRunsActive() { return g_activeRuns.load(); }

TOnlineAddresses ReadOnlineAddresses(const std::string& appDir)
{
    const plat::IniFile ini(appDir + "wendrake.ini");
    TOnlineAddresses a;
    a.filterUpdate = plat::Trim(ini.ReadString(settings::kWeb, settings::kFilterUpdateUrl, ""));
    a.version = plat::Trim(ini.ReadString(settings::kWeb, settings::kVersionUrl, ""));
    a.downloadPage = plat::Trim(ini.ReadString(settings::kWeb, settings::kDownloadPageUrl, ""));
    return a;
}

bool DownloadUpdate(const std::string& url, const std::string& appDir, const plat::HttpRequestOptions& http,
                    const std::function<void(const std::string&)>& status)
{
    const std::string folder = appDir + "tmp";
    plat::ForceDirectories(folder);
    const std::string target = folder + "/wendrake.upd";
    // The download replaces the last update whole or not at all.
    plat::ReplacingFile part(target);
    if (!part.Ok())
        throw std::runtime_error("cannot create " + target);
    ProgressMarks marks(status);
    marks.Add(1);

    plat::HttpRequestOptions options = http;
    // 0 is treated as no bound given. Both 0 and a bound above kUpdateMaxBytes become
    // kUpdateMaxBytes; a smaller one, such as 4096, stays.
    if (options.maxBodyBytes == 0 || options.maxBodyBytes > kUpdateMaxBytes)
        options.maxBodyBytes = kUpdateMaxBytes;
    std::uint64_t received = 0;
    bool writeFailed = false;
    const plat::HttpResult result = plat::HttpGet(url, options, [&](std::string_view piece) {
        if (!part.Write(piece.data(), piece.size())) {
            // Returning false ends the transfer. The flag tells a failed write, which throws
            // below, from a bad response, which only returns false.
            writeFailed = true;
            return false;
        }
        // Marks are the received bytes divided by kUpdateBytesPerMark, rounded up, so the total
        // does not depend on how the body is cut into pieces. With 900 bytes received (1 mark), a
        // piece of 1200 makes 2100 (3 marks) and adds 2.
        const std::uint64_t before = (received + kUpdateBytesPerMark - 1) / kUpdateBytesPerMark;
        received += piece.size();
        const std::uint64_t after = (received + kUpdateBytesPerMark - 1) / kUpdateBytesPerMark;
        marks.Add(static_cast<int>(std::min<std::uint64_t>(after - before, kUpdateMaxMarks)));
        return true;
    });
    // Tested before Complete(): a transfer stopped by a failed write must not pass for a missing
    // update.
    if (writeFailed)
        throw std::runtime_error("cannot write " + target);
    if (!result.Complete())
        return false;
    // A document of 2500 bytes ends with 1 + 3 + 1 = 5 marks.
    marks.Add(1);
    if (!part.Commit())
        throw std::runtime_error("cannot write " + target);
    return true;
}

// The result counts each non-empty rule handed to WriteRuleLine, including one the settings
// already hold.
int MergeUpdateDocument(const plat::IniFile& update, plat::IniFile& ini)
{
    int written = 0;
    for (const auto& pair : kMergePairs) {
        // Starts at 1 for the closing NUL. Names of 10000, 6000 and 500 bytes bring it to 10002,
        // then 16003; the third would make 16504, above 16384, so the section ends there, even if
        // shorter names follow. Names count untrimmed, and the next section starts afresh.
        std::size_t used = 1;
        for (const auto& name : update.ReadRules(pair.update)) {
            if (used + name.size() + 1 > kUpdateRuleNameBytes)
                break;
            used += name.size() + 1;
            const std::string rule = plat::Trim(name);
            // An empty rule matches nothing and would only add an empty row
            // to the wizard's list.
            if (rule.empty())
                continue;
            WriteRuleLine(ini, pair.settings, rule);
            ++written;
        }
    }
    return written;
}

void MergeFilterUpdate(const std::string& appDir)
{
    const plat::IniFile update(appDir + "tmp/wendrake.upd");
    settings::SettingsFileGuard guard(settings::SettingsFileLock());
    // Read only now: a writer that held the lock until just now (the
    // wizard's save) must not be overwritten by an older copy.
    plat::IniFile ini(appDir + "wendrake.ini");
    // MergeUpdateDocument relies on this batch being open. Commit must stay inside the guard's
    // scope; batch and ini are declared after the guard and so are gone before the lock is
    // released.
    plat::IniBatch batch(ini);
    MergeUpdateDocument(update, ini);
    batch.Commit();
}

std::string FetchUrlText(const std::string& url, const plat::HttpRequestOptions& http)
{
    std::string text;
    bool full = false;
    const plat::HttpResult result = plat::HttpGet(url, http, [&](std::string_view piece) {
        // text never grows past kVersionTextMax, so the subtraction cannot wrap. With 9000 bytes
        // held, a piece of 4000 gives its first 1000 and the transfer is stopped.
        text.append(piece.substr(0, kVersionTextMax - text.size()));
        full = text.size() >= kVersionTextMax;
        return !full;
    });
    // A transfer cut off at the limit is not Complete, so it is accepted separately, and only when
    // the text is really full.
    const bool usable = result.Complete() || (result.outcome == plat::HttpOutcome::Stopped && full);
    return usable ? plat::Trim(text) : std::string();
}

std::string VersionDocumentUrl(const std::string& configured)
{
    const std::string url = plat::Trim(configured);
    if (url.find("://") != std::string::npos)
        return url;
    return "http://" + url;
}

// Takes "+1.5", ".5", "5." and "1e3"; refuses "", ".", "1e" and "1.2.3". value is changed only on
// success.
bool ReadDecimal(std::string_view text, double& value)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    std::string number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        // std::from_chars accepts no leading plus sign, so that one is dropped and only a minus is
        // passed on.
        if (text[i] == '-')
            number += '-';
        ++i;
    }
    int digits = 0;
    bool point = false;
    // Scanning by hand keeps out words such as "inf" and "nan", which std::from_chars would
    // accept.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += c;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        number += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            number += text[i++];
        int expDigits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++expDigits)
            number += text[i];
        if (expDigits == 0)
            return false;
    }
    if (i != text.size())
        return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // Also refuses a well-formed number a double cannot hold, such as 1e999.
    if (ec != std::errc() || end != number.data() + number.size())
        return false;
    value = v;
    return true;
}

double OwnVersionNumber(const std::string& versionText)
{
    std::string joined;
    bool seenPoint = false;
    for (char c : versionText) {
        if (c == '.') {
            if (seenPoint)
                continue;
            seenPoint = true;
        }
        joined += c;
    }
    double v = 0;
    // Unreadable version text counts as 0, so any positive number offered is then newer.
    return ReadDecimal(joined, v) ? v : 0.0;
}

TVersionBox JudgeVersionDocument(const std::string& document, const std::string& ownVersionText,
                                 const std::string& downloadPageUrl)
{
    // Only the first dash divides: "2.5-Build-7" offers 2.5 with the notice "Build-7". Without a
    // dash the whole document is the notice.
    const std::size_t dash = document.find('-');
    std::string version = dash == std::string::npos ? std::string() : document.substr(0, dash);
    const std::string notice = dash == std::string::npos ? document : document.substr(dash + 1);
    // An empty document, which is also what a failed fetch gives, arrives here and is judged as
    // 1.00. For an own version of 1 or more that ends in the last box, not in an error.
    if (version.empty())
        version = "1.00";
    double offered = 0;
    if (!ReadDecimal(version, offered))
        return {"No any new version can be found!", "No new version!"};
    // Strictly greater: an equal version is not new.
    if (offered > OwnVersionNumber(ownVersionText))
        return {"The new version is " + notice + "\r" + plat::Gbk("下载地址: ") + downloadPageUrl,
                plat::Gbk("最新通告!")};
    return {plat::Gbk("Quillrane暂时没有新版本!"), plat::Gbk("没有新版本!")};
}

void TUpdateFilter::Start(std::shared_ptr<plat::MainThread> mainThread, std::shared_ptr<TOnlinePort> port,
                          TOnlineEnvironment env)
{
    // The closure owns its shares of mainThread and port, so both live as long as the detached
    // thread needs them.
    StartThread([mainThread = std::move(mainThread), port = std::move(port), env = std::move(env)] {
        ThreadMain(mainThread, port, env);
    });
}

void TUpdateFilter::ThreadMain(const std::shared_ptr<plat::MainThread>& mainThread,
                               const std::shared_ptr<TOnlinePort>& port, const TOnlineEnvironment& env)
{
    // Held through download and merge, so no other run can replace tmp/wendrake.upd between the
    // two. The addresses are read after it, so a change saved during the wait takes effect.
    std::lock_guard<std::mutex> run(UpdateRunLock());
    const std::function<void(const std::string&)> status = [&](const std::string& text) {
        // port and text are captured by copy, since the posted call may run after this method has
        // returned.
        mainThread->Post([port, text] { port->ShowUpdateStatus(text); });
    };
    try {
        status(plat::Gbk("开始升级邮件过滤库！"));
        const TOnlineAddresses addresses = ReadOnlineAddresses(env.appDir);
        // The merge runs only after a complete download; otherwise the rules of an older document
        // would be merged again.
        if (DownloadUpdate(addresses.filterUpdate, env.appDir, env.http, status)) {
            MergeFilterUpdate(env.appDir);
            status(plat::Gbk("邮件过滤库升级成功！"));
        } else {
            status(plat::Gbk("没有新的升级库！"));
        }
    } catch (...) {
        // A failure ends the run without a message (the file could not be
        // made or the settings file not written).
    }
}

void TChkNewVerThread::Start(std::shared_ptr<plat::MainThread> mainThread, std::shared_ptr<TOnlinePort> port,
                             TOnlineEnvironment env)
{
    StartThread([mainThread = std::move(mainThread), port = std::move(port), env = std::move(env)] {
        ThreadMain(mainThread, port, env);
    });
}

void TChkNewVerThread::ThreadMain(const std::shared_ptr<plat::MainThread>& mainThread,
                                  const std::shared_ptr<TOnlinePort>& port, const TOnlineEnvironment& env)
{
    std::lock_guard<std::mutex> run(UpdateRunLock());
    try {
        const TOnlineAddresses addresses = ReadOnlineAddresses(env.appDir);
        const std::string document = FetchUrlText(VersionDocumentUrl(addresses.version), env.http);
        TVersionBox box = JudgeVersionDocument(document, env.ownVersionText, addresses.downloadPage);

        // The box keeps this run (and so the next one) waiting until the
        // user has closed it. Should the call never run, the promise dies
        // with it and the wait ends as well.
        auto closed = std::make_shared<std::promise<void>>();
        // Taken before closed is moved into the posted call, which leaves the local pointer empty.
        std::future<void> gone = closed->get_future();
        mainThread->Post([port, box = std::move(box), closed = std::move(closed)]() mutable {
            // A std::function needs a copyable target and a promise can only be moved, hence the
            // shared_ptr. When its last copy is destroyed unused, the future becomes ready too.
            auto once = [closed = std::move(closed)] {
                try {
                    closed->set_value();
                } catch (const std::future_error&) {
                    // closed a second time
                }
            };
            port->ShowVersionBox(box.text, box.caption, std::move(once));
        });
        // wait rather than get: get would throw for a promise that was destroyed without a value.
        gone.wait();
    } catch (...) {
        // Nothing leaves the thread.
    }
}
