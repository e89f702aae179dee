/*
 * Checks how mail accounts and the SMTP password become settings text and come back, including
 * older stored forms, and how the settings lock behaves between threads. The fixture gives each of
 * its tests a fresh directory with its own key file and ini path. Entry tests work on strings
 * alone; the file tests write raw text, change it through IniFile, then compare both the bytes on
 * disk and the values read back.
 */
#include "engine/SettingsFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/WinReg.h"
#include "platform/CodePage.h"
#include "platform/DataProtection.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;
using settings::AccountEntry;

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "settingstest-XXXXXX").string();
        // A fatal failure in SetUp keeps the test body from running without a directory.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        ::setenv("QUILLRANE_KEYFILE", (dir_ + "/key/secret.key").c_str(), 1);
        path_ = dir_ + "/wendrake.ini";
    }
    void TearDown() override
    {
        ::unsetenv("QUILLRANE_KEYFILE");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Reads the bytes from disk, so it shows what was really written and not what an IniFile
    // object holds.
    std::string Get()
    {
        std::string bytes;
        EXPECT_TRUE(plat::ReadWholeFile(path_, bytes));
        return bytes;
    }
    std::string dir_, path_;
};

TEST_F(SettingsFileTest, AccountEntryParts)
{
    // The name is user{index} and the value server[password]caption. Blanks around the whole text
    // go, but " U {3} " keeps the one before the brace and gives "U ". The server ends at the
    // first '[' and is empty without one. In "S]x[y" the ']' comes before the '[', so there is no
    // password, and the caption is all that follows that ']'.
    const struct {
        std::string name, value;
        std::string user, server, password, caption;
    } cases[] = {
        {"U{0}", "S[]", "U", "S", "", ""},
        {" U {3} ", "  pop.x.com[" + ScramblePassword("secret") + "]  ", "U ", "pop.x.com", "secret", ""},
        {"nobrace", "S[]", "", "S", "", ""},
        {"U{0}", "no bracket", "U", "", "", ""},
        {"U{0}", "S[" + ScramblePassword("pw") + "]Work", "U", "S", "pw", "Work"},
        {"U{0}", "S]x[y", "U", "S]x", "", "x[y"},
        {"U{0}", "S[unclosed", "U", "S", "", ""},
    };
    for (const auto& c : cases) {
        AccountEntry a = settings::ParseAccountEntry(c.name, c.value);
        EXPECT_EQ(a.user, c.user) << c.name << " " << c.value;
        EXPECT_EQ(a.server, c.server) << c.value;
        EXPECT_EQ(a.password, c.password) << c.value;
        EXPECT_EQ(a.caption, c.caption) << c.value;
    }
}

TEST_F(SettingsFileTest, AccountPasswordIsStoredProtected)
{
    // An empty password leaves the brackets empty, without the protected marker.
    auto [name, value] = settings::FormatAccountEntry({"U", "S", "", ""}, 0);
    EXPECT_EQ(name, "U{0}");
    EXPECT_EQ(value, "S[]");

    // This password holds a ']' and a line break, which would end the bracket or the ini line
    // early if stored as they are.
    std::tie(name, value) = settings::FormatAccountEntry({"me", "pop.x.com", "p]a\r\nss", ""}, 2);
    EXPECT_EQ(name, "me{2}");
    EXPECT_EQ(value.rfind("pop.x.com[" + std::string(plat::kProtectedMarker), 0), 0u) << value;
    EXPECT_EQ(value.back(), ']');
    EXPECT_EQ(value.find("p]a"), std::string::npos);
    AccountEntry back = settings::ParseAccountEntry(name, value);
    EXPECT_EQ(back.user, "me");
    EXPECT_EQ(back.server, "pop.x.com");
    EXPECT_EQ(back.password, "p]a\r\nss");

    // Damaged protected text reads as no password, never as the stored text.
    std::string damaged = value.substr(0, value.size() - 4) + "AAA]";
    // The cut took three characters and the bracket, and the new ending puts four back, so the
    // entry keeps its shape and only the protected text is wrong.
    EXPECT_EQ(settings::ParseAccountEntry(name, damaged).password, "");
}

TEST_F(SettingsFileTest, AccountsThroughTheFile)
{
    ASSERT_TRUE(plat::WriteFileAtomic(path_, "[account]\r\nold{0}=pop.old[" + ScramblePassword("legacy") +
                                                "]\r\n[MailCheck]\r\ncheckTime=5\r\n"));
    {
        plat::IniFile ini(path_);
        std::vector<AccountEntry> read = settings::ReadAccounts(ini);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].password, "legacy"); // the old scrambled form
        // The user name contains '=', the character that also separates key from value in the
        // file. Two accounts share that name, so neither may replace the other.
        read.push_back({"a=b", "pop.new", plat::Gbk("密码"), ""});
        read.push_back({"a=b", "pop.other", "", ""});
        settings::WriteAccounts(ini, read);
    }
    std::string text = Get();
    EXPECT_EQ(text.find(ScramblePassword("legacy")), std::string::npos); // rewritten protected
    // rfind from position 0 tests for a prefix. The account section stood first in the input and
    // comes after [MailCheck] once rewritten; the other section keeps its text.
    EXPECT_EQ(text.rfind("[MailCheck]\r\ncheckTime=5\r\n[account]\r\nold{0}=pop.old[QRDP1:", 0), 0u) << text;

    plat::IniFile ini(path_);
    std::vector<AccountEntry> read = settings::ReadAccounts(ini);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].user, "old");
    EXPECT_EQ(read[0].password, "legacy");
    EXPECT_EQ(read[1].user, "a=b");
    EXPECT_EQ(read[1].server, "pop.new");
    EXPECT_EQ(read[1].password, plat::Gbk("密码"));
    EXPECT_EQ(read[2].server, "pop.other");
    EXPECT_EQ(read[2].password, "");

    // An empty list must remove the stored accounts too; the new IniFile reads that from disk.
    settings::WriteAccounts(ini, {});
    EXPECT_TRUE(settings::ReadAccounts(plat::IniFile(path_)).empty());
}

TEST_F(SettingsFileTest, SmtpPassword)
{
    ASSERT_TRUE(plat::WriteFileAtomic(path_, "[smtp]\r\npassword=plain old\r\n"));
    plat::IniFile ini(path_);
    EXPECT_EQ(settings::ReadSmtpPassword(ini), "plain old"); // legacy plain value used as it is
    settings::WriteSmtpPassword(ini, "plain old");
    EXPECT_EQ(Get().find("plain old"), std::string::npos);
    EXPECT_NE(Get().find(std::string("password=") + plat::kProtectedMarker), std::string::npos);
    EXPECT_EQ(settings::ReadSmtpPassword(plat::IniFile(path_)), "plain old");
    // Clearing the password keeps the key with an empty value and no marker.
    settings::WriteSmtpPassword(ini, "");
    EXPECT_EQ(Get(), "[smtp]\r\npassword=\r\n");
    EXPECT_EQ(settings::ReadSmtpPassword(plat::IniFile(path_)), "");
}

TEST(SettingsFile, LockIsRecursiveAndProcessWide)
{
    auto& lock = settings::SettingsFileLock();
    settings::SettingsFileGuard outer(lock);
    {
        settings::SettingsFileGuard inner(lock); // the holder may take it again
    }
    // Starts as true, so the check at the end passes only if the other thread really stored a
    // failed attempt.
    std::atomic<bool> got{true};
    std::thread other([&] {
        // The attempt needs another thread, since the holder would succeed. try_lock returns at
        // once where lock would block and hang the join; if it did succeed, the mutex must be
        // released before the thread ends.
        got = lock.try_lock();
        if (got)
            lock.unlock();
    });
    other.join();
    EXPECT_FALSE(got);
}

TEST(SettingsFile, DefaultsAndPath)
{
    EXPECT_EQ(settings::wizard::MyEmailPrompt(), plat::Gbk("在这里填写您的Email地址"));
    // Both parts are trimmed, and the host keeps its "smtp." prefix.
    EXPECT_EQ(settings::reply::DefaultMyEmail(" me ", " smtp.x.com "), "me@smtp.x.com");
    std::string p = settings::SettingsFilePath();
    // The slash, eight letters and ".ini" make 13 characters; only this ending is compared, as the
    // folder depends on where the test runs.
    EXPECT_EQ(p.substr(p.size() - 13), "/wendrake.ini");
    EXPECT_STREQ(settings::kRuleSectionsSaveOrder[0], "RMail_addr");
    EXPECT_STREQ(settings::kRuleSectionsSaveOrder[5], "RMail_trust");
}

} // namespace
