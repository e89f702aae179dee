// The filter update and the version check against Python's http.server on
// 127.0.0.1: the runs as the window starts them, with a recording port on a
// pumped main thread, and the merge into a real settings file.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/OnlineUpdate.h"
#include "engine/RuleLists.h"
#include "engine/SettingsFile.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/MainThread.h"
#include "tests/engine/EngineDataScratch.h"
#include "tests/servers/HttpServer.h"
#include "tests/servers/SmtpServer.h"

using plat::Gbk;

namespace {

// Starts filter updates and version checks against a local HTTP server and checks what they show
// and what they leave in the files. A run is given an environment, a main-thread queue and a port;
// its calls to the port are carried out while the test pumps the queue, so a test starts a run,
// pumps until a text, a box or idleness arrives, and then looks at the recorder or the files. All
// runs share one lock and so work one at a time. The version arithmetic, the address and the merge
// are also tested by direct calls, with no server.
struct Box {
    std::string text;
    std::string caption;
};

// Records what the runs show; runs on the test's (main) thread.
class RecordingPort : public TOnlinePort {
public:
    std::vector<std::string> statuses;
    std::vector<Box> boxes;
    // When set, the closed callbacks are kept in held instead of being called at once, which plays
    // a user who leaves the box open. Set it before the run starts.
    bool holdBoxes = false;
    std::vector<std::function<void()>> held;

    void ShowUpdateStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowVersionBox(const std::string& text, const std::string& caption, std::function<void()> closed) override
    {
        boxes.push_back({text, caption});
        if (holdBoxes)
            held.push_back(std::move(closed));
        else
            closed();
    }
};

// Builds the progress text expected after n steps: n marks in GBK with nothing between them.
std::string Marks(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += Gbk("■");
    return s;
}

int CountMarks(const std::string& text)
{
    int n = 0;
    // The mark takes two bytes in GBK, so the search goes on two bytes after each hit: Marks(3) is
    // 6 bytes long and gives 3.
    for (std::size_t p = text.find(Gbk("■")); p != std::string::npos; p = text.find(Gbk("■"), p + 2))
        ++n;
    return n;
}

class OnlineRuns : public ::testing::Test {
protected:
    EngineDataScratch dir;
    testsrv::HttpServer server;
    std::shared_ptr<plat::PumpedMainThread> main = std::make_shared<plat::PumpedMainThread>();
    std::shared_ptr<RecordingPort> port = std::make_shared<RecordingPort>();

    void TearDown() override
    {
        // No run may outlive the test's folder and server.
        for (auto& closed : port->held)
            closed();
        port->held.clear();
        // The held boxes have to be closed before this wait, since a run with an open box does not
        // end until its callback is called; otherwise the 30 seconds would run out.
        EXPECT_TRUE(main->PumpUntil([] { return OnlineRunsActive() == 0; }, 30000));
        main->Pump();
    }

    TOnlineEnvironment Env(const std::string& ownVersion = "2.1.0.35") const
    {
        TOnlineEnvironment env;
        env.appDir = dir.Dir();
        env.ownVersionText = ownVersion;
        return env;
    }
    void WriteSettings(const std::string& body) const { EngineDataScratch::Write(dir.Path("wendrake.ini"), body); }
    std::string Settings() const { return EngineDataScratch::Read(dir.Path("wendrake.ini")); }
    // An address left empty still gives its key, with an empty value, which is how the "no
    // address" case is made.
    std::string Web(const std::string& filterUrl, const std::string& versionUrl = "") const
    {
        return "[web]\r\nFilterUpdateUrl=" + filterUrl + "\r\nVersionUrl=" + versionUrl +
               "\r\nDownloadPageUrl=http://example.invalid/download\r\n";
    }
    // Counts exact matches since the statuses were last cleared, so a count of 2 waits for the
    // same text from a second run.
    bool WaitForStatus(const std::string& text, std::size_t count = 1)
    {
        return main->PumpUntil(
            [&] {
                std::size_t n = 0;
                for (const auto& s : port->statuses)
                    n += s == text;
                return n >= count;
            },
            30000);
    }
    // Here n is the total number of boxes since the test began, not the number of new ones, so a
    // loop has to ask for i + 1.
    bool WaitForBoxes(std::size_t n)
    {
        return main->PumpUntil([&] { return port->boxes.size() >= n; }, 30000);
    }
    bool WaitIdle()
    {
        return main->PumpUntil([] { return OnlineRunsActive() == 0; }, 30000);
    }
    // Takes one update from start to end. A failed ASSERT leaves only this helper, so after a
    // timeout the calling test still goes on to its own checks.
    void UpdateNow()
    {
        TUpdateFilter::Start(main, port, Env());
        ASSERT_TRUE(WaitIdle());
        // The last status may still be queued when the count of active runs falls to 0, so one
        // more pump delivers it before the test reads the list.
        main->Pump();
    }
};

const std::string kStart = Gbk("开始升级邮件过滤库！");
const std::string kDone = Gbk("邮件过滤库升级成功！");
const std::string kNothing = Gbk("没有新的升级库！");

} // namespace

// ---- Version check ----

TEST(VersionCheck, VersionArithmeticAndTheBoxesOfADocument)
{
    const std::string page = "http://example.invalid/download";
    const Box newer{"The new version is 2.5 beta\r" + Gbk("下载地址: ") + page, Gbk("最新通告!")};
    const Box none{Gbk("Quillrane暂时没有新版本!"), Gbk("没有新版本!")};
    const Box notANumber{"No any new version can be found!", "No new version!"};
    struct Case {
        std::string document, own;
        Box box;
    };
    // The part before the "-" is the number and the part after it is the text shown. Without a
    // number "1.00" is compared: "-only a notice" beats 0.9 and the empty document beats 0.0, but
    // "3" loses to 2.1035 because it has no "-". Blanks around the number are ignored and an
    // exponent counts, so "1e1" is 10 and beats 9.999, while a decimal comma or "inf" gives the
    // box for a text that is no number.
    const std::vector<Case> cases = {
        {"2.5-2.5 beta", "2.1.0.35", newer},
        {"2.05-test", "2.1.0.35", none},          // 2.05 < 2.1035
        {"3", "2.1.0.35", none},                  // no "-": "1.00" is compared
        {"abc-x", "2.1.0.35", notANumber},
        {"", "2.1.0.35", none},                   // nothing fetched
        {"2.1035-same", "2.1.0.35", none},        // equal is not newer
        {"-only a notice", "0.9.0.0", {"The new version is only a notice\r" + Gbk("下载地址: ") + page, Gbk("最新通告!")}},
        {"", "0.0.0.0", {"The new version is \r" + Gbk("下载地址: ") + page, Gbk("最新通告!")}},
        {" 2.2 -x", "2.1.0.35", {"The new version is x\r" + Gbk("下载地址: ") + page, Gbk("最新通告!")}},
        {"1e1-ten", "9.9.9.9", {"The new version is ten\r" + Gbk("下载地址: ") + page, Gbk("最新通告!")}},
        {"2,5-comma", "2.1.0.35", notANumber},
        {"inf-x", "2.1.0.35", notANumber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document + " / " + c.own);
        const TVersionBox b = JudgeVersionDocument(c.document, c.own, page);
        EXPECT_EQ(b.text, c.box.text);
        EXPECT_EQ(b.caption, c.box.caption);
    }
    EXPECT_DOUBLE_EQ(OwnVersionNumber("2.1.0.35"), 2.1035);
    EXPECT_DOUBLE_EQ(OwnVersionNumber("1.0.0.0"), 1.0);
    EXPECT_DOUBLE_EQ(OwnVersionNumber("0.0.0.0"), 0.0);
}

TEST(VersionCheck, HttpIsPutInFrontOnlyOfAnAddressWithoutScheme)
{
    // Blanks and tabs at the ends are cut first. The scheme is recognised in capitals too but kept
    // as written, and an empty address becomes the bare prefix.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"updates.example/v.txt", "http://updates.example/v.txt"},
        {"  updates.example/v.txt \t", "http://updates.example/v.txt"},
        {"http://updates.example/v.txt", "http://updates.example/v.txt"},
        {"HTTP://updates.example/v.txt", "HTTP://updates.example/v.txt"},
        {"https://updates.example/v.txt", "https://updates.example/v.txt"},
        {"", "http://"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(VersionDocumentUrl(in), out) << in;
}

TEST_F(OnlineRuns, VersionCheckShowsThePartsBoxesForTheFourDocuments)
{
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"2.5-2.5 beta", "The new version is 2.5 beta\r" + Gbk("下载地址: ") + "http://example.invalid/download"},
        {"2.05-test", Gbk("Quillrane暂时没有新版本!")},
        {"3", Gbk("Quillrane暂时没有新版本!")},
        {"abc-x", "No any new version can be found!"},
    };
    // The address without scheme gets "http://".
    WriteSettings(Web("", "127.0.0.1:" + std::to_string(server.Port()) + "/v.txt"));
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i].first);
        // The line breaks around the document must be cut before it is judged, or the expected
        // text "2.5 beta\r" would not come out exactly.
        server.ServeBody("/v.txt", "\r\n" + documents[i].first + "\r\n");
        TChkNewVerThread::Start(main, port, Env("2.1.0.35"));
        ASSERT_TRUE(WaitForBoxes(i + 1));
        EXPECT_EQ(port->boxes[i].text, documents[i].second);
    }
    const auto requests = server.Requests();
    // One request for each check: a run that fetched its document twice would fail here.
    ASSERT_EQ(requests.size(), documents.size());
    EXPECT_EQ(requests[0].Header("User-Agent"), "tarlisk");
}

TEST_F(OnlineRuns, VersionCheckReadsADocumentSentInPiecesWholeAndTakesNothingFromAnErrorPage)
{
    WriteSettings(Web("", server.Url("/v.txt")));
    testsrv::HttpRoute pieces;
    // The pieces come 80 ms apart. A check that judged the first one alone would see "2.5-" and
    // show a box with no version text.
    pieces.pieces = {"2.5-", "2.5 ", "beta"};
    pieces.delayMs = 80;
    server.Serve("/v.txt", pieces);
    TChkNewVerThread::Start(main, port, Env());
    ASSERT_TRUE(WaitForBoxes(1));
    EXPECT_EQ(port->boxes[0].text, "The new version is 2.5 beta\r" + Gbk("下载地址: ") + "http://example.invalid/download");

    // A 404 page that happens to start like a version document.
    server.ServeBody("/v.txt", "9.9-error page", 404);
    TChkNewVerThread::Start(main, port, Env());
    ASSERT_TRUE(WaitForBoxes(2));
    // If the body of the error page were used, 9.9 would beat 2.1035 and bring up the other
    // caption; the page must count as nothing fetched.
    EXPECT_EQ(port->boxes[1].caption, Gbk("没有新版本!"));
}

TEST_F(OnlineRuns, VersionCheckWithTheServerDownShowsTheNoNewVersionBox)
{
    WriteSettings(Web("", "http://127.0.0.1:" + std::to_string(testsrv::FreeLocalPort()) + "/v.txt"));
    TChkNewVerThread::Start(main, port, Env());
    ASSERT_TRUE(WaitForBoxes(1));
    // A failed connection is not told apart from having no newer version: the user sees the same
    // box as for an empty document.
    EXPECT_EQ(port->boxes[0].text, Gbk("Quillrane暂时没有新版本!"));
    EXPECT_EQ(port->boxes[0].caption, Gbk("没有新版本!"));
}

TEST_F(OnlineRuns, AnOpenVersionBoxKeepsTheNextRunWaiting)
{
    WriteSettings(Web(server.Url("/lib.upd"), server.Url("/v.txt")));
    server.ServeBody("/v.txt", "3.0-new");
    server.ServeBody("/lib.upd", "[Title]\r\nx=\r\n");
    port->holdBoxes = true;
    TChkNewVerThread::Start(main, port, Env());
    ASSERT_TRUE(WaitForBoxes(1));
    TUpdateFilter::Start(main, port, Env());
    // Gives the second run time to get past the lock if it wrongly could; the pump then delivers
    // any status it had posted, so an empty list means that it is still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    main->Pump();
    EXPECT_TRUE(port->statuses.empty()) << "the update waits for the box";
    EXPECT_FALSE(UpdateRunLock().try_lock());

    // Closing the box lets the first run end and release the lock. The list is then cleared so
    // that TearDown does not call the same callback again.
    port->held[0]();
    port->held.clear();
    ASSERT_TRUE(WaitForStatus(kDone));
}

TEST_F(OnlineRuns, AVersionBoxThatIsNeverShownDoesNotHoldTheRunLockForEver)
{
    // The main thread drops the call (as after shutdown): the run ends all
    // the same.
    class DroppingMain : public plat::MainThread {
    public:
        bool IsMainThread() const override { return false; }
        // The call is let go without being run, so the closed callback is never called and the run
        // has to end without it.
        void Post(std::function<void()>) override {}
    };
    WriteSettings(Web("", server.Url("/v.txt")));
    server.ServeBody("/v.txt", "3.0-new");
    TChkNewVerThread::Start(std::make_shared<DroppingMain>(), port, Env());
    ASSERT_TRUE(WaitIdle());
    // Taking the lock here proves that the run gave it back; it must be released again, because
    // later runs in this process need it.
    ASSERT_TRUE(UpdateRunLock().try_lock());
    UpdateRunLock().unlock();
}

// ---- Filter update ----

TEST_F(OnlineRuns, FilterUpdateAddsNewRulesAtTheEndAndKeepsAPresentRuleOnce)
{
    WriteSettings(Web(server.Url("/lib.upd")) +
                  "[RMail_title]\r\nspam=\r\nlottery=\r\n"
                  "[RMail_addr]\r\nold@ads.example=\r\n"
                  "[RMail_Length]\r\n==1000=\r\n"
                  "[RMail_trust]\r\nfriend@home.example=\r\n");
    // Section names match in any letter case, rule names are trimmed and values are dropped.
    // "SPAM" and the second address are already present, so the older spelling stays. Only the
    // title, mail, mid and deliver sections are merged; the length, trust and unknown ones must
    // leave the settings as they are.
    const std::string body =
        "[title]\r\nSPAM=1\r\nfree money=\r\n  winner  =\r\n"
        "[Mail]\r\nbulk@ads.example=\r\nold@ads.example=\r\n"
        "[Mid]\r\nclick here=\r\n"
        "[DELIVER]\r\nundisclosed-recipients=\r\n"
        "[length]\r\n>=5000=\r\n"
        "[Trust]\r\nnobody@evil.example=\r\n"
        "[Other]\r\nignored=\r\n";
    server.ServeBody("/lib.upd", body);
    UpdateNow();

    plat::IniFile ini(dir.Path("wendrake.ini"));
    EXPECT_EQ(ini.ReadRules("RMail_title"), (std::vector<std::string>{"spam", "lottery", "free money", "winner"}));
    EXPECT_EQ(ini.ReadRules("RMail_addr"), (std::vector<std::string>{"old@ads.example", "bulk@ads.example"}));
    EXPECT_EQ(ini.ReadRules("RMail_MsgID"), (std::vector<std::string>{"click here"}));
    EXPECT_EQ(ini.ReadRules("RMail_Deliver"), (std::vector<std::string>{"undisclosed-recipients"}));
    EXPECT_EQ(ini.ReadRules("RMail_Length"), (std::vector<std::string>{"==1000"}));
    EXPECT_EQ(ini.ReadRules("RMail_trust"), (std::vector<std::string>{"friend@home.example"}));
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_NE(Settings().find("spam=\r\nlottery=\r\nfree money=\r\nwinner=\r\n"), std::string::npos)
        << "a present rule keeps its line, with an empty value:\n" << Settings();

    EXPECT_EQ(EngineDataScratch::Read(dir.Path("tmp/wendrake.upd")), body);
    // The list is compared whole, so it also fixes the order: the start text, progress texts that
    // grow by one mark, then success.
    EXPECT_EQ(port->statuses, (std::vector<std::string>{kStart, Marks(1), Marks(2), Marks(3), kDone}));
    EXPECT_EQ(server.Requests().at(0).Header("Cache-Control"), "no-cache");
}

TEST_F(OnlineRuns, TheNextCheckUsesTheMergedRules)
{
    WriteSettings(Web(server.Url("/lib.upd")) + "[RMail_title]\r\nlottery=\r\n");
    server.ServeBody("/lib.upd", "[Title]\r\nFree Money=\r\n[Mail]\r\nbulk@ads.example=\r\n");
    // The run also creates the tmp folder, which the export below needs: ExportRuleLists throws
    // when it cannot write its files there.
    UpdateNow();

    // What the check start and a checking worker do with the settings file.
    ExportRuleLists(plat::IniFile(dir.Path("wendrake.ini")), dir.Dir());
    EXPECT_EQ(EngineDataScratch::Read(dir.Path("tmp/mrtitle.lst")), "lottery\r\nFree Money\r\n");
    TRuleLists lists;
    LoadRuleLists(lists, dir.Dir());
    // The result is the rule as spelled in the list, not the piece of text it matched.
    EXPECT_EQ(FindRule(lists.TitleRules, "Get free money now"), "Free Money");
    EXPECT_EQ(FindRule(lists.AddrRules, "Ads <BULK@ads.example>"), "bulk@ads.example");
}

TEST_F(OnlineRuns, AFailedDownloadMergesNothingAndKeepsTheLastGoodUpdateFile)
{
    const std::string settingsText = Web(server.Url("/lib.upd")) + "[RMail_title]\r\nspam=\r\n";
    WriteSettings(settingsText);
    std::filesystem::create_directories(dir.Path("tmp"));
    const std::string lastGood = "[Title]\r\nspam=\r\n";
    EngineDataScratch::Write(dir.Path("tmp/wendrake.upd"), lastGood);

    // Each failing route carries these valid rules, so a merge made in spite of the failure would
    // show up in the settings.
    const std::string rules = "[Title]\r\nnew rule=\r\n[Mail]\r\nx@y=\r\n";
    testsrv::HttpRoute cut;
    cut.pieces = {rules};
    // Announces 100 bytes more than are sent, so the end of the connection comes before the end of
    // the document.
    cut.length = static_cast<long long>(rules.size()) + 100;
    testsrv::HttpRoute large;
    // The rules come first and the filler alone is as long as the limit, so the body exceeds it by
    // the length of the rules.
    large.pieces = {rules + std::string(kUpdateMaxBytes, ';')};
    large.length = -1;   // not announced: found while it arrives
    testsrv::HttpRoute page;
    page.status = 404;
    page.pieces = {rules};
    struct Case {
        const char* what;
        std::string url;
        testsrv::HttpRoute route;
    };
    const std::vector<Case> cases = {
        {"404 page", server.Url("/lib.upd"), page},
        {"cut off", server.Url("/lib.upd"), cut},
        {"too large", server.Url("/lib.upd"), large},
        {"server down", "http://127.0.0.1:" + std::to_string(testsrv::FreeLocalPort()) + "/lib.upd", {}},
        {"no address", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = Web(c.url) + "[RMail_title]\r\nspam=\r\n";
        WriteSettings(text);
        // The last two cases never reach this route, as their addresses lead elsewhere.
        server.Serve("/lib.upd", c.route);
        port->statuses.clear();
        UpdateNow();
        EXPECT_EQ(Settings(), text);
        // A partly received body must not touch the earlier file, so the download cannot be
        // written straight over it.
        EXPECT_EQ(EngineDataScratch::Read(dir.Path("tmp/wendrake.upd")), lastGood);
        ASSERT_FALSE(port->statuses.empty());
        EXPECT_EQ(port->statuses.front(), kStart);
        EXPECT_EQ(port->statuses.back(), kNothing);
        for (const auto& s : port->statuses)
            EXPECT_LE(CountMarks(s), kUpdateMaxMarks);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path("tmp")))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"wendrake.upd"}) << "no partial file is left behind";
    }
}

TEST_F(OnlineRuns, AnUpdateFileThatCannotBeMadeEndsTheRunQuietlyAndFreesTheRunLock)
{
    WriteSettings(Web(server.Url("/lib.upd")));
    server.ServeBody("/lib.upd", "[Title]\r\nx=\r\n");
    // A plain file in place of the folder stops its creation for root too, where taking away
    // permissions would not.
    EngineDataScratch::Write(dir.Path("tmp"), "a file where the folder should be");
    UpdateNow();
    EXPECT_EQ(port->statuses, std::vector<std::string>{kStart});
    // No request was sent, so the local file has to be opened before the server is asked; swapping
    // these steps would fail here.
    EXPECT_TRUE(server.Requests().empty());
    ASSERT_TRUE(UpdateRunLock().try_lock());
    UpdateRunLock().unlock();
}

TEST_F(OnlineRuns, TheProgressMarksStopGrowingAtTheirBound)
{
    WriteSettings(Web(server.Url("/lib.upd")));
    testsrv::HttpRoute big;
    // Ten comment lines of 20004 bytes, 200040 in all, make the progress grow without adding a
    // rule. The total has to stay within kUpdateMaxBytes, or the run would end as a failure.
    for (int i = 0; i < 10; ++i)
        big.pieces.push_back("; " + std::string(20000, 'x') + "\r\n");
    big.pieces.push_back("[Title]\r\nbig=\r\n");
    server.Serve("/lib.upd", big);
    UpdateNow();
    ASSERT_GE(port->statuses.size(), 3u);
    EXPECT_EQ(port->statuses.back(), kDone);
    // The last entry is the success text, so the one before it is the final progress text; the
    // size check above keeps this index valid.
    const std::string& lastMarks = port->statuses[port->statuses.size() - 2];
    EXPECT_EQ(lastMarks, Marks(kUpdateMaxMarks));
    // Entry 0 is the start text and entry 1 the first marks, so comparing begins at 2. The growth
    // is strict: once the bound is reached, the same text must not be posted again.
    for (std::size_t i = 2; i + 1 < port->statuses.size(); ++i)
        EXPECT_GT(CountMarks(port->statuses[i]), CountMarks(port->statuses[i - 1]));
    EXPECT_EQ(plat::IniFile(dir.Path("wendrake.ini")).ReadRules("RMail_title"), std::vector<std::string>{"big"});
}

TEST_F(OnlineRuns, TwoUpdatesGivenQuicklyRunOneAfterTheOther)
{
    WriteSettings(Web(server.Url("/lib.upd")));
    testsrv::HttpRoute slow;
    slow.pieces = {"[Title]\r\n", "first=\r\n"};
    // The delay keeps the first download under way while the second run is started.
    slow.delayMs = 150;
    server.Serve("/lib.upd", slow);
    TUpdateFilter::Start(main, port, Env());
    TUpdateFilter::Start(main, port, Env());
    ASSERT_TRUE(WaitForStatus(kDone, 2));
    ASSERT_TRUE(WaitIdle());
    main->Pump();

    EXPECT_EQ(server.Requests().size(), 2u) << "the second run downloads again";
    // Each run's texts stand together: start, marks, success; then the next.
    const auto& s = port->statuses;
    ASSERT_FALSE(s.empty());
    std::vector<std::string> starts;
    // Marks are left out because only the nesting matters: overlapping runs would give two start
    // texts in a row.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == kStart || s[i] == kDone)
            starts.push_back(s[i]);
    EXPECT_EQ(starts, (std::vector<std::string>{kStart, kDone, kStart, kDone}));
}

TEST_F(OnlineRuns, AMergeWhileTheSettingsFileIsLockedWritesAfterItIsReleased)
{
    WriteSettings(Web(server.Url("/lib.upd")) + "[RMail_title]\r\nold=\r\n");
    server.ServeBody("/lib.upd", "[Title]\r\nmerged=\r\n");
    {
        // What the configuration wizard does while it is open: it holds the
        // lock, and its save rewrites the rule sections from its lists.
        settings::SettingsFileGuard wizard(settings::SettingsFileLock());
        TUpdateFilter::Start(main, port, Env());
        // The update file appears while the lock is held, so the download does not need the lock;
        // only the merge waits for it.
        ASSERT_TRUE(main->PumpUntil([&] { return EngineDataScratch::Exists(dir.Path("tmp/wendrake.upd")); }, 30000));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        main->Pump();
        EXPECT_EQ(std::count(port->statuses.begin(), port->statuses.end(), kDone), 0);

        plat::IniFile ini(dir.Path("wendrake.ini"));
        plat::IniBatch save(ini);
        // Rewrites the whole section, so a rule merged before this point would be lost.
        ini.EraseSection("RMail_title");
        ini.WriteRule("RMail_title", "old");
        ini.WriteRule("RMail_title", "typed in the wizard");
        save.Commit();
    }
    ASSERT_TRUE(WaitForStatus(kDone));
    // The typed rule survives and "merged" stands last, so the merge must read the settings after
    // it gets the lock, not before.
    EXPECT_EQ(plat::IniFile(dir.Path("wendrake.ini")).ReadRules("RMail_title"),
              (std::vector<std::string>{"old", "typed in the wizard", "merged"}));
}

TEST(FilterMerge, RuleNamesBeyondTheSectionBoundAreLeftOutWhole)
{
    plat::IniFile update("/nonexistent/tmp/wendrake.upd");
    std::string text = "[Title]\r\n";
    const std::string name(99, 'r');   // 100 bytes with its NUL
    for (int i = 0; i < 200; ++i)
        text += name + std::to_string(1000 + i) + "=\r\n";   // 104 bytes each
    // The text is set in memory, so the path need not exist.
    update.SetText(text);
    plat::IniFile ini("/nonexistent/wendrake.ini");
    plat::IniBatch batch(ini);
    // Each name counts 99 + 4 digits + 1 NUL = 104 bytes, and 16383 / 104 is 157 whole names with
    // a rest. The numbering starts at 1000, so the last one kept is 1000 + 156 = 1156.
    const int written = MergeUpdateDocument(update, ini);
    // (16384 - 1) / 104 whole names fit.
    EXPECT_EQ(written, 157);
    const auto rules = ini.ReadRules("RMail_title");
    ASSERT_EQ(rules.size(), 157u);
    EXPECT_EQ(rules.back(), name + "1156");
}

TEST(FilterMerge, RulesWithIniSyntaxInsideAddNoLineAndNoSection)
{
    plat::IniFile update("/nonexistent/tmp/wendrake.upd");
    // The name ends at the last "=", so "a=b=" gives the rule "a=b". A line that starts with ";"
    // is a comment and is dropped, but a ";" or a bracket further in belongs to the rule.
    update.SetText("[Title]\r\na=b=\r\nx [y]=\r\n;x=\r\nc;d=\r\n");
    plat::IniFile ini("/nonexistent/wendrake.ini");
    ini.SetText("[RMail_title]\r\nold=\r\n[MailCheck]\r\ncheckTime=5\r\n");
    plat::IniBatch batch(ini);
    MergeUpdateDocument(update, ini);

    // Parses the merged text afresh, so a rule that had turned into another line or section on
    // writing would be seen here.
    plat::IniFile reread("/nonexistent/wendrake.ini");
    reread.SetText(ini.Text());
    EXPECT_EQ(reread.ReadSections(), (std::vector<std::string>{"RMail_title", "MailCheck"}));
    EXPECT_EQ(reread.ReadRules("RMail_title"), (std::vector<std::string>{"old", "a=b", "x [y]", "c;d"}));
    // The section after the grown one must keep its value, which shows that the new rules went in
    // before its header.
    EXPECT_EQ(reread.ReadString("MailCheck", "checkTime", ""), "5");
}

TEST(FilterMerge, LineBreaksAndNulInsideARuleAreBlankedLikeEveryOtherRuleWriter)
{
    // The update file's own escaped form carries the bytes into the rule name.
    plat::IniFile update("/nonexistent/tmp/wendrake.upd");
    update.SetText("[Mail]\r\n\\:bob\\x0D.\\x0Aexample\\x00org=\r\n");
    ASSERT_EQ(update.ReadRules("Mail"), (std::vector<std::string>{std::string("bob\r.\nexample\0org", 17)}));
    plat::IniFile ini("/nonexistent/wendrake.ini");
    plat::IniBatch batch(ini);
    MergeUpdateDocument(update, ini);

    EXPECT_EQ(ini.ReadRules("RMail_addr"), (std::vector<std::string>{"bob . example org"}));
    EXPECT_EQ(ini.Text().find("\\:"), std::string::npos) << ini.Text();
}
