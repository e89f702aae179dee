/*
 * Checks a registry emulation that is filled from a text file or by SetValue and then queried by
 * root, key path and value name. The registry is one instance for the whole process, so the
 * fixture empties it before and after each of its tests to keep them independent. Reading the file
 * named by the environment happens on first use, which is why that test runs its lookup in a
 * separate process.
 */
#include "platform/Registry.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace plat;

namespace {

// Holds the path of one temporary file, which TearDown deletes. A second WriteFile in the same
// test would replace the path, and the first file would stay behind.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Registry::Instance().Clear(); }
    void TearDown() override
    {
        Registry::Instance().Clear();
        if (!file_.empty())
            ::unlink(file_.c_str());
    }
    std::string WriteFile(const std::string& text)
    {
        char templ[] = "/tmp/qr-registry-XXXXXX";
        // mkstemp creates the file and fills in its unique name. The descriptor is closed at once
        // because the text is then written by path.
        int fd = ::mkstemp(templ);
        EXPECT_GE(fd, 0);
        ::close(fd);
        file_ = templ;
        EXPECT_TRUE(WriteFileAtomic(file_, text));
        return file_;
    }
    static std::string Get(RegRoot root, const std::string& key, const std::string& name)
    {
        // The marker survives when GetValue finds nothing, which tells a missing value from an
        // empty one.
        std::string v = "<none>";
        Registry::Instance().GetValue(root, key, name, v);
        return v;
    }
    std::string file_;
};

const char* const kFile =
    "; two mail programs and one account\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail\\Foxmail\\shell\\open\\command]\r\n"
    "@=C:\\Foxmail\\Foxmail.exe \"%1\"\r\n"
    "[HKLM\\SOFTWARE\\Clients\\Mail\\Outlook Express\\shell\\open\\command]\r\n"
    "@=\"\\\"C:\\\\Program Files\\\\Outlook Express\\\\msimn.exe\\\" /mailurl:%1\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001]\n"
    "\"POP3 User Name\"=\"bob\"\n"
    "POP3 Server = pop.example.com\n"
    "\"Account Name\"=\"\xBC\xD2 = home\"\n"
    "\"a=b\"=quoted name\n"
    "[HKEY_USERS\\Elsewhere]\n"
    "ignored=1\n"
    "[HKCU\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000002]\n"
    "# a key without values\n";

} // namespace

TEST_F(RegistryTest, EmptyUntilAFileGivesKeys)
{
    auto& reg = Registry::Instance();
    EXPECT_FALSE(reg.KeyExists(RegRoot::LocalMachine, "SOFTWARE"));
    EXPECT_EQ(Get(RegRoot::LocalMachine, "SOFTWARE\\Clients\\Mail\\Foxmail\\shell\\open\\command", ""), "<none>");
    EXPECT_FALSE(reg.LoadFile("/nonexistent/registry.txt"));
}

TEST_F(RegistryTest, ReadsKeysAndValuesFromAFile)
{
    auto& reg = Registry::Instance();
    ASSERT_TRUE(reg.LoadFile(WriteFile(kFile)));
    const std::string fox = "SOFTWARE\\Clients\\Mail\\Foxmail\\shell\\open\\command";
    const std::string acct = "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001";
    struct Row { RegRoot root; std::string key, name, want; } rows[] = {
        {RegRoot::LocalMachine, fox, "", "C:\\Foxmail\\Foxmail.exe \"%1\""},
        {RegRoot::LocalMachine, "software\\clients\\mail\\FOXMAIL\\Shell\\Open\\Command\\", "", "C:\\Foxmail\\Foxmail.exe \"%1\""},
        {RegRoot::LocalMachine, "SOFTWARE\\Clients\\Mail\\Outlook Express\\shell\\open\\command", "",
         "\"C:\\Program Files\\Outlook Express\\msimn.exe\" /mailurl:%1"},
        {RegRoot::CurrentUser, acct, "POP3 User Name", "bob"},
        {RegRoot::CurrentUser, acct, "pop3 server", "pop.example.com"},
        {RegRoot::CurrentUser, acct, "Account Name", "\xBC\xD2 = home"},
        {RegRoot::CurrentUser, acct, "a=b", "quoted name"},
        {RegRoot::CurrentUser, acct, "Missing", "<none>"},
        {RegRoot::LocalMachine, acct, "POP3 User Name", "<none>"}, // another root
        {RegRoot::CurrentUser, fox, "", "<none>"},
    };
    for (auto& r : rows)
        EXPECT_EQ(Get(r.root, r.key, r.name), r.want) << r.key << " / " << r.name;

    EXPECT_TRUE(reg.KeyExists(RegRoot::CurrentUser, "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000002"));
    EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000003"));
    // No section names this key; it exists because longer paths run through it.
    EXPECT_TRUE(reg.KeyExists(RegRoot::LocalMachine, "SOFTWARE\\Clients\\Mail")); // an ancestor
    EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, "Elsewhere"));
    // Just the direct children are returned, spelled as in the file although the query is in lower
    // case.
    EXPECT_EQ(reg.SubKeys(RegRoot::LocalMachine, "software\\clients\\mail"),
              (std::vector<std::string>{"Foxmail", "Outlook Express"}));
    EXPECT_EQ(reg.SubKeys(RegRoot::CurrentUser, "Software\\Microsoft\\Internet Account Manager\\Accounts"),
              (std::vector<std::string>{"00000001", "00000002"}));
}

TEST(RegistryFile, TheEnvironmentNamesAFileReadOnFirstUse)
{
    // First use happens once per process: look at it in a fresh one (which
    // runs this test again up to the statement below, with its own file).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char templ[] = "/tmp/qr-registry-XXXXXX";
    int fd = ::mkstemp(templ);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(WriteFileAtomic(templ, kFile));
    // Must be set before the statement below, since the child's first call to Instance is what
    // reads the variable.
    setenv("QUILLRANE_REGISTRY", templ, 1);
    // The child leaves through std::exit and never reaches the cleanup after this statement, so it
    // deletes its own file here. Exit code 0 means that the value was found and is "bob".
    EXPECT_EXIT(
        {
            std::string v;
            bool ok = Registry::Instance().GetValue(
                RegRoot::CurrentUser, "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001",
                "POP3 User Name", v);
            ::unlink(templ);
            std::exit(ok && v == "bob" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Keeps a later first use in this process from looking for the file deleted next.
    unsetenv("QUILLRANE_REGISTRY");
    ::unlink(templ);
}

TEST_F(RegistryTest, SetValueAddsAndClearEmpties)
{
    auto& reg = Registry::Instance();
    reg.SetValue(RegRoot::ClassesRoot, "mailto\\shell\\open\\command", "", "prog.exe");
    // Differs from the key above in letter case alone, so it replaces that value instead of adding
    // a second key.
    reg.SetValue(RegRoot::ClassesRoot, "MAILTO\\shell\\open\\command", "", "other.exe");
    EXPECT_EQ(Get(RegRoot::ClassesRoot, "mailto\\shell\\open\\command", ""), "other.exe");
    EXPECT_TRUE(reg.KeyExists(RegRoot::ClassesRoot, "mailto"));
    reg.Clear();
    EXPECT_FALSE(reg.KeyExists(RegRoot::ClassesRoot, "mailto"));
}
