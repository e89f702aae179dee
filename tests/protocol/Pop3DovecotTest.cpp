// The POP3 client against a real server: a private Dovecot on 127.0.0.1 and
// a free port, with mailboxes filled from the message fixtures.
#include "protocol/IdPOP3.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "protocol/IdMessage.h"
#include "tests/protocol/MessageDump.h"
#include "tests/servers/Dovecot.h"

using namespace testmsg;
using testsrv::DovecotServer;

namespace {

// Runs the POP3 client against a private server and compares what it reports with the fixture
// files themselves. The suite starts one server and loads these messages in this order into
// alice's mailbox, so entry i is message i + 1, and one test relies on what messages 1 and 2
// contain. That mailbox is only read; tests that delete or add mail create users of their own,
// which keeps the counts right in whatever order the tests run. Where no server can be started the
// tests are skipped.
const char* const kFixtures[] = {
    "plain_with_dot_lines.eml",
    "multipart_qp_text_and_base64_attachment.eml",
    "nested_alternative_with_pdf.eml",
    "uuencoded_photo_in_plain_body.eml",
    "multipart_with_own_8BIT_encoding.eml",
    "whole_body_base64.eml",
};

// The size a POP3 server reports: the message with CR LF line ends.
std::int64_t Pop3Size(const std::string& lfMessage)
{
    // The fixtures are stored with LF alone, so each line end counts one byte more on the wire:
    // "a\nb\n" has 4 bytes here and 6 at the server.
    return static_cast<std::int64_t>(Crlf(lfMessage).size());
}

class Pop3Dovecot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string why;
        if (!DovecotServer::Available(&why))
            return;
        // When the server is not available this line is not reached and server_ stays null, which
        // is what SetUp looks at for each test.
        server_ = new DovecotServer();
        server_->AddUser("alice", "secret1");
        for (const char* f : kFixtures)
            server_->AddMessage("alice", Fixture(f));
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the tests can use server_
        // without checking it for null.
        if (!server_)
            GTEST_SKIP() << "no private Dovecot here (needs dovecot-pop3d and root)";
    }
    static void Configure(TIdPOP3& c, const std::string& user, const std::string& password)
    {
        // Only the fields are set here; the connection is opened by the test, so the same client
        // can be configured again after a failed login.
        c.Host = "127.0.0.1";
        c.Port = server_->Port();
        c.Username = user;
        c.Password = password;
        c.ReadTimeout = 10000;
    }
    static DovecotServer* server_;
};

DovecotServer* Pop3Dovecot::server_ = nullptr;

} // namespace

TEST_F(Pop3Dovecot, LoginSucceedsWithThePasswordAndFailsWithout)
{
    TIdPOP3 good;
    Configure(good, "alice", "secret1");
    good.OpenConnection(-1);
    EXPECT_TRUE(good.IsConnected());
    good.CloseConnection();
    EXPECT_FALSE(good.IsConnected());

    TIdPOP3 bad;
    Configure(bad, "alice", "wrong");
    try {
        bad.OpenConnection(-1);
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        // The client numbers the two POP3 replies: 1 stands for +OK and 2 for -ERR.
        EXPECT_EQ(2, e.ReplyErrorCode);
    }
    // A refused login must not leave a half-open session behind.
    EXPECT_FALSE(bad.IsConnected());
    // The same client can open the next connection at once.
    Configure(bad, "alice", "secret1");
    bad.OpenConnection(-1);
    bad.CloseConnection();
}

TEST_F(Pop3Dovecot, StatAndListMatchTheSizesOfTheMessages)
{
    TIdPOP3 c;
    Configure(c, "alice", "secret1");
    c.OpenConnection(-1);
    const int n = static_cast<int>(std::size(kFixtures));
    // The count comes from the STAT reply and the total further down from adding up a LIST, so the
    // two check different commands.
    EXPECT_EQ(n, c.CountMessages());
    std::int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        std::int64_t size = Pop3Size(Fixture(kFixtures[i]));
        EXPECT_EQ(size, c.MessageOctets(i + 1)) << kFixtures[i];
        sum += size;
    }
    EXPECT_EQ(sum, c.MailboxOctets());
    // The number after the last message is refused by the server, and the refusal must reach the
    // caller as an exception, not as a size.
    EXPECT_THROW(c.MessageOctets(n + 1), EIdProtocolReplyError);
    c.CloseConnection();
}

TEST_F(Pop3Dovecot, TopAndRetrFillTheModelAsTheMessagesHold)
{
    TIdPOP3 c;
    Configure(c, "alice", "secret1");
    c.OpenConnection(-1);
    TIdMessage m;
    for (int i = 0; i < static_cast<int>(std::size(kFixtures)); ++i) {
        SCOPED_TRACE(kFixtures[i]);
        const std::string fixture = Fixture(kFixtures[i]);
        TIdMessage expected;
        {
            // The same bytes read from memory are the reference.
            TIdMessageClient r;
            r.AdoptBuffer(AsRetr(fixture));
            // The body is read only if the header block ended normally, which ReadHeaderBlock
            // reports with an empty string; the lone dot then marks the end of the message.
            if (r.ReadHeaderBlock(expected, "").empty())
                r.ReadBodyBlock(expected, ".");
        }
        // One message object is used for the whole loop, so it must be cleared before each
        // download or the headers and parts of the previous one would remain.
        m.ClearMessage();
        EXPECT_TRUE(c.DownloadHeader(i + 1, m));
        EXPECT_EQ(expected.RawHeaders.Lines(), m.RawHeaders.Lines());
        EXPECT_EQ(expected.Subject, m.Subject);
        EXPECT_EQ(expected.MessageIdent, m.MessageIdent);
        // The header download asks for zero body lines, so the body must still be empty.
        EXPECT_TRUE(m.Body.empty());
        m.ClearMessage();
        EXPECT_TRUE(c.DownloadMessage(i + 1, m));
        EXPECT_EQ(Dump(expected), Dump(m));
    }
    // A few facts of the fixtures, to see the reference is not empty.
    m.ClearMessage();
    c.DownloadMessage(1, m);
    EXPECT_EQ("<plain.1@example.com>", m.MessageIdent);
    EXPECT_EQ(mpHighest, m.Priority);
    EXPECT_EQ(".leading dot kept in the body", m.Body.at(1));
    m.ClearMessage();
    c.DownloadMessage(2, m);
    // The count is checked fatally before the second part is fetched by its index.
    ASSERT_EQ(2, m.PartList.Count());
    auto* att = dynamic_cast<TIdAttachment*>(m.PartList.PartAt(1));
    ASSERT_NE(nullptr, att);
    EXPECT_EQ("a.txt", att->AttachName);
    EXPECT_EQ(117u, FileBytes(att->SavedPath).size());
    // A number that does not exist gives false for a whole message instead of an exception.
    EXPECT_FALSE(c.DownloadMessage(99, m));
    c.CloseConnection();
}

TEST_F(Pop3Dovecot, DeleIsCommittedByQuitOnly)
{
    // This mailbox belongs to the test alone, so its deletions do not disturb the tests that count
    // alice's messages.
    server_->AddUser("bob", "pw-bob");
    for (int i = 1; i <= 3; ++i)
        server_->AddMessage("bob", "Subject: bob " + std::to_string(i) + "\n\nbody\n");
    {
        TIdPOP3 c;
        Configure(c, "bob", "pw-bob");
        c.OpenConnection(-1);
        EXPECT_TRUE(c.MarkDeleted(1));
        // The mark is taken back before QUIT, so the normal close that follows has nothing to
        // commit.
        EXPECT_TRUE(c.UndoDeletes());
        c.CloseConnection();
    }
    EXPECT_EQ(3u, server_->Messages("bob").size());
    {
        TIdPOP3 c;
        Configure(c, "bob", "pw-bob");
        c.OpenConnection(-1);
        EXPECT_TRUE(c.MarkDeleted(1));
        c.DisconnectSocket();   // dropped: no QUIT
    }
    // Give the server a moment to notice the drop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(3u, server_->Messages("bob").size());
    {
        TIdPOP3 c;
        Configure(c, "bob", "pw-bob");
        c.OpenConnection(-1);
        // A new session sees three messages, so the mark made in the dropped session did not carry
        // over.
        EXPECT_EQ(3, c.CountMessages());
        // The middle message is deleted so that the remaining two show that the right one went,
        // not merely the first or the last.
        EXPECT_TRUE(c.MarkDeleted(2));
        c.CloseConnection();
    }
    auto left = server_->Messages("bob");
    ASSERT_EQ(2u, left.size());
    // A find result of 0 means that the message begins with this subject line.
    EXPECT_EQ(0u, left[0].find("Subject: bob 1"));
    EXPECT_EQ(0u, left[1].find("Subject: bob 3"));
}

TEST_F(Pop3Dovecot, ThreeSessionsAtOnceFromThreeThreads)
{
    for (int u = 0; u < 3; ++u) {
        const std::string user = "t" + std::to_string(u);
        server_->AddUser(user, "pw" + std::to_string(u));
        for (int i = 0; i < 5; ++i)
            server_->AddMessage(user, "Subject: " + user + "-" + std::to_string(i) + "\n\n" +
                                          std::string(2000 * (i + 1), 'a') + "\n");
    }
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start and each thread writes only its own
    // element, so no lock is needed.
    std::vector<std::string> failures(3);
    for (int u = 0; u < 3; ++u) {
        // The user number is captured by value because the loop changes u while the threads are
        // running.
        threads.emplace_back([&, u] {
            // An exception that leaves a thread's function ends the whole program, so it is caught
            // here and kept as text for the final check. That is also why the thread throws
            // instead of using fatal assertions.
            try {
                const std::string user = "t" + std::to_string(u);
                TIdPOP3 c;
                Configure(c, user, "pw" + std::to_string(u));
                TIdMessage m;
                // The client and the message are kept across the rounds, so reconnecting after a
                // close is tested along with the parallel sessions.
                for (int round = 0; round < 3; ++round) {
                    c.OpenConnection(-1);
                    if (c.CountMessages() != 5)
                        throw std::runtime_error("count");
                    for (int i = 0; i < 5; ++i) {
                        m.ClearMessage();
                        c.DownloadMessage(i + 1, m);
                        if (m.Subject != user + "-" + std::to_string(i) ||
                            m.Body.at(0).size() != static_cast<std::size_t>(2000 * (i + 1)))
                            throw std::runtime_error("message " + std::to_string(i));
                    }
                    c.CloseConnection();
                }
                ++good;
            } catch (const std::exception& e) {
                failures[u] = e.what();
            }
        });
    }
    // The failure texts may be read only after the threads have been joined.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(3, good.load()) << failures[0] << failures[1] << failures[2];
}
