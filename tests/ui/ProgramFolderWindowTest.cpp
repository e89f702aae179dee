// The window over a program folder that others have put things into, or on
// a disk that fills up: linked tmp folders, a link where the plain-text copy
// goes, saves that cannot be written whole, NUL bytes in a message and in a
// brief report, and two copies started on one folder. Each case checks that
// a victim folder beside the program folder is left as it was.
#include <QPlainTextEdit>
#include <QPushButton>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/WinReg.h"
#include "tests/servers/FolderHazards.h"
#include "tests/ui/WindowTestKit.h"
#include "ui/MailListView.h"
#include "ui/letter.h"

using namespace uitest;

namespace {

const char* kOneAccount = "[account]\r\nu{0}=pop.x[pw]\r\n";

// The victim beside a program folder.
class Victim : public testkit::VictimFolder {
public:
    explicit Victim(const ProgramFolder& folder) : VictimFolder(folder.Dir(), {"a", "b.txt"}) {}
};

using testkit::FileSizeLimit;

std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FolderWindow : public ::testing::Test {
protected:
    void SetUp() override { Fake().Reset(); }
    ProgramFolder folder;
    Victim victim{folder};
};

// tmp a link: start-up puts a real folder in its place and cleans that; the
// link's target keeps its files. tmp/deleted a link: clearing the backups
// does the same.
TEST_F(FolderWindow, LinkedTmpFoldersAreNeverCleanedThrough)
{
    folder.WriteIni(kOneAccount);
    std::filesystem::remove_all(folder.Dir() + "tmp");
    std::filesystem::create_directory_symlink(victim.Dir(), folder.Dir() + "tmp");
    {
        auto w = MakeWindow(folder);
        EXPECT_TRUE(victim.Same()) << victim.Listing();
        EXPECT_FALSE(std::filesystem::is_symlink(folder.Dir() + "tmp"));
        EXPECT_TRUE(std::filesystem::is_directory(folder.Dir() + "tmp/deleted"));
    }
    std::filesystem::remove_all(folder.Dir() + "tmp/deleted");
    std::filesystem::create_directory_symlink(victim.Dir(), folder.Dir() + "tmp/deleted");
    auto w = MakeWindow(folder);
    EXPECT_TRUE(victim.Same()) << victim.Listing();
    std::filesystem::remove(folder.Dir() + "tmp/deleted");
    std::filesystem::create_directory_symlink(victim.Dir(), folder.Dir() + "tmp/deleted");
    Action(*w, "N60")->trigger();
    EXPECT_TRUE(victim.Same()) << victim.Listing();
    EXPECT_FALSE(std::filesystem::is_symlink(folder.Dir() + "tmp/deleted"));
}

// The saves on a disk that fills up: the error box gives the real cause,
// and no partial file is left (an old file of the name stays as it was).
TEST_F(FolderWindow, SavesThatDoNotFitShowTheCauseAndLeaveNoPartialFile)
{
    folder.WriteIni(kOneAccount);
    auto w = MakeWindow(folder);
    for (int i = 0; i < 1000; ++i)
        w->Rows().AddMailRow(Record("a", "row " + std::to_string(i), "<" + std::to_string(i) + "@x>"));
    std::filesystem::create_directories(folder.Dir() + "saved");
    folder.WriteBytes("saved/old.NFL", "the old list");
    w->Memo1->setPlainText(QString(300000, QLatin1Char('r')));
    {
        FileSizeLimit full(1 << 20);
        Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/new.NFL")};
        Action(*w, "N34")->trigger();
        Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/old.NFL")};
        Action(*w, "N34")->trigger();
    }
    {
        FileSizeLimit full(100000);
        Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved/r.TXT")};
        Action(*w, "N37")->trigger();
    }
    ASSERT_EQ(Fake().boxes.size(), 3u);
    for (const auto& box : Fake().boxes) {
        EXPECT_EQ(box.kind, QStringLiteral("error"));
        EXPECT_TRUE(box.text.contains(QStringLiteral("File too large"))) << box.text.toStdString();
    }
    EXPECT_EQ(Names(folder.Dir() + "saved"), std::vector<std::string>{"old.NFL"});
    EXPECT_EQ(folder.Read("saved/old.NFL"), "the old list");
    EXPECT_TRUE(victim.Same()) << victim.Listing();
}

// A NUL in a message hides nothing: the preview and all three memos of the
// message window show it as a blank and go on, "save as text" keeps its
// bytes, and the plain-text copy replaces a link planted in its place.
TEST_F(FolderWindow, NulBytesHideNothingAndThePlainTextCopyTakesNoLink)
{
    folder.WriteIni(kOneAccount);
    auto w = MakeWindow(folder);
    const std::string body("body\0with\0nuls\r\nline2\r\n", 23);
    folder.WriteBytes("tmp/_z@x_", body);
    folder.WriteBytes("tmp/_z@x_.msg", std::string("Subject: a\0b hidden\r\nMessage-ID: <z@x>\r\n", 40));
    std::filesystem::create_symlink(victim.Dir() + "b.txt", folder.Dir() + "tmp/_z@x_.txt");
    w->Rows().AddMailRow(Record("s@x", "nul", "<z@x>"));
    w->lvMailList->SelectRow(0);
    w->lvMailList->lvMailListClick();
    EXPECT_TRUE(w->memText->toPlainText().startsWith(QStringLiteral("body with nuls\nline2")))
        << w->memText->toPlainText().toStdString();
    EXPECT_TRUE(victim.Same()) << victim.Listing();

    std::filesystem::remove(folder.Dir() + "tmp/_z@x_.txt");
    std::filesystem::create_symlink(victim.Dir() + "b.txt", folder.Dir() + "tmp/_z@x_.txt");
    QString text, html, prop;
    Fake().onModalForm = [&](QWidget& form) {
        auto& m = dynamic_cast<ui::TfrmMailprop&>(form);
        text = m.memText->toPlainText();
        html = m.memoHTML->toPlainText();
        prop = m.memProp->toPlainText();
        Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "saved")};
        m.FlatSpeedButton1->click();
        // On a full disk: the cause, and no partial file.
        FileSizeLimit full(16);
        Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "full")};
        m.FlatSpeedButton1->click();
        form.close();
    };
    w->lvMailList->lvMailListDblClick();
    EXPECT_EQ(text, QStringLiteral("body with nuls\nline2"));
    EXPECT_EQ(html, QStringLiteral("body with nuls\nline2"));
    EXPECT_EQ(prop, QStringLiteral("Subject: a b hidden\nMessage-ID: <z@x>"));
    EXPECT_NE(folder.Read("saved.txt").find(std::string("body\0with\0nuls\r\nline2\r\n", 23)), std::string::npos);
    EXPECT_FALSE(folder.Exists("full.txt"));
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_TRUE(Fake().boxes[0].text.contains(QStringLiteral("File too large"))) << Fake().boxes[0].text.toStdString();
    EXPECT_TRUE(victim.Same()) << victim.Listing();
    struct stat st {};
    ASSERT_EQ(::lstat((folder.Dir() + "tmp/_z@x_.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A brief report opened from a file that is no text shows all it can and
// says so.
TEST_F(FolderWindow, ABinaryBriefReportShowsWhatItCanAndSaysSo)
{
    folder.WriteIni(kOneAccount);
    auto w = MakeWindow(folder);
    folder.WriteBytes("bin.TXT", std::string("head\0\x01\x02 tail\r\nsecond line\r\n", 26));
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "bin.TXT")};
    Action(*w, "N36")->trigger();
    const QString shown = w->BriefReportText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("head "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" tail\nsecond line"))) << shown.toStdString();
    ASSERT_EQ(Fake().boxes.size(), 1u);
    EXPECT_EQ(Fake().boxes[0].kind, QStringLiteral("inform"));
    EXPECT_TRUE(Fake().boxes[0].text.contains(Q("不是文本文件")));

    // A text file says nothing.
    folder.WriteBytes("text.TXT", G("邮件检测报告\r\n"));
    Fake().fileAnswers = {QString::fromStdString(folder.Dir() + "text.TXT")};
    Action(*w, "N36")->trigger();
    EXPECT_EQ(Fake().boxes.size(), 1u);
}

#ifdef QR_QUILLRANE_EXE

// A second copy on the same program folder ends at once even when its
// temporary folder differs, and leaves the first one's tmp alone; a copy on
// another program folder runs.
TEST_F(FolderWindow, OneCopyPerProgramFolderWhateverTheEnvironment)
{
    folder.WriteIni(kOneAccount);
    ProgramFolder other;
    other.WriteIni(kOneAccount);
    ::setenv("QUILLRANE_HOME", folder.Dir().c_str(), 1);
    const std::string dir = folder.Dir();
    folder.WriteBytes("script.txt", "report " + dir + "shown.txt\nwaitfile " + dir + "go\ntrigger N45\n");
    other.WriteBytes("script.txt", "report " + other.Dir() + "shown.txt\ntrigger N45\n");
    std::filesystem::create_directories(dir + "env1");
    std::filesystem::create_directories(dir + "env2");
    folder.WriteBytes("drive.sh",
                      "exe=\"$1\"; dir=\"$2\"; other=\"$3\"\n"
                      "export QT_QPA_PLATFORM=offscreen\n"
                      "TMPDIR=\"$dir/env1\" XDG_RUNTIME_DIR=\"$dir/env1\" QUILLRANE_HOME=\"$dir\" "
                      "QUILLRANE_UI_SCRIPT=\"$dir/script.txt\" \"$exe\" auto & pid=$!\n"
                      "n=0; while [ ! -f \"$dir/shown.txt\" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\n"
                      "echo mine > \"$dir/tmp/first.rec\"\n"
                      "TMPDIR=\"$dir/env2\" XDG_RUNTIME_DIR=\"$dir/env2\" QUILLRANE_HOME=\"$dir\" "
                      "timeout 20 \"$exe\"; echo $? > \"$dir/second-rc\"\n"
                      "TMPDIR=\"$dir/env2\" XDG_RUNTIME_DIR=\"$dir/env2\" QUILLRANE_HOME=\"$other\" "
                      "QUILLRANE_UI_SCRIPT=\"$other/script.txt\" timeout 60 \"$exe\"; echo $? > \"$dir/other-rc\"\n"
                      "touch \"$dir/go\"\n"
                      "wait $pid; echo $? > \"$dir/first-rc\"\n");
    const std::string command = "timeout 150 sh " + Quote(dir + "drive.sh") + " " + Quote(QR_QUILLRANE_EXE) + " " +
                                Quote(dir.substr(0, dir.size() - 1)) + " " +
                                Quote(other.Dir().substr(0, other.Dir().size() - 1)) + " > " + Quote(dir + "run.log") +
                                " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("run.log");
    EXPECT_EQ(folder.Read("second-rc"), "0\n");
    EXPECT_EQ(folder.Read("tmp/first.rec"), "mine\n");
    EXPECT_EQ(folder.Read("first-rc"), "0\n");
    EXPECT_EQ(folder.Read("other-rc"), "0\n");
    EXPECT_TRUE(other.Exists("shown.txt"));
    EXPECT_TRUE(victim.Same()) << victim.Listing();
}

#endif

} // namespace
