// The reply model and the command/reply exchange, against the scripted fake
// server (exact client bytes) and socketpairs.
#include "protocol/IdTCPConnection.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/servers/FakeServer.h"

using testsrv::FakeServer;

// Parsing is checked on TIdRFCReply alone, then through a TIdTCPClient talking to a FakeServer.
// The server's script is queued before Start, and the client then connects to the port the server
// reports. Once the client has closed, Received gives the bytes it sent, so a test can prove what
// went out or that nothing did. The capture test needs no script and gives the connection one end
// of a socketpair.
TEST(TIdRFCReply, ParsesCodeAndTextOfEachLine)
{
    // The text starts at the fifth character whatever the code is. "+OK 2 320" loses "+OK " and
    // leaves "2 320", while "-ERR invalid password" loses only "-ERR" and keeps its blank. A code
    // that is not a number counts as 0.
    struct Row {
        std::vector<std::string> lines;
        std::string textCode;
        int numeric;
        std::vector<std::string> text;
    } rows[] = {
        {{"+OK 2 320"}, "+OK", 0, {"2 320"}},
        {{"-ERR invalid password"}, "-ERR", 0, {" invalid password"}},
        {{"+OK"}, "+OK", 0, {""}},
        {{"250-AUTH LOGIN", "250 OK"}, "250", 250, {"AUTH LOGIN", "OK"}},
        {{"25"}, "25", 25, {""}},
        {{}, "", 0, {}},
    };
    for (const auto& r : rows) {
        TIdRFCReply reply;
        reply.ParseReplyLines(r.lines);
        EXPECT_EQ(r.textCode, reply.TextCode());
        EXPECT_EQ(r.numeric, reply.NumericCode());
        EXPECT_EQ(r.text, reply.Text());
    }
    TIdRFCReply a, b;
    a.SetNumericCode(354);
    EXPECT_EQ("354", a.TextCode());
    a.SetText({"go ahead"});
    // The target starts with a code of its own, so the checks below prove that the copy, which
    // runs from a to b, replaces it.
    b.SetTextCode("x");
    a.CopyContentInto(b);
    EXPECT_EQ(354, b.NumericCode());
    EXPECT_EQ("354", b.TextCode());
    EXPECT_EQ("go ahead\r\n", b.TextWithLineEnds());
    a.ClearReply();
    EXPECT_EQ(0, a.NumericCode());
    EXPECT_TRUE(a.Text().empty());
}

TEST(TIdTCPConnection, MultiLineRepliesSkipBlankLinesAndEndAtCodeAndBlank)
{
    FakeServer server;
    server.SendLine("220 hello")
        .Expect("EHLO me")
        .Send("\r\n   \r\n  250-first\r\n250-AUTH=LOGIN\r\n250 last\r\n")
        .Expect("NOOP")
        .SendLine("550-no")
        .SendLine("55")   // shorter than four characters ends the reply
        .Expect("QUIT");
    server.Start();
    TIdTCPClient c;
    c.Host = "127.0.0.1";
    c.Port = server.Port();
    c.ReadTimeout = 5000;
    c.OpenConnection(-1);
    // The greeting has to be read first, or it would be taken as the answer to EHLO.
    EXPECT_EQ(220, c.ReceiveReply({220}));
    EXPECT_EQ(250, c.SendCommand("EHLO me", 250));
    EXPECT_EQ((std::vector<std::string>{"first", "AUTH=LOGIN", "last"}), c.LastReply.Text());
    try {
        // 550 is not among the accepted codes, so the call raises. The message holds the text of
        // both lines, "no" and an empty one for "55", each with a line end, and ServerLine keeps
        // the first line as received.
        c.SendCommandExpecting("NOOP", {250, 251});
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(550, e.ReplyErrorCode);
        EXPECT_STREQ("no\r\n\r\n", e.what());
        EXPECT_EQ("550-no", e.ServerLine);
    }
    c.WriteLine("QUIT");
    c.CloseConnection();
    EXPECT_EQ("EHLO me\r\nNOOP\r\nQUIT\r\n", server.Received());
    EXPECT_TRUE(server.Mismatches().empty());
}

TEST(TIdTCPConnection, FailureMidReplyMakesLaterCommandsRaiseWithoutSending)
{
    // Each script breaks off or spoils a reply after its first bytes, and each reader expects its
    // own exception. The rest of such a reply could otherwise be taken as the answer to the next
    // command.
    struct Case {
        const char* name;
        std::function<void(FakeServer&)> script;
        std::function<void(TIdTCPConnection&)> read;
    } cases[] = {
        {"stall", [](FakeServer& s) { s.Send("250-part").Stall(800); },
         [](TIdTCPConnection& c) { EXPECT_THROW(c.ReceiveReply({}), EIdReadTimeout); }},
        {"overlong", [](FakeServer& s) { s.Send("250-" + std::string(300, 'x') + "\r\n250 ok\r\n"); },
         [](TIdTCPConnection& c) { EXPECT_THROW(c.ReceiveReply({}), EIdReadLnMaxLineLengthExceeded); }},
        {"close", [](FakeServer& s) { s.Send("250-part\r\n").Close(); },
         [](TIdTCPConnection& c) { EXPECT_THROW(c.ReceiveReply({}), EIdConnClosedGracefully); }},
        {"toolarge", [](FakeServer& s) { s.Send("250-a\r\n250-b\r\n250-c\r\n250 d\r\n"); },
         [](TIdTCPConnection& c) {
             // Each line is 5 characters, or 7 with its line end, so 12 is passed by the third
             // line at the latest, before "250 d" can end the reply.
             c.MaxReplySize = 12;
             EXPECT_THROW(c.ReceiveReply({}), EIdReplyTooLarge);
         }},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        FakeServer server;
        k.script(server);
        server.Start();
        TIdTCPClient c;
        c.Host = "127.0.0.1";
        c.Port = server.Port();
        // Shorter than the stall of 800, so the read gives up while the server is still silent.
        // The line limit of 100 below is likewise under the 304 characters of the overlong line.
        c.ReadTimeout = 300;
        c.MaxLineLength = 100;
        c.OpenConnection(-1);
        k.read(c);
        // The failed read itself ends the connection; CloseConnection has not been called yet and
        // must still work afterwards.
        EXPECT_FALSE(c.IsConnected());
        EXPECT_THROW(c.SendCommand("NOOP"), EIdNotConnected);
        c.CloseConnection();
        EXPECT_EQ("", server.Received());
    }
}

TEST(TIdTCPConnection, CaptureLinesUnstuffsDotsUpToTheDelimiter)
{
    int sv[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    TIdTCPConnection c;
    c.AdoptSocket(sv[0]);
    const std::string data = "a\r\n..b\r\n.c\r\n..\r\n\r\n.\r\nafter\r\n";
    // Everything is written before the first read, so the delimiter and "after" may arrive
    // together. Capturing must leave what follows the delimiter for ReceiveLine.
    ASSERT_EQ(static_cast<ssize_t>(data.size()), ::write(sv[1], data.data(), data.size()));
    std::vector<std::string> lines;
    c.CaptureLines(lines);
    // Only a doubled leading dot loses one: "..b" becomes ".b" and ".." becomes ".", but ".c"
    // stays. The empty line is kept, and the lone dot ends the capture without being stored.
    EXPECT_EQ((std::vector<std::string>{"a", ".b", ".c", ".", ""}), lines);
    EXPECT_EQ("after", c.ReceiveLine());
    ::close(sv[1]);
}

TEST(TIdTCPConnection, StatusEventsCarryTheFixedTexts)
{
    FakeServer server;
    server.SendLine("+OK");
    server.Start();
    std::vector<std::pair<int, std::string>> seen;
    TIdTCPClient c;
    c.OnStatus = [&](TIdTCPConnection*, int s, const std::string& t) { seen.emplace_back(s, t); };
    c.Host = "127.0.0.1";
    c.Port = server.Port();
    c.OpenConnection(-1);
    // The refused second open must raise before it reports any status, as the expected list has a
    // single "Connecting" entry.
    EXPECT_THROW(c.OpenConnection(-1), EIdAlreadyConnected);
    c.CloseConnection();
    server.Received();
    std::vector<std::pair<int, std::string>> want{
        {hsConnecting, "Connecting to 127.0.0.1."},
        {hsConnected, "Connected."},
        {hsDisconnecting, "Disconnecting."},
        {hsDisconnected, "Disconnected."},
    };
    EXPECT_EQ(want, seen);
}
