// What others may have put into the program folder, and a disk that fills
// up: links and FIFOs in tmp, account names that climb out of it, a file
// size limit that stops every write half-way. Each case checks that a
// victim folder beside the program folder is left exactly as it was.
#include "tests/engine/RunTestKit.h"

#include <future>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/WinReg.h"
#include "platform/Files.h"
#include "tests/servers/FolderHazards.h"

using namespace runtest;

namespace {

// The victim beside a program folder, with files named as the program's own.
class Victim : public testkit::VictimFolder {
public:
    explicit Victim(const AppFolder& app)
        : VictimFolder(app.Dir(), {"all.rec", "mailMsg1.tmp", "mrtitle.lst", "u.sha", "m.msg", "m", "m.txt", "d.del"})
    {
    }
};

void Link(const std::string& target, const AppFolder& app, const std::string& rel)
{
    std::filesystem::remove(app.Dir() + rel);
    std::filesystem::create_symlink(target, app.Dir() + rel);
}

bool IsRegular(const AppFolder& app, const std::string& rel)
{
    struct stat st {};
    return ::lstat((app.Dir() + rel).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

using testkit::FileSizeLimit;

// Runs fn; a call that never returns (a read or write waiting on a FIFO) is
// reported and ends the test program, as nothing could end the wait. A
// guard against a hang, not a measure of speed.
void MustReturn(const char* what, std::function<void()> fn)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([fn = std::move(fn), done] {
        fn();
        done->set_value();
    }).detach();
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << what << " hangs";
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

class ProgramFolder : public DovecotSuite<ProgramFolder> {};

// Every file a check creates or replaces in tmp and tmp/deleted, planted as
// a link into the victim folder: each link gives way to a file of the
// program's own, and no target changes.
TEST_F(ProgramFolder, LinksInTmpAreReplacedNotWrittenThrough)
{
    auto& s = *server_;
    s.AddUser("lk", "pw");
    s.AddMessage("lk", Mail("a@bad.example", "lk@h", "spam", "<m@x>", "", "the body\n"));
    s.AddMessage("lk", Mail("b@ok.example", "lk@h", "plain", "<n@x>"));
    AppFolder app;
    Victim victim(app);
    const std::string v = victim.Dir();
    Link(v + "all.rec", app, "tmp/all.rec");
    Link(v + "mailMsg1.tmp", app, "tmp/mailMsg1.tmp");
    Link(v + "mailMsg1.tmp", app, "tmp/mailMsg2.tmp");
    Link(v + "mailMsg1.tmp", app, "tmp/mailMsg3.tmp");
    Link(v + "mrtitle.lst", app, "tmp/mrtitle.lst");
    Link(v + "u.sha", app, "tmp/lk2127.0.0.1.sha");
    Link(v + "u.sha", app, "tmp/lk2127.0.0.1.new");
    Link(v + "u.sha", app, "tmp/lk2127.0.0.1.spa");
    Link(v + "d.del", app, "tmp/deleted/lk2127.0.0.1.del");
    Link(v + "m.msg", app, "tmp/_m@x_.msg");
    Link(v + "m", app, "tmp/_m@x_");
    app.WriteSettings({{"lk", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}, {"RMail_title", {"t"}}});
    Harness h(app, Ports());
    h.port.SetAccounts({"lk[127.0.0.1]"});
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle());
    h.main.Pump();

    EXPECT_TRUE(h.port.SawStatus("lk[127.0.0.1]" + U(" 共有 2 封新邮件等待您接收!")));
    EXPECT_TRUE(victim.Same()) << victim.Listing();
    for (const char* rel : {"tmp/all.rec", "tmp/mailMsg1.tmp", "tmp/mrtitle.lst", "tmp/lk2127.0.0.1.sha",
                            "tmp/lk2127.0.0.1.spa", "tmp/deleted/lk2127.0.0.1.del", "tmp/_m@x_.msg", "tmp/_m@x_"})
        EXPECT_TRUE(IsRegular(app, rel)) << rel;
    EXPECT_EQ(app.Records("tmp/lk2127.0.0.1.spa").size(), 1u);
    EXPECT_EQ(app.Records("tmp/all.rec").size(), 2u);
    EXPECT_EQ(app.Read("tmp/_m@x_"), "the body\r\n");
    EXPECT_EQ(app.Read("tmp/mrtitle.lst"), "t\r\n");
}

// The same for a delete run, which rewrites the result files and moves a
// deleted message's files into tmp/deleted over whatever has their names.
TEST_F(ProgramFolder, ADeleteRunReplacesLinksToo)
{
    auto& s = *server_;
    s.AddUser("ld", "pw");
    s.AddMessage("ld", Mail("a@bad.example", "ld@h", "spam", "<d@x>", "", "doomed\n"));
    AppFolder app;
    Victim victim(app);
    app.WriteSettings({{"ld", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    Harness h(app, Ports());
    h.port.SetAccounts({"ld[127.0.0.1]"});
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle());
    h.main.Pump();
    ASSERT_EQ(h.rows.RowCount(), 1u);
    ASSERT_TRUE(h.rows.Row(0).Checked);
    Link(victim.Dir() + "u.sha", app, "tmp/ld2127.0.0.1.spa");
    Link(victim.Dir() + "d.del", app, "tmp/deleted/ld2127.0.0.1.del");
    Link(victim.Dir() + "m.msg", app, "tmp/deleted/_d@x_.msg");
    Link(victim.Dir() + "m", app, "tmp/deleted/_d@x_");
    Link(victim.Dir() + "all.rec", app, "tmp/all.rec");
    h.controller->StartDelete();
    ASSERT_TRUE(h.WaitIdle());
    h.main.Pump();

    EXPECT_TRUE(s.Messages("ld").empty());
    EXPECT_TRUE(victim.Same()) << victim.Listing();
    EXPECT_EQ(app.Records("tmp/deleted/ld2127.0.0.1.del").size(), 1u);
    EXPECT_EQ(app.Read("tmp/deleted/_d@x_"), "doomed\r\n");
    EXPECT_TRUE(IsRegular(app, "tmp/deleted/_d@x_.msg"));
    EXPECT_TRUE(IsRegular(app, "tmp/all.rec"));
}

// A linked tmp/deleted is never written into: the run puts a real folder in
// its place.
TEST_F(ProgramFolder, ALinkedFolderIsReplacedByARealOne)
{
    auto& s = *server_;
    s.AddUser("lf", "pw");
    s.AddMessage("lf", Mail("a@ok.example", "lf@h", "plain", "<f@x>"));
    AppFolder app;
    Victim victim(app);
    std::filesystem::remove_all(app.Dir() + "tmp/deleted");
    std::filesystem::create_directory_symlink(victim.Dir(), app.Dir() + "tmp/deleted");
    app.WriteSettings({{"lf", "127.0.0.1", "pw"}});
    Harness h(app, Ports());
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_TRUE(victim.Same()) << victim.Listing();
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(app.Dir() + "tmp/deleted")));
    EXPECT_TRUE(IsRegular(app, "tmp/deleted/lf2127.0.0.1.del"));
}

// A FIFO wherever the run reads or writes a file of tmp (with no one at its
// other end) is neither waited on nor kept: the check ends, and the list of
// a FIFO reads as missing.
TEST_F(ProgramFolder, FifosNeitherHoldTheRunNorTheList)
{
    auto& s = *server_;
    s.AddUser("ff", "pw");
    s.AddMessage("ff", Mail("a@ok.example", "ff@h", "plain", "<p@x>"));
    AppFolder app;
    Victim victim(app);
    for (const char* rel : {"tmp/mailMsg1.tmp", "tmp/mailMsg2.tmp", "tmp/mailMsg3.tmp", "tmp/mrmid.lst",
                            "tmp/ff2127.0.0.1.new", "tmp/deleted/ff2127.0.0.1.del", "tmp/_p@x_.msg", "tmp/all.rec"})
        ASSERT_EQ(::mkfifo((app.Dir() + rel).c_str(), 0600), 0) << rel;
    app.WriteSettings({{"ff", "127.0.0.1", "pw"}});
    Harness h(app, Ports());
    bool idle = false;
    MustReturn("the check", [&] {
        h.controller->StartSummaryCheck();
        idle = h.WaitIdle();
    });
    ASSERT_TRUE(idle);
    EXPECT_TRUE(h.port.SawStatus("ff[127.0.0.1]" + U(" 共有 1 封新邮件等待您接收!")));
    EXPECT_TRUE(IsRegular(app, "tmp/_p@x_.msg"));
    EXPECT_TRUE(IsRegular(app, "tmp/all.rec"));

    ASSERT_EQ(::unlink((app.Dir() + "tmp/all.rec").c_str()), 0);
    ASSERT_EQ(::mkfifo((app.Dir() + "tmp/all.rec").c_str(), 0600), 0);
    MailListModel rows;
    MustReturn("loading the list", [&] { rows.LoadMailList(app.Dir() + "tmp/all.rec", true); });
    EXPECT_EQ(rows.RowCount(), 0u);
    std::string bytes;
    bool read = true;
    MustReturn("reading a file", [&] { read = plat::ReadWholeFile(app.Dir() + "tmp/all.rec", bytes); });
    EXPECT_FALSE(read);
    EXPECT_TRUE(victim.Same()) << victim.Listing();
}

// Account names of a settings file written by hand name files in tmp only:
// "/" and NUL become "_", and a name too long for a file name is shortened
// to a stem that stays unique.
TEST(ProgramFolderNames, AccountNamesCannotClimbOutOfTmp)
{
    const std::string longUser(245, 'L');   // its stem with ".new" is too long a name
    AppFolder app;
    Victim victim(app);
    const std::string climber = "../../" + victim.Name() + "/v";
    app.WriteSettings({{climber, "127.0.0.1", "pw"}, {longUser, "127.0.0.1", "pw"}});
    // Nothing listens: the result files are made before the connection fails.
    Harness h(app, [](const std::string&) { return testsrv::FreeLoopbackPort(); });
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    h.main.Pump();

    EXPECT_TRUE(victim.Same()) << victim.Listing();
    const std::string climberStem = AccountStem(climber, "127.0.0.1");
    EXPECT_EQ(climberStem, ".._.._" + victim.Name() + "_v2127.0.0.1");
    EXPECT_TRUE(IsRegular(app, "tmp/" + climberStem + ".new"));
    EXPECT_TRUE(IsRegular(app, "tmp/deleted/" + climberStem + ".del"));

    const std::string longStem = AccountStem(longUser, "127.0.0.1");
    EXPECT_LE(longStem.size(), kMaxFileStem);
    EXPECT_NE(longStem, AccountStem(longUser + "M", "127.0.0.1"));
    EXPECT_EQ(AccountStemFromId(AccountId(longUser, "127.0.0.1")), longStem);
    for (const char* ext : {".new", ".sha", ".spa"})
        EXPECT_TRUE(IsRegular(app, "tmp/" + longStem + ext)) << ext;
    EXPECT_TRUE(IsRegular(app, "tmp/deleted/" + longStem + ".del"));
    EXPECT_FALSE(h.port.SawStatusStarting(longUser + "[127.0.0.1]" + U("检查新邮件信息失败!")));
    EXPECT_EQ(AccountStem(std::string("a\0b", 3), "h"), "a_b2h");
}

// A message whose Message-ID is longer than a file name, and longer than the
// record keeps, gets its files, and the row read back from the run's list
// finds them.
TEST_F(ProgramFolder, ALongMessageIdStillNamesItsFiles)
{
    auto& s = *server_;
    s.AddUser("li", "pw");
    const std::string id = "<" + std::string(600, 'i') + "@x>";
    s.AddMessage("li", Mail("a@ok.example", "li@h", "long id", id, "", "long id body\n"));
    AppFolder app;
    Victim victim(app);
    app.WriteSettings({{"li", "127.0.0.1", "pw"}});
    Harness h(app, Ports());
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle());
    MailListModel reread;
    reread.LoadMailList(app.Dir() + "tmp/all.rec", true);
    ASSERT_EQ(reread.RowCount(), 1u);
    const std::string stem = MakeFileStem(reread.Row(0).SubItems[siMessageKey]);
    EXPECT_EQ(app.Read("tmp/" + stem), "long id body\r\n");
    EXPECT_TRUE(IsRegular(app, "tmp/" + stem + ".msg"));
    EXPECT_TRUE(victim.Same()) << victim.Listing();
}

// A disk that fills up during a content check: the account ends with its
// failure text and the cause, no end texts claim success, spam marked
// deleted is taken back on the server (its record could not be kept), the
// brief report still holds what was examined, and the run says that its
// list could not be saved.
TEST_F(ProgramFolder, AFullDiskEndsTheAccountAndSaysWhy)
{
    auto& s = *server_;
    s.AddUser("fd", "pw");
    for (int i = 0; i < 20; ++i)
        s.AddMessage("fd", Mail(i == 0 ? "a@bad.example" : "b@ok.example", "fd@h", "message " + std::to_string(i),
                                "<f" + std::to_string(i) + "@x>", "", std::string(2000, 'b') + "\n"));
    AppFolder app;
    Victim victim(app);
    app.WriteSettings({{"fd", "127.0.0.1", "pw"}}, {{"RMail_addr", {"bad.example"}}});
    Harness h(app, Ports());
    h.plan.DeleteRubbish = true;
    h.port.SetAccounts({"fd[127.0.0.1]"});
    {
        FileSizeLimit full(3 * kMailListRecordSize);
        h.controller->StartContentCheck();
        ASSERT_TRUE(h.WaitIdle());
    }
    h.main.Pump();

    EXPECT_TRUE(h.port.SawStatus("fd[127.0.0.1]" + U("检查新邮件信息失败!（File too large）")));
    EXPECT_FALSE(h.port.SawStatusStarting(U("邮箱 fd[127.0.0.1]已被检查完毕")));
    EXPECT_FALSE(h.port.SawStatusStarting("fd[127.0.0.1]" + U(" 共有 ")));
    EXPECT_EQ(h.port.captions[0][2], "");
    EXPECT_EQ(s.Messages("fd").size(), 20u);
    EXPECT_TRUE(h.port.SawStatus(U("邮件列表无法保存到 ") + app.Dir() + "tmp/all.rec" + U("：File too large")));
    bool examined = false;
    for (const auto& line : h.port.report)
        examined = examined || line.find("message 0") != std::string::npos;
    EXPECT_TRUE(examined);
    EXPECT_TRUE(victim.Same()) << victim.Listing();
}

} // namespace
