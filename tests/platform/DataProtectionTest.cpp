/*
 * Checks that a secret sealed by ProtectSecret opens again only under the same key, and that
 * damaged text or a damaged key file gives no secret. The fixture points the QUILLRANE_KEYFILE
 * variable into a fresh scratch folder, and the key is made there by the first ProtectSecret. That
 * variable belongs to the whole process, so it is set before any thread starts and put back after
 * each test.
 */
#include "platform/DataProtection.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace plat;
namespace fs = std::filesystem;

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char templ[] = "/tmp/qr-dp-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        const char* old = std::getenv("QUILLRANE_KEYFILE");
        // Tells a variable that was unset from one set to the empty text; TearDown restores the
        // two differently.
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        UseKey("config/quillrane/secret.key");
    }
    void TearDown() override
    {
        if (hadOld_)
            setenv("QUILLRANE_KEYFILE", old_.c_str(), 1);
        else
            unsetenv("QUILLRANE_KEYFILE");
        fs::remove_all(dir_);
    }
    // Sets the name only. Neither the file nor its folders are made, so a test can begin without a
    // key.
    std::string UseKey(const std::string& rel)
    {
        std::string path = dir_ + "/" + rel;
        setenv("QUILLRANE_KEYFILE", path.c_str(), 1);
        return path;
    }
    static unsigned Mode(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray
        // one fails the comparison too.
        return st.st_mode & 07777;
    }
    std::string dir_, old_;
    bool hadOld_ = false;
};

} // namespace

TEST_F(DataProtectionTest, RoundTripsAndKeepsTheSecretOutOfTheText)
{
    // The count 9 carries the third secret past its inner NUL and takes in the literal's closing
    // one.
    const std::string secrets[] = {"hunter2", "\xBF\xDA\xC1\xEE pass", std::string("a\0b\r\n]=[", 9),
                                   std::string(1000, 'x'), "x"};
    for (const auto& s : secrets) {
        std::string stored = ProtectSecret(s);
        EXPECT_TRUE(IsProtected(stored));
        EXPECT_EQ(stored.rfind(kProtectedMarker, 0), 0u);
        if (s.size() >= 6) { // a short secret may turn up in base64 by chance
            EXPECT_EQ(stored.find(s), std::string::npos);
        }
        // Safe on one line of the settings file.
        EXPECT_EQ(stored.find_first_of(std::string("\r\n\0=[]; ", 8), std::string(kProtectedMarker).size()),
                  std::string::npos)
            << stored;
        EXPECT_EQ(UnprotectSecret(stored), s);
        EXPECT_EQ(RevealStoredSecret(stored), s);
    }
    // A fresh nonce each time.
    EXPECT_NE(ProtectSecret("same"), ProtectSecret("same"));
    EXPECT_EQ(ProtectSecret(""), "");
}

TEST_F(DataProtectionTest, KeyFileIsPrivate)
{
    std::string key = KeyFilePath();
    EXPECT_EQ(key, dir_ + "/config/quillrane/secret.key");
    EXPECT_FALSE(FileExists(key));
    ProtectSecret("pw");
    ASSERT_TRUE(FileExists(key));
    EXPECT_EQ(Mode(key), 0600u);
    // This folder did not exist before, so its mode is the one ProtectSecret gave it.
    EXPECT_EQ(Mode(dir_ + "/config/quillrane"), 0700u);
    EXPECT_EQ(fs::file_size(key), 32u);
    // The key stays the same across uses.
    std::string before;
    ReadWholeFile(key, before);
    ProtectSecret("again");
    std::string after;
    ReadWholeFile(key, after);
    EXPECT_EQ(before, after);
}

TEST_F(DataProtectionTest, FailuresGiveTheEmptyTextNeverTheStoredOne)
{
    std::string stored = ProtectSecret("hunter2");
    const std::size_t m = std::string(kProtectedMarker).size();
    std::string flipped = stored;
    // An 'A' becomes 'B' and anything else 'A', so the character surely changes yet stays within
    // base64.
    flipped[m + 20] = flipped[m + 20] == 'A' ? 'B' : 'A';
    // The last character may carry unused bits; the one before it is all tag.
    std::string flippedTag = stored;
    char& t = flippedTag[flippedTag.size() - 2];
    t = t == 'A' ? 'B' : 'A';
    // Cutting four characters removes one whole base64 group, three bytes, so the length alone
    // does not give the loss away.
    const std::string damaged[] = {
        flipped, flippedTag, stored.substr(0, stored.size() - 4), stored.substr(0, m + 10), kProtectedMarker,
        stored + "!", stored.substr(0, m + 8) + "*" + stored.substr(m + 9),
    };
    for (const auto& d : damaged)
        EXPECT_EQ(UnprotectSecret(d), "") << d;

    // Another user's (another key's) value does not open.
    UseKey("other/secret.key");
    EXPECT_EQ(UnprotectSecret(stored), "");
    EXPECT_FALSE(FileExists(KeyFilePath())); // reading never makes a key
    // Before this line the new path had no key; after it there is a wrong one. Both must leave the
    // old value closed.
    ProtectSecret("make the other key");
    EXPECT_EQ(UnprotectSecret(stored), "");
}

TEST_F(DataProtectionTest, PlainValuesAreNotProtected)
{
    for (const std::string plain : {"hunter2", "", "QRDP", " QRDP1:abc"}) {
        EXPECT_FALSE(IsProtected(plain)) << plain;
        EXPECT_EQ(UnprotectSecret(plain), "") << plain;
        // An unmarked value comes back as it stands here, where UnprotectSecret gives the empty
        // text.
        EXPECT_EQ(RevealStoredSecret(plain), plain);
    }
}

TEST_F(DataProtectionTest, DamagedKeyFileIsNeitherUsedNorReplaced)
{
    std::string key = KeyFilePath();
    ASSERT_TRUE(ForceDirectories(dir_ + "/config/quillrane"));
    ASSERT_TRUE(WriteFileAtomic(key, "short"));
    // A new key in place of the damaged one would make everything stored under the old key
    // unreadable for good.
    EXPECT_THROW(ProtectSecret("pw"), std::runtime_error);
    std::string bytes;
    ReadWholeFile(key, bytes);
    EXPECT_EQ(bytes, "short");
}

TEST_F(DataProtectionTest, ConcurrentFirstUseMakesOneKey)
{
    constexpr int kThreads = 8;
    std::vector<std::string> stored(kThreads);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector sized beforehand, so no lock is needed.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &stored] { stored[t] = ProtectSecret("pw" + std::to_string(t)); });
    for (auto& th : threads)
        th.join();
    // Had two threads each made a key, values sealed under the one that was replaced would come
    // back empty.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(UnprotectSecret(stored[t]), "pw" + std::to_string(t));
}
