// Writes that fail part-way (a size cap, a disk that is full) and files that
// share their data with another name (a hard-link backup): what the program
// leaves in its folder is whole, and what it says is true.
#include "tests/engine/RunTestKit.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/WinReg.h"
#include "platform/Files.h"
#include "tests/servers/FolderHazards.h"

using namespace runtest;
using testkit::FileSizeLimit;
using testkit::SmallDisk;

namespace {

constexpr int kBodyLines = 400;

std::string BodyText()
{
    std::string body;
    for (int i = 0; i < kBodyLines; ++i)
        body += std::string(50, static_cast<char>('a' + i % 26)) + "\n";
    return body;
}

std::string CopyOf(const std::string& lfText)
{
    std::string crlf;
    for (char c : lfText) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

std::string Key(int i) { return "<cut" + std::to_string(i) + "@x>"; }

// Every file name of the folder and below, with its bytes.
std::string Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) {
        out += n.substr(dir.size());
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(n))) {
            std::ifstream f(n, std::ios::binary);
            out += "=" + std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        out += "\n";
    }
    return out;
}

// A content check of the mailbox cut short by a disk that cannot take its
// bodies: every copy of a message left in tmp is whole, and those that did
// not fit are missing (a row of theirs says so when opened).
// The program folder's tmp on a small disk of its own (diskBytes), or every
// file capped at cap bytes while the run goes.
struct Shortage {
    std::size_t diskBytes = 0;
    rlim_t cap = 0;
};

std::unique_ptr<SmallDisk> MountSmallTmp(const AppFolder& app, const Shortage& shortage)
{
    if (shortage.diskBytes == 0)
        return nullptr;
    auto disk = std::make_unique<SmallDisk>(app.Dir() + "tmp", shortage.diskBytes);
    EXPECT_TRUE(disk->Mounted()) << std::strerror(errno);
    std::filesystem::create_directories(app.Dir() + "tmp/deleted");
    return disk;
}

std::unique_ptr<FileSizeLimit> Cap(const Shortage& shortage)
{
    return shortage.cap ? std::make_unique<FileSizeLimit>(shortage.cap) : nullptr;
}

void CheckAndExpectWholeCopies(int port, const std::string& user, int count, const std::string& cause,
                               const Shortage& shortage)
{
    AppFolder app;
    const auto disk = MountSmallTmp(app, shortage);
    app.WriteSettings({{user, "127.0.0.1", "pw"}});
    Harness h(app, [port](const std::string&) { return port; });
    {
        const auto cap = Cap(shortage);
        h.controller->StartContentCheck();
        ASSERT_TRUE(h.WaitIdle());
    }
    EXPECT_TRUE(h.port.SawStatus(user + "[127.0.0.1]" + U("检查新邮件信息失败!（") + cause + U("）")));
    const std::string body = CopyOf(BodyText());
    int missing = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(Key(i));
        const std::string stem = "tmp/" + MakeFileStem(Key(i));
        if (app.Exists(stem)) {
            const std::string copy = app.Read(stem);
            EXPECT_TRUE(copy == body) << copy.size() << " of " << body.size() << " bytes";
        } else
            ++missing;
        if (app.Exists(stem + ".msg")) {
            const std::string header = app.Read(stem + ".msg");
            EXPECT_NE(header.find("Message-ID: " + Key(i) + "\r\n"), std::string::npos) << header;
            EXPECT_NE(header.find("Date: Tue, 05 Mar 2024 10:20:30 +0800"), std::string::npos) << header;
        }
    }
    EXPECT_GT(missing, 0);   // the disk did refuse them
    for (const auto& name : plat::ListPlainFiles(app.Dir() + "tmp"))
        EXPECT_NE(name[0], '.') << name;   // no temporary file left
}

// Runs the current test again with its tmp on a small disk of its own; the
// child's checks decide. False when no such disk can be had here.
bool PassesOnASmallDisk(int port)
{
    int status = 0;
    std::string why;
    if (!SmallDisk::RunChild({{"QR_PORT", std::to_string(port)}}, status, why)) {
        std::printf("no full-disk case: %s\n", why.c_str());
        return false;
    }
    EXPECT_EQ(status, 0);
    return true;
}

TEST(WriteFailure, AMessageCopyThatCannotBeWrittenWholeIsRemoved)
{
    constexpr int kMessages = 6;
    if (SmallDisk::Child()) {
        CheckAndExpectWholeCopies(std::atoi(std::getenv("QR_PORT")), "cutd", kMessages, "No space left on device",
                                  {.diskBytes = 64 * 1024});
        return;
    }
    std::string why;
    if (!testsrv::DovecotServer::Available(&why))
        GTEST_SKIP() << why;
    testsrv::DovecotServer s;
    for (const char* user : {"cutc", "cutd"}) {
        s.AddUser(user, "pw");
        for (int i = 0; i < kMessages; ++i)
            s.AddMessage(user, Mail("b@ok.example", "u@h", "message " + std::to_string(i), Key(i), "", BodyText()));
    }
    {
        SCOPED_TRACE("a size cap");
        CheckAndExpectWholeCopies(s.Port(), "cutc", kMessages, "File too large", {.cap = 10000});
    }
    SCOPED_TRACE("a full disk");
    if (PassesOnASmallDisk(s.Port())) {
        EXPECT_EQ(s.Messages("cutd").size(), static_cast<std::size_t>(kMessages));
    }
}

// A delete run whose lists cannot be written (a size cap of three records;
// a disk that another program filled): the deletion the server committed is
// filed and reported as done, with the cause, and the old lists stay whole.
void DeleteAndExpectWholeLists(int port, const std::string& user, const std::string& cause, const Shortage& shortage)
{
    AppFolder app;
    const auto disk = MountSmallTmp(app, shortage);
    app.WriteSettings({{user, "127.0.0.1", "pw"}}, {{"RMail_title", {"FREE MONEY"}}});
    Harness h(app, [port](const std::string&) { return port; });
    h.controller->StartSummaryCheck();
    ASSERT_TRUE(h.WaitIdle());
    ASSERT_EQ(h.rows.RowCount(), 7u);
    const std::string stem = "tmp/" + user + "2127.0.0.1";
    const std::string sha = app.Read(stem + ".sha"), spa = app.Read(stem + ".spa");
    ASSERT_EQ(sha.size(), 6 * kMailListRecordSize);
    ASSERT_EQ(spa.size(), kMailListRecordSize);
    if (disk) {
        // Another program fills the disk, up to two pages: room for the
        // deleted-mail list's new record, not for the lists.
        const int fd = ::open((app.Dir() + "tmp/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        off_t size = 0;
        while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()))
            size += static_cast<off_t>(block.size());
        ASSERT_EQ(::ftruncate(fd, size - 8192), 0);
        ::close(fd);
    }
    {
        const auto cap = Cap(shortage);
        h.controller->StartDelete();
        ASSERT_TRUE(h.WaitIdle());
    }
    EXPECT_TRUE(h.port.SawStatus(U("邮箱127.0.0.1[") + user + U("] 中的信件已删除，但结果文件未能写入（") + cause +
                                 U("）")));
    EXPECT_FALSE(h.port.SawStatusStarting("127.0.0.1[" + user + "]" + U("不能删除信件!")));
    EXPECT_EQ(app.Read(stem + ".sha"), sha);
    EXPECT_EQ(app.Read(stem + ".spa"), spa);
    const auto del = app.Records("tmp/deleted/" + user + "2127.0.0.1.del");
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].SubjectText, "FREE MONEY");
    std::size_t deleted = 0;
    for (const auto& row : h.rows.Rows())
        deleted += row.SubItems[siDeleteState] == "Deleted";
    EXPECT_EQ(deleted, 1u);
    for (const auto& name : plat::ListPlainFiles(app.Dir() + "tmp"))
        EXPECT_NE(name[0], '.') << name;
}

TEST(WriteFailure, ADeleteRunThatCannotWriteItsListsKeepsThemAndSaysWhy)
{
    if (SmallDisk::Child()) {
        DeleteAndExpectWholeLists(std::atoi(std::getenv("QR_PORT")), "fulld", "No space left on device",
                                  {.diskBytes = 256 * 1024});
        return;
    }
    std::string why;
    if (!testsrv::DovecotServer::Available(&why))
        GTEST_SKIP() << why;
    testsrv::DovecotServer s;
    for (const char* user : {"fullc", "fulld"}) {
        s.AddUser(user, "pw");
        s.AddMessage(user, Mail("a@x.example", "u@h", "FREE MONEY", "<spam@x>"));
        for (int i = 0; i < 6; ++i)
            s.AddMessage(user, Mail("b@x.example", "u@h", "notes " + std::to_string(i), Key(i)));
    }
    {
        SCOPED_TRACE("a size cap");
        DeleteAndExpectWholeLists(s.Port(), "fullc", "File too large", {.cap = 3 * kMailListRecordSize});
        EXPECT_EQ(s.Messages("fullc").size(), 6u);
    }
    SCOPED_TRACE("a full disk");
    if (PassesOnASmallDisk(s.Port())) {
        EXPECT_EQ(s.Messages("fulld").size(), 6u);
    }
}

// A hard-link backup of the program folder (cp -al) shares every file with
// it: the next check appends to the deleted-mail list and rewrites the
// others without changing the backup, and keeps every record.
TEST(WriteFailure, AHardLinkBackupOfTheFolderStaysAsItWas)
{
    std::string why;
    if (!testsrv::DovecotServer::Available(&why))
        GTEST_SKIP() << why;
    testsrv::DovecotServer s;
    s.AddUser("hl", "pw");
    for (int i = 0; i < 5; ++i)
        s.AddMessage("hl", Mail("a@x.example", "u@h", "FREE MONEY " + std::to_string(i), Key(i)));
    s.AddMessage("hl", Mail("b@x.example", "u@h", "notes", "<notes@x>"));
    AppFolder app;
    app.WriteSettings({{"hl", "127.0.0.1", "pw"}}, {{"RMail_title", {"FREE MONEY"}}});
    Harness h(app, [port = s.Port()](const std::string&) { return port; });
    h.plan.DeleteRubbish = true;
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle());
    const std::string delList = "tmp/deleted/hl2127.0.0.1.del";
    ASSERT_EQ(app.Records(delList).size(), 5u);

    const std::string dir = app.Dir().substr(0, app.Dir().size() - 1);
    const std::string backup = dir + "-backup";
    ASSERT_EQ(std::system(("cp -al '" + dir + "' '" + backup + "'").c_str()), 0);
    const std::string before = Listing(backup);
    struct stat st {};
    ASSERT_EQ(::stat((app.Dir() + delList).c_str(), &st), 0);
    ASSERT_EQ(st.st_nlink, 2u);

    s.AddMessage("hl", Mail("a@x.example", "u@h", "FREE MONEY 5", Key(5)));
    h.controller->StartContentCheck();
    ASSERT_TRUE(h.WaitIdle());
    const auto del = app.Records(delList);
    ASSERT_EQ(del.size(), 6u);
    EXPECT_EQ(del[0].MessageKey, Key(0));
    EXPECT_EQ(del[5].MessageKey, Key(5));
    EXPECT_EQ(Listing(backup), before);
    EXPECT_EQ(app.Records("tmp/hl2127.0.0.1.sha").size(), 1u);
    std::filesystem::remove_all(backup);
}

} // namespace
