/*
 * Drives a line-based TCP client against a peer the test controls. Most tests hand one end of a
 * local socket pair to the connection with Adopt and script the other end, while the Connect tests
 * use a loopback listener. Failures arrive as a TcpError whose kind tells them apart, and many
 * tests then check that the connection is marked broken or no longer connected. Limits on time,
 * line length and reply size are fields set before the reads or writes they bound; StartReply
 * begins a new count for the reply limits. Helper threads are joined before the sockets they use
 * go away.
 */
#include "platform/TcpConnection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using plat::TcpConnection;
using plat::TcpError;

namespace {

// A connected pair of local stream sockets. The client end is meant for TcpConnection::Adopt, so
// the destructor closes the server end alone.
struct Pair {
    int client = -1;
    int server = -1;
    Pair()
    {
        int sv[2];
        EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
        client = sv[0];
        server = sv[1];
    }
    ~Pair()
    {
        if (server >= 0)
            ::close(server);
    }
    void Send(const std::string& s) const { ASSERT_EQ(static_cast<ssize_t>(s.size()), ::write(server, s.data(), s.size())); }
    void CloseServer()
    {
        ::close(server);
        // Marks the end as closed, so that the destructor does not close the same number again
        // after the system may have reused it.
        server = -1;
    }
    // Everything the client wrote until it closed its end.
    std::string Drain() const
    {
        // Reads until end of stream or an error, so it returns only once the client's end is
        // closed; with an open client it would block.
        std::string all;
        char b[4096];
        for (;;) {
            ssize_t n = ::read(server, b, sizeof b);
            if (n <= 0)
                break;
            all.append(b, static_cast<std::size_t>(n));
        }
        return all;
    }
};

// Runs the call and returns the kind of the TcpError it raises. If none is raised, the recorded
// failure fails the test even where the fallback value, Socket, is the expected kind.
TcpError::Kind KindOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TcpError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no TcpError raised";
    return TcpError::Kind::Socket;
}

// Binding to port 0 lets the system choose a free port, which getsockname then reads back for the
// caller.
int Listener(int& port, int backlog = 8)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    EXPECT_EQ(0, ::listen(fd, backlog));
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

} // namespace

TEST(TcpConnection, SplitsLinesAtLfAndDropsOneCr)
{
    Pair p;
    TcpConnection c;
    c.Adopt(p.client);
    // One CR before the LF goes and no more: " x \r\r\n" yields " x \r". The bare "\r\n" and "\n"
    // each yield an empty line, and "last" has no line end.
    p.Send("+OK a\r\nplain\n\r\n\n x \r\r\nlast");
    EXPECT_EQ("+OK a", c.ReceiveLine());
    EXPECT_EQ("plain", c.ReceiveLine());
    EXPECT_EQ("", c.ReceiveLine());
    EXPECT_EQ("", c.ReceiveLine());
    EXPECT_EQ(" x \r", c.ReceiveLine());
    p.CloseServer();
    // A half line at the peer's close is a cut-off transfer, not a line.
    EXPECT_EQ(TcpError::Kind::ClosedGracefully, KindOf([&] { c.ReceiveLine(); }));
    EXPECT_TRUE(c.Broken());
}

TEST(TcpConnection, FedOneByteAtATimeGivesTheSameLines)
{
    Pair p;
    TcpConnection c;
    c.Adopt(p.client);
    const std::string data = "one\r\ntwo\n\r\nthree\r\n";
    // Single bytes let a CR arrive in one read and its LF in the next, so the split must not
    // depend on seeing both together.
    std::thread feeder([&] {
        for (char ch : data) {
            ASSERT_EQ(1, ::write(p.server, &ch, 1));
            std::this_thread::yield();
        }
    });
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i)
        got.push_back(c.ReceiveLine());
    feeder.join();
    EXPECT_EQ((std::vector<std::string>{"one", "two", "", "three"}), got);
}

TEST(TcpConnection, PeerCloseWithNothingLeftRaisesClosedGracefully)
{
    Pair p;
    TcpConnection c;
    c.Adopt(p.client);
    p.Send("+OK bye\r\n");
    p.CloseServer();
    // A complete line that arrived before the close is still delivered; the close is reported by
    // the read after it.
    EXPECT_EQ("+OK bye", c.ReceiveLine());
    EXPECT_EQ(TcpError::Kind::ClosedGracefully, KindOf([&] { c.ReceiveLine(); }));
    EXPECT_FALSE(c.IsConnected());
}

TEST(TcpConnection, TimeoutBreaksTheConnectionAndLaterWritesSendNothing)
{
    Pair p;
    TcpConnection c;
    c.ReadTimeout = 100;
    c.Adopt(p.client);
    p.Send("+OK partial");
    try {
        c.ReceiveLine();
        FAIL();
    } catch (const TcpError& e) {
        EXPECT_EQ(TcpError::Kind::ReadTimeout, e.kind());
        EXPECT_STREQ("Read Timeout", e.what());
    }
    EXPECT_TRUE(c.Broken());
    EXPECT_FALSE(c.IsConnected());
    // After a timeout the rest of the old reply could still arrive and be taken for the answer to
    // a new command, so further use is refused.
    EXPECT_EQ(TcpError::Kind::NotConnected, KindOf([&] { c.WriteLine("QUIT"); }));
    EXPECT_EQ(TcpError::Kind::NotConnected, KindOf([&] { c.ReceiveLine(); }));
    // Drain returning at all shows that the timeout closed the client's socket, and the empty
    // result shows that QUIT was not sent.
    EXPECT_EQ("", p.Drain());
}

TEST(TcpConnection, OverlongLineRaisesAtTheLimitWithoutWaitingForItsEnd)
{
    Pair p;
    TcpConnection c;
    c.MaxLineLength = 10;
    c.Adopt(p.client);
    p.Send("0123456789\r\n");   // exactly the limit, CR LF not counted
    EXPECT_EQ("0123456789", c.ReceiveLine());
    p.Send("0123456789AB");      // no line end ever comes
    // No read timeout is set here, so waiting for the line end would hang the test. Twelve bytes
    // without one are already past the limit of 10.
    try {
        c.ReceiveLine();
        FAIL();
    } catch (const TcpError& e) {
        EXPECT_EQ(TcpError::Kind::MaxLineLength, e.kind());
        EXPECT_STREQ("Max line length exceeded.", e.what());
    }
    EXPECT_TRUE(c.Broken());
}

TEST(TcpConnection, ALineCutIsReadThroughAndItsRestStillCounts)
{
    Pair p;
    TcpConnection c;
    c.MaxLineLength = 4;   // not the bound of a cut read
    c.Adopt(p.client);
    // Starts as true so that the first read has to reset it for a line that fits.
    bool cut = true;
    p.Send("0123456789\r\n0123456789ABCDEF\r\nnext\n");
    EXPECT_EQ("0123456789", c.ReceiveLineCut(10, cut));   // exactly the bound
    EXPECT_FALSE(cut);
    // The line has 16 characters: the first 10 are returned and ABCDEF is discarded, so the next
    // read starts at "next".
    EXPECT_EQ("0123456789", c.ReceiveLineCut(10, cut));
    EXPECT_TRUE(cut);
    EXPECT_EQ("next", c.ReceiveLineCut(10, cut));
    EXPECT_FALSE(cut);
    // The rest of a long line arrives after its head has been set aside.
    p.Send("0123456789ABC");
    std::thread late([&] {
        // The delay gives the reader time to take the 13 bytes already sent and go on waiting for
        // the line end.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.Send(std::string(100000, 'x') + "\r\nafter\r\n");
    });
    EXPECT_EQ("0123456789", c.ReceiveLineCut(10, cut));
    late.join();
    EXPECT_TRUE(cut);
    EXPECT_EQ("after", c.ReceiveLineCut(10, cut));
    EXPECT_FALSE(c.Broken());

    // What was read through still counts for the reply's bound.
    c.MaxReplySize = 50;
    c.StartReply();
    // 60 characters and the LF make 61 bytes, over the bound of 50, although a cut read would
    // return just 10 of them.
    p.Send(std::string(60, 'y') + "\n");
    EXPECT_EQ(TcpError::Kind::ReplyTooLarge, KindOf([&] { c.ReceiveLineCut(10, cut); }));
    EXPECT_TRUE(c.Broken());
}

TEST(TcpConnection, ReplySizeIsBoundedPerReply)
{
    Pair p;
    TcpConnection c;
    c.MaxReplySize = 20;
    c.Adopt(p.client);
    std::string ten = "123456789\n";   // 10 bytes with its LF
    // Two lines of 10 bytes reach the bound of 20 exactly, which is still allowed. In the next
    // reply the third line would bring the count to 30, so that read raises.
    p.Send(ten + ten);
    c.StartReply();
    c.ReceiveLine();
    c.ReceiveLine();
    c.StartReply();                    // a new command's reply starts at 0
    p.Send(ten + ten + ten);
    c.ReceiveLine();
    c.ReceiveLine();
    EXPECT_EQ(TcpError::Kind::ReplyTooLarge, KindOf([&] { c.ReceiveLine(); }));
    EXPECT_TRUE(c.Broken());
}

TEST(TcpConnection, WriteToClosedPeerRaisesInsteadOfKillingTheProcess)
{
    Pair p;
    TcpConnection c;
    c.Adopt(p.client);
    p.CloseServer();
    // A write to a closed peer raises SIGPIPE by default, which would end the test program; the
    // error has to come back as an exception instead. The loop leaves room for early writes that
    // the system still accepts.
    EXPECT_EQ(TcpError::Kind::Socket, KindOf([&] {
        for (int i = 0; i < 100; ++i)
            c.WriteLine(std::string(4096, 'x'));
    }));
    EXPECT_FALSE(c.IsConnected());
}

// Another thread cuts a read short that would wait without limit; an abort
// meant for an earlier connection leaves a later one alone.
TEST(TcpConnection, AbortWakesABlockedReadOfThatConnectionOnly)
{
    Pair p;
    TcpConnection c;
    c.Adopt(p.client);
    auto handle = c.AbortHandle();
    // The number identifies the current session, so that a later Abort can name the connection it
    // was meant for.
    const std::uint64_t first = handle->Session();
    p.Send("+OK half");
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        handle->Abort(first);
    });
    EXPECT_NE(TcpError::Kind::Socket, KindOf([&] { c.ReceiveLine(); }));
    other.join();
    EXPECT_FALSE(c.IsConnected());
    EXPECT_TRUE(c.Broken());   // a half line was left: the stream is out of step

    Pair q;
    c.Adopt(q.client);
    // The connection now has a new session, so the old number no longer matches and the read below
    // must succeed.
    handle->Abort(first);
    q.Send("+OK whole\r\n");
    EXPECT_EQ("+OK whole", c.ReceiveLine());
    c.Disconnect();
    handle->Abort();   // closed: nothing to do
}

// A reply whose bytes trickle in, each within the read limit, passes its
// own bound all the same.
TEST(TcpConnection, AReplyHasAnOverallTimeBound)
{
    Pair p;
    TcpConnection c;
    // Each gap of about 50 ms is far below the read limit of 1000 ms, but the 20 bytes take about
    // a second together. The reply limit of 300 ms must therefore end the read first.
    c.ReadTimeout = 1000;
    c.MaxReplyTime = 300;
    c.Adopt(p.client);
    c.StartReply();
    std::thread drip([&] {
        for (int i = 0; i < 20; ++i) {
            // Once the client has closed, MSG_NOSIGNAL turns the signal into a failed send, and
            // the thread ends early.
            if (::send(p.server, "x", 1, MSG_NOSIGNAL) != 1)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    EXPECT_EQ(TcpError::Kind::ReadTimeout, KindOf([&] { c.ReceiveLine(); }));
    drip.join();
    EXPECT_TRUE(c.Broken());
}

// A session's bound covers writes too: a peer that takes no more bytes
// cannot hold the writer past it.
TEST(TcpConnection, ASessionBoundEndsAWriteThePeerDoesNotTake)
{
    Pair p;
    TcpConnection c;
    c.ReadTimeout = 1000;
    c.MaxSessionTime = 300;
    c.Adopt(p.client);
    // Nothing reads the server end, so 8 MiB overfills the socket buffers and the write stalls.
    // Running out of session time is reported as ReadTimeout for a write too.
    EXPECT_EQ(TcpError::Kind::ReadTimeout, KindOf([&] { c.Write(std::string(8u << 20, 'x')); }));
    EXPECT_TRUE(c.Broken());
    EXPECT_FALSE(c.IsConnected());
}

// Cancel is for an owner that goes away: it wakes the blocked read, and
// nothing can be opened through the connection until it is resumed.
TEST(TcpConnection, CancelEndsTheSessionAndRefusesTheNextUntilResumed)
{
    Pair p;
    TcpConnection c;
    c.Adopt(p.client);
    auto handle = c.AbortHandle();
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        handle->Cancel();
    });
    EXPECT_EQ(TcpError::Kind::ClosedGracefully, KindOf([&] { c.ReceiveLine(); }));
    other.join();
    EXPECT_TRUE(handle->Cancelled());

    Pair q;
    // Cancellation outlasts the session it ended, so both ways of opening a new one are refused
    // until Resume.
    EXPECT_EQ(TcpError::Kind::Socket, KindOf([&] { c.Adopt(q.client); }));
    EXPECT_EQ(TcpError::Kind::Socket, KindOf([&] { c.Connect("127.0.0.1", 1); }));
    EXPECT_FALSE(c.IsConnected());

    handle->Resume();
    Pair r;
    c.Adopt(r.client);
    r.Send("+OK again\r\n");
    EXPECT_EQ("+OK again", c.ReceiveLine());
}

TEST(TcpConnection, IsConnectedNoticesPeerCloseQuietlyAndKeepsBufferedInput)
{
    Pair p;
    TcpConnection c;
    c.Adopt(p.client);
    EXPECT_TRUE(c.IsConnected());
    p.Send("-ERR gone\r\n");
    p.CloseServer();
    // False means that the peer has closed, not that nothing is left to read. The check must keep
    // the bytes it finds, since the next read still returns them.
    EXPECT_FALSE(c.IsConnected());
    EXPECT_EQ("-ERR gone", c.ReceiveLine());
}

TEST(TcpConnection, ConnectReportsStatusAndClearsOldInput)
{
    int port = 0;
    int lfd = Listener(port);
    std::vector<std::string> status;
    TcpConnection c;
    c.OnStatus = [&](int, const std::string& t) { status.push_back(t); };
    std::thread server([&] {
        for (int i = 0; i < 2; ++i) {
            int s = ::accept(lfd, nullptr, nullptr);
            // "leftover" stays unread when the first connection ends. If Connect kept old input,
            // the second session's first line would be "leftoversecond".
            std::string g = i == 0 ? "first\r\nleftover" : "second\r\n";
            ASSERT_EQ(static_cast<ssize_t>(g.size()), ::write(s, g.data(), g.size()));
            char b[16];
            // Waits for the client to close first, so each Disconnect below lets the server go on;
            // without the second one the join would not return.
            while (::read(s, b, sizeof b) > 0) {
            }
            ::close(s);
        }
    });
    c.Connect("127.0.0.1", port);
    // Connecting while connected is refused without harm to the open session: its first line can
    // still be read, and no status entry comes between "Connected." and "Disconnecting.".
    EXPECT_THROW(c.Connect("127.0.0.1", port), TcpError);
    EXPECT_EQ("first", c.ReceiveLine());
    c.Disconnect();
    c.Connect("localhost", port);
    EXPECT_EQ("second", c.ReceiveLine());
    c.Disconnect();
    server.join();
    ::close(lfd);
    // The first session gives four entries, as a numeric address needs no resolving. Of the
    // second, just the resolving entry at index 4 is compared.
    ASSERT_GE(status.size(), 7u);
    EXPECT_EQ("Connecting to 127.0.0.1.", status[0]);
    EXPECT_EQ("Connected.", status[1]);
    EXPECT_EQ("Disconnecting.", status[2]);
    EXPECT_EQ("Disconnected.", status[3]);
    EXPECT_EQ("Resolving hostname localhost.", status[4]);
}

TEST(TcpConnection, RefusedConnectRaisesSocketError)
{
    int port = 0;
    int lfd = Listener(port);
    ::close(lfd);   // nothing listens there now
    TcpConnection c;
    EXPECT_EQ(TcpError::Kind::Socket, KindOf([&] { c.Connect("127.0.0.1", port); }));
    EXPECT_FALSE(c.IsConnected());
    // The .invalid top-level domain is reserved and does not resolve, so this failure comes from
    // the name lookup.
    EXPECT_EQ(TcpError::Kind::Socket, KindOf([&] { c.Connect("no-such-host.invalid", port); }));
}

TEST(TcpConnection, ConnectGivesUpAfterTheReadTimeLimit)
{
    // A listener that never accepts, with its queue full: the system drops
    // further connection requests, as from an unreachable host.
    int port = 0;
    int lfd = Listener(port, 0);
    std::vector<int> fillers;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    for (int i = 0; i < 4; ++i) {
        // Non-blocking sockets let each connect return at once, even when the queue is full and
        // the attempt stays pending.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(fd);
    }
    TcpConnection c;
    // The read limit bounds the connection attempt too, and the error then carries ETIMEDOUT as
    // its system code.
    c.ReadTimeout = 300;
    bool connected = false;
    try {
        c.Connect("127.0.0.1", port);
        connected = true;
    } catch (const TcpError& e) {
        EXPECT_EQ(TcpError::Kind::Socket, e.kind());
        EXPECT_EQ(ETIMEDOUT, e.sysError());
    }
    for (int fd : fillers)
        ::close(fd);
    ::close(lfd);
    // Systems differ in how many connections they queue at backlog 0. The skip waits until here
    // because it returns from the test, and the sockets must be closed first.
    if (connected)
        GTEST_SKIP() << "this system accepted the connection despite the full queue";
}
