// The POP3 client against a scripted server: the replies Dovecot will not
// give (odd greetings, lower-case codes, cut listings, stalls, closes and
// garbage in the middle of a reply), with the exact bytes the client sent.
#include "protocol/IdPOP3.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/ByteText.h"
#include "protocol/IdMessage.h"
#include "tests/servers/FakeServer.h"

using testsrv::FakeServer;

namespace {

// Plays fixed server scripts to the POP3 client and checks its results along with the exact bytes
// it sent. A test first writes the script as a chain of expected commands and replies, then calls
// Start, and only then connects, because the port is taken from the running server. LoggedIn and
// Open are two halves of the same login, and kLogin is what that login puts on the wire, so the
// three must be changed together. Many cases end with one more command, which shows whether the
// client is still in step with the replies or has dropped the connection.
const char* kGreeting = "+OK ready";

// A server that greets and accepts USER/PASS, then plays the rest.
FakeServer& LoggedIn(FakeServer& s)
{
    return s.SendLine(kGreeting).Expect("USER u").SendLine("+OK").Expect("PASS p").SendLine("+OK in");
}

const std::string kLogin = "USER u\r\nPASS p\r\n";

// The server must already be started. The short default for the timeout suits replies that come at
// once; the tests with stalls pass a lower value so that the client gives up first.
void Open(TIdPOP3& c, FakeServer& s, int readTimeout = 2000)
{
    c.Host = "127.0.0.1";
    c.Port = s.Port();
    c.Username = "u";
    c.Password = "p";
    c.ReadTimeout = readTimeout;
    c.OpenConnection(-1);
}

} // namespace

TEST(TIdPOP3Fake, LoginFailureClosesWithQuitAndRaisesTheReply)
{
    FakeServer s;
    s.SendLine(kGreeting).Expect("USER u").SendLine("+OK").Expect("PASS p").SendLine("-ERR invalid password");
    // After the refused password the client must still take its leave with QUIT, so the script has
    // to offer a reply to it.
    s.Expect("QUIT").SendLine("+OK bye").Close();
    s.Start();
    TIdPOP3 c;
    try {
        Open(c, s);
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(2, e.ReplyErrorCode);
        // The exception text is the rest of the line after the code, with its leading blank and
        // its CR LF.
        EXPECT_STREQ(" invalid password\r\n", e.what());
    }
    EXPECT_FALSE(c.IsConnected());
    EXPECT_EQ(kLogin + "QUIT\r\n", s.Received());
}

TEST(TIdPOP3Fake, GreetingThatIsNotPop3RaisesAndClosesWithoutMore)
{
    FakeServer s;
    s.SendLine("* OK ready");
    s.Start();
    TIdPOP3 c;
    try {
        Open(c, s);
        FAIL();
    } catch (const EIdException& e) {
        // The text quotes what follows the first four characters, while ServerLine keeps the
        // complete line without its line end.
        EXPECT_STREQ("Unrecognized POP3 Response Header:\n\" ready\r\n\"", e.what());
        EXPECT_EQ("* OK ready", e.ServerLine);
    }
    EXPECT_FALSE(c.IsConnected());
    // The stream is out of step: not even QUIT is sent.
    EXPECT_EQ("", s.Received());
}

TEST(TIdPOP3Fake, LowerCaseCodesBlankLinesAndLeadingBlanksAreAccepted)
{
    FakeServer s;
    // An empty line and two blanks come before the greeting code, and the client must skip both to
    // find it.
    s.Send("\r\n  +ok hi\r\n").Expect("USER u").SendLine("+ok").Expect("PASS p").SendLine("+Ok");
    s.Expect("DELE 9").SendLine("-err no such message");
    s.Expect("RSET").SendLine("   +OK");
    s.Expect("QUIT").SendLine("+OK");
    s.Start();
    TIdPOP3 c;
    Open(c, s);
    try {
        c.MarkDeleted(9);
        FAIL();
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(2, e.ReplyErrorCode);
    }
    // This reply has blanks before its code and follows a refusal, so it also shows that an -ERR
    // leaves the connection usable.
    EXPECT_TRUE(c.UndoDeletes());
    // The code is stored in its numbered form, whatever the case and the blanks on the wire.
    EXPECT_EQ("1", c.LastReply.TextCode());
    c.CloseConnection();
    EXPECT_EQ(kLogin + "DELE 9\r\nRSET\r\nQUIT\r\n", s.Received());
}

TEST(TIdPOP3Fake, StatAndListOfOneMessage)
{
    // One reply is played to both commands, since they read it differently: STAT takes the number
    // before the blank and LIST the one after it. "2 320" gives 2 and 320. Without a second number
    // "2" is an error for STAT but the size for LIST, and an empty reply gives 0 and -1. In "3 x"
    // the junk spoils only the size.
    struct Row {
        const char* reply;
        int stat;          // -2: number-conversion error
        int list;
    } rows[] = {
        {"+OK 2 320", 2, 320},
        {"+OK", 0, -1},
        {"+OK 2", -2, 2},
        {"+OK 3 x", 3, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reply);
        FakeServer s;
        LoggedIn(s).Expect("STAT").SendLine(r.reply).Expect("LIST 3").SendLine(r.reply).Expect("QUIT").SendLine("+OK");
        s.Start();
        TIdPOP3 c;
        Open(c, s);
        if (r.stat == -2)
            EXPECT_THROW(c.CountMessages(), plat::EConvertError);
        else
            EXPECT_EQ(r.stat, c.CountMessages());
        EXPECT_EQ(r.list, c.MessageOctets(3));
        c.CloseConnection();
        EXPECT_EQ(kLogin + "STAT\r\nLIST 3\r\nQUIT\r\n", s.Received());
    }
}

TEST(TIdPOP3Fake, MailboxOctetsSumsIn64BitsAndNeverRaises)
{
    struct Row {
        const char* name;
        std::function<void(FakeServer&)> listing;
        std::int64_t sum;
        bool usable;   // the connection can take the next command
    } rows[] = {
        {"plain", [](FakeServer& s) { s.Send("+OK 2 messages\r\n1 100\r\n2 250\r\n.\r\n"); }, 350, true},
        {"beyond 32 bits", [](FakeServer& s) { s.Send("+OK\r\n1 3000000000\r\n2 3000000000\r\n.\r\n"); },
         6000000000LL, true},
        // Sizes no mailbox has: the sum stops at the largest it can hold.
        {"beyond 64 bits",
         [](FakeServer& s) { s.Send("+OK\r\n1 9000000000000000000\r\n2 9000000000000000000\r\n3 1\r\n.\r\n"); },
         std::numeric_limits<std::int64_t>::max(), true},
        {"no blank, junk", [](FakeServer& s) { s.Send("+OK\r\n7\r\n2 junk\r\n.\r\n"); }, 7, true},
        {"-ERR", [](FakeServer& s) { s.Send("-ERR no\r\n"); }, -1, true},
        // Cut by an empty line: the sum so far, and the rest of the listing
        // is never taken for the next command's reply.
        {"cut", [](FakeServer& s) { s.Send("+OK\r\n1 100\r\n\r\n2 250\r\n.\r\n"); }, 100, false},
        {"stall", [](FakeServer& s) { s.Send("+OK\r\n1 100\r\n").Stall(700); }, -1, false},
        {"garbage", [](FakeServer& s) { s.Send("HTTP/1.1 400 Bad Request\r\n"); }, -1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FakeServer s;
        LoggedIn(s).Expect("LIST");
        r.listing(s);
        if (r.usable)
            s.Expect("NOOP").SendLine("+OK").Expect("QUIT").SendLine("+OK");
        else
            s.Close();
        s.Start();
        TIdPOP3 c;
        Open(c, s, 300);
        EXPECT_EQ(r.sum, c.MailboxOctets());
        if (r.usable) {
            EXPECT_EQ(1, c.SendCommand("NOOP", 1));
        } else {
            EXPECT_FALSE(c.IsConnected());
            EXPECT_THROW(c.SendCommand("NOOP", 1), EIdNotConnected);
        }
        c.CloseConnection();
        EXPECT_EQ(kLogin + "LIST\r\n" + (r.usable ? "NOOP\r\nQUIT\r\n" : ""), s.Received());
    }
}

TEST(TIdPOP3Fake, QuitWaitsBrieflyForTheReplyAndASilentServerIsNoError)
{
    {
        FakeServer s;
        // The reply comes after a short pause that is within the default waiting time for QUIT.
        LoggedIn(s).Expect("QUIT").Stall(100).SendLine("+OK bye").Close();
        s.Start();
        TIdPOP3 c;
        Open(c, s);
        c.CloseConnection();
        EXPECT_FALSE(c.IsConnected());
        EXPECT_EQ(kLogin + "QUIT\r\n", s.Received());
    }
    {
        FakeServer s;
        LoggedIn(s).Expect("QUIT").Stall(1500);
        s.Start();
        TIdPOP3 c;
        Open(c, s);
        // The limit is far below the server's stall of 1500, so the close must go through without
        // a reply. It applies to the QUIT reply alone and leaves ReadTimeout as it is.
        c.QuitReplyTimeout = 200;
        EXPECT_NO_THROW(c.CloseConnection());
        EXPECT_EQ(kLogin + "QUIT\r\n", s.Received());
    }
    {
        // The server already closed: no QUIT, and the close still completes.
        FakeServer s;
        LoggedIn(s).Close();
        s.Start();
        TIdPOP3 c;
        std::vector<std::string> status;
        // The handler is set before connecting, so the messages of opening the connection are
        // collected too; that is why at least two are expected and the last one is checked.
        c.OnStatus = [&](TIdTCPConnection*, int, const std::string& t) { status.push_back(t); };
        Open(c, s);
        EXPECT_EQ(kLogin, s.Received());
        EXPECT_NO_THROW(c.CloseConnection());
        ASSERT_GE(status.size(), 2u);
        EXPECT_EQ("Disconnected.", status.back());
    }
}

TEST(TIdPOP3Fake, ApopSendsTheDigestOfTimestampAndPassword)
{
    FakeServer s;
    s.SendLine("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>")
        .Expect("APOP mrose a6f0dd348916c9ee9539661f94c75203")
        .SendLine("+OK mrose's maildrop has 2 messages (320 octets)")
        .Expect("QUIT")
        .SendLine("+OK");
    s.Start();
    TIdPOP3 c;
    c.Host = "127.0.0.1";
    c.Port = s.Port();
    c.APOP = true;
    c.Username = "mrose";
    c.Password = "tanstaafl";
    c.OpenConnection(-1);
    c.CloseConnection();
    // An empty list means that the commands arrived as the script expects them, the digest
    // included.
    EXPECT_TRUE(s.Mismatches().empty());

    FakeServer n;
    // The greeting is a valid +OK without a stamp, so APOP has nothing to hash.
    n.SendLine("+OK no stamp here").Expect("QUIT").SendLine("+OK");
    n.Start();
    TIdPOP3 d;
    d.Host = "127.0.0.1";
    d.Port = n.Port();
    d.APOP = true;
    try {
        d.OpenConnection(-1);
        FAIL();
    } catch (const EIdException& e) {
        EXPECT_STREQ("Server do not support APOP (no timestamp)", e.what());
    }
    // Neither USER nor PASS is sent, so the client does not fall back to the plain login; it
    // leaves with QUIT.
    EXPECT_EQ("QUIT\r\n", n.Received());
}

TEST(TIdPOP3Fake, ErrToRetrReadsNothingAndErrToTopRaises)
{
    FakeServer s;
    LoggedIn(s).Expect("RETR 5").SendLine("-ERR no such message");
    s.Expect("TOP 5 0").SendLine("-ERR no such message");
    s.Expect("STAT").SendLine("+OK 0 0").Expect("QUIT").SendLine("+OK");
    s.Start();
    TIdPOP3 c;
    Open(c, s);
    TIdMessage m;
    // A refused RETR has no message text after it. The client must not wait for a final dot, and
    // the message object stays empty.
    EXPECT_FALSE(c.DownloadMessage(5, m));
    EXPECT_EQ(0, m.RawHeaders.Count());
    // The same refusal raises here, unlike in DownloadMessage, so callers of the two methods have
    // to handle it differently.
    EXPECT_THROW(c.DownloadHeader(5, m), EIdProtocolReplyError);
    // STAT gets its own reply, which shows that neither refusal left the client waiting or out of
    // step.
    EXPECT_EQ(0, c.CountMessages());
    c.CloseConnection();
    EXPECT_EQ(kLogin + "RETR 5\r\nTOP 5 0\r\nSTAT\r\nQUIT\r\n", s.Received());
}

TEST(TIdPOP3Fake, TransportFailureInsideAMessageBreaksTheConnection)
{
    const std::string head = "+OK\r\nSubject: x\r\n\r\nline one\r\n";
    struct Row {
        const char* name;
        std::function<void(FakeServer&)> rest;
        std::function<void(TIdPOP3&, TIdMessage&)> check;
    } rows[] = {
        {"close", [&](FakeServer& s) { s.Send(head).Close(); },
         [](TIdPOP3& c, TIdMessage& m) { EXPECT_THROW(c.DownloadMessage(1, m), EIdConnClosedGracefully); }},
        {"stall", [&](FakeServer& s) { s.Send(head).Stall(700); },
         [](TIdPOP3& c, TIdMessage& m) { EXPECT_THROW(c.DownloadMessage(1, m), EIdReadTimeout); }},
        {"too large", [&](FakeServer& s) { s.Send(head + std::string(300, 'z') + "\r\n.\r\n"); },
         [](TIdPOP3& c, TIdMessage& m) {
             c.MaxReplySize = 200;
             EXPECT_THROW(c.DownloadMessage(1, m), EIdReplyTooLarge);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FakeServer s;
        LoggedIn(s).Expect("RETR 1");
        r.rest(s);
        s.Start();
        TIdPOP3 c;
        Open(c, s, 300);
        TIdMessage m;
        r.check(c, m);
        EXPECT_EQ("x", m.Subject);
        EXPECT_THROW(c.MarkDeleted(1), EIdNotConnected);
        c.CloseConnection();
        EXPECT_EQ(kLogin + "RETR 1\r\n", s.Received());
    }
}

// A message is bytes of one reply: a line longer than the line limit is
// read through, kept whole up to the header bound and cut past it, and a
// header past that bound keeps what came before. Either way the message
// ends at its end line and the next command's reply is its own.
TEST(TIdPOP3Fake, LongLinesInAMessageAreReadThroughAndTheConnectionStaysInStep)
{
    const std::string longSubject = "Subject: " + std::string(20000, 's');
    const std::string huge = "X-Pad: " + std::string(200000, 'p');
    struct Row {
        const char* name;
        bool whole;                  // RETR, else TOP n 0
        std::size_t bound;           // MaxHeaderSize
        std::string reply;           // after "+OK", end line included
        bool cut;
        std::vector<std::string> raw;
        std::size_t rawMax;          // not 0: instead of raw, more than one line and at most this many
        std::size_t bodyLine;        // length of the first body line (RETR)
    } rows[] = {
        {"long header line kept whole", false, 4u << 20,
         longSubject + "\r\nMessage-ID: <a@x>\r\n\r\n.\r\n", false, {longSubject, "Message-ID: <a@x>"}, 0, 0},
        {"header line past the bound", false, 1000,
         "From: a@x\r\n" + huge + "\r\nMessage-ID: <b@x>\r\n\r\n.\r\n", true, {"From: a@x"}, 0, 0},
        {"header past the bound", false, 1000,
         [] {
             std::string h;
             for (int i = 0; i < 40; ++i)
                 h += "X-Line: " + std::string(40, 'l') + "\r\n";
             return "From: a@x\r\n" + h + "\r\n.\r\n";
         }(),
         true, {}, 40, 0},
        {"long body line kept whole", true, 4u << 20,
         "Subject: x\r\n\r\n" + std::string(20000, 'b') + "\r\n.\r\n", false, {"Subject: x"}, 0, 20000},
        {"body line past the bound", true, 1000,
         "Subject: x\r\n\r\n" + std::string(200000, 'b') + "\r\nlast\r\n.\r\n", true, {"Subject: x"}, 0, 1000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FakeServer s;
        LoggedIn(s).Expect(r.whole ? "RETR 1" : "TOP 1 0").SendLine("+OK").Send(r.reply);
        s.Expect("STAT").SendLine("+OK 1 100").Expect("QUIT").SendLine("+OK");
        s.Start();
        TIdPOP3 c;
        c.MaxHeaderSize = r.bound;
        Open(c, s);
        TIdMessage m;
        if (r.whole)
            EXPECT_TRUE(c.DownloadMessage(1, m));
        else
            EXPECT_TRUE(c.DownloadHeader(1, m));
        EXPECT_EQ(r.cut, c.MessageCut());
        std::vector<std::string> raw;
        for (int i = 0; i < m.RawHeaders.Count(); ++i)
            raw.push_back(m.RawHeaders[i]);
        if (r.rawMax == 0)
            EXPECT_EQ(r.raw, raw);
        else
            EXPECT_TRUE(raw.size() > 1 && raw.size() <= r.rawMax) << raw.size();
        if (r.whole) {
            ASSERT_FALSE(m.Body.empty());
            EXPECT_EQ(r.bodyLine, std::string(m.Body[0]).size());
        }
        EXPECT_EQ(1, c.CountMessages());
        c.CloseConnection();
        EXPECT_EQ(kLogin + (r.whole ? "RETR 1" : "TOP 1 0") + "\r\nSTAT\r\nQUIT\r\n", s.Received());
    }
}

TEST(TIdPOP3Fake, ContentErrorInsideAMessageReadsOnToItsEndFirst)
{
    // A base64 line of uneven length, then more of the message: the reader
    // reads to the end line before raising, so DELE gets its own reply.
    FakeServer s;
    LoggedIn(s).Expect("RETR 1");
    // Base64 comes in groups of four characters: "QUJD" is one, but "QUJDR" has five and cannot be
    // decoded. Another data line, the closing boundary and an epilogue follow, and the client must
    // read past them to the final dot.
    s.Send("+OK\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\n"
           "Content-Type: application/octet-stream; name=a.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "QUJD\r\nQUJDR\r\nQUJD\r\n--q--\r\nepilogue\r\n.\r\n");
    s.Expect("DELE 1").SendLine("+OK marked").Expect("QUIT").SendLine("+OK");
    s.Start();
    TIdPOP3 c;
    Open(c, s);
    TIdMessage m;
    try {
        c.DownloadMessage(1, m);
        FAIL();
    } catch (const EIdException& e) {
        EXPECT_STREQ("Uneven size in DecodeToStream.", e.what());
    }
    // The part whose data failed to decode is not left in the message half filled.
    EXPECT_EQ(0, m.PartList.Count());
    EXPECT_TRUE(c.MarkDeleted(1));
    // The text belongs to the DELE reply, so nothing of the message was left in the buffer.
    EXPECT_EQ("marked", c.LastReply.Text().front());
    c.CloseConnection();
    EXPECT_EQ(kLogin + "RETR 1\r\nDELE 1\r\nQUIT\r\n", s.Received());
}

TEST(TIdPOP3Fake, MessageSentOneByteAtATimeReadsLikeOneSentWhole)
{
    // The text holds the places where a split read could go wrong: CR LF pairs, a soft line break,
    // an encoded "=", a stuffed dot, boundaries and the final dot.
    const std::string retr =
        "+OK\r\nSubject: slow\r\nContent-Type: multipart/mixed; boundary=z\r\n\r\npre\r\n--z\r\n"
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nsoft=\r\nly=3D\r\n"
        "..dot\r\n--z\r\nContent-Disposition: attachment; filename=b\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "QUJD\r\n--z--\r\npost\r\n.\r\n";
    std::string dumps[2];
    // The first pass sends the reply in one piece and the second byte by byte; the rest of the two
    // runs is the same.
    for (int slow = 0; slow < 2; ++slow) {
        FakeServer s;
        LoggedIn(s).Expect("RETR 1");
        if (slow)
            s.SendSlowly(retr);
        else
            s.Send(retr);
        s.Expect("QUIT").SendLine("+OK");
        s.Start();
        TIdPOP3 c;
        Open(c, s);
        TIdMessage m;
        EXPECT_TRUE(c.DownloadMessage(1, m));
        c.CloseConnection();
        EXPECT_EQ(kLogin + "RETR 1\r\nQUIT\r\n", s.Received());
        ASSERT_EQ(2, m.PartList.Count());
        // "soft=" and "ly=3D" are joined at the soft break into "softly=", and "..dot" loses its
        // stuffed dot.
        EXPECT_EQ((std::vector<std::string>{"softly=", ".dot"}), dynamic_cast<TIdText*>(m.PartList.PartAt(0))->TextLines);
        // The dump takes the subject, the number of body lines and the attachment's disposition,
        // so the comparison after the loop covers header, body and parts.
        dumps[slow] = m.Subject + "|" + std::to_string(m.Body.size()) + "|" + m.PartList.PartAt(1)->PartDisposition();
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}

TEST(TIdPOP3Fake, EveryConnectStartsWithAnEmptyBufferAndNoLastReply)
{
    FakeServer first;
    // The stray line arrives with the STAT reply and is left unread, so it would be the first
    // thing read on the next connection if the buffer were kept.
    LoggedIn(first).Expect("STAT").Send("+OK 1 1\r\nstray line\r\n").Close();
    first.Start();
    TIdPOP3 c;
    Open(c, first);
    EXPECT_EQ(1, c.CountMessages());
    // The socket is closed without QUIT, as a QUIT would read on and might take the stray line for
    // its reply.
    c.DisconnectSocket();
    first.Received();
    FakeServer second;
    LoggedIn(second).Expect("QUIT").SendLine("+OK");
    second.Start();
    c.Port = second.Port();
    // Calling the base class method connects without reading the greeting or logging in, so the
    // state of the last reply can be seen before a new one replaces it.
    c.TIdTCPClient::OpenConnection(-1);
    EXPECT_EQ(0, c.LastReply.NumericCode());
    EXPECT_TRUE(c.LastReply.Text().empty());
    // The greeting is read by hand, and its text shows that the stray line of the first connection
    // is gone.
    c.ReceiveReply({1});
    EXPECT_EQ("ready", c.LastReply.Text().front());
    // The login is completed by hand because the script expects it before QUIT.
    c.SendCommand("USER u", 1);
    c.SendCommand("PASS p", 1);
    c.CloseConnection();
    EXPECT_EQ(kLogin + "QUIT\r\n", second.Received());
}

TEST(TIdPOP3Fake, ListAheadReplyIsReadBeforeTheNextCommandAndKeptForItsMessage)
{
    // The script lists the commands in the order they must arrive. A size that is kept has one
    // LIST in it, and message 6 has two because its deletion makes the kept size useless.
    FakeServer s;
    LoggedIn(s)
        .Expect("LIST 2").SendLine("+OK 2 120")
        .Expect("DELE 1").SendLine("+OK gone")
        .Expect("LIST 3").SendLine("-ERR no such message")
        .Expect("LIST 4").SendLine("+OK 4 10")
        .Expect("LIST 5").SendLine("+OK 5 50")
        .Expect("LIST 6").SendLine("+OK 6 60")
        .Expect("DELE 6").SendLine("+OK")
        .Expect("LIST 6").SendLine("-ERR message 6 already deleted")
        .Expect("LIST 7").SendLine("+OK 7 70")
        .Expect("RSET").SendLine("+OK reset")
        .Expect("LIST 8").SendLine("+OK 8 80")
        .Expect("QUIT").SendLine("+OK");
    s.Start();
    TIdPOP3 c;
    Open(c, s);
    // This sends LIST 2 without reading the reply, so the reply to the next command is the second
    // one in the stream. MarkDeleted has to read and keep the size before its own answer.
    c.ListAhead(2);
    // DELE gets its own reply, not the size, which waits for its message.
    EXPECT_TRUE(c.MarkDeleted(1));
    EXPECT_EQ("gone", c.LastReply.Text().front());
    EXPECT_EQ(120, c.MessageOctets(2));
    // A refusal read ahead is raised when the size is asked for, as if asked then.
    c.ListAhead(3);
    EXPECT_THROW(c.MessageOctets(3), EIdProtocolReplyError);
    // Another message's size is asked for on its own.
    c.ListAhead(4);
    // The reply to LIST 4 comes first and must be read off before LIST 5 gets its own; 10 here
    // would mean that the two were mixed up.
    EXPECT_EQ(50, c.MessageOctets(5));
    // A deleted message's size is asked for again.
    c.ListAhead(6);
    EXPECT_TRUE(c.MarkDeleted(6));
    // The first LIST 6 was answered with 60, so returning that kept value instead of asking again
    // would not raise.
    EXPECT_THROW(c.MessageOctets(6), EIdProtocolReplyError);
    c.ListAhead(7);
    EXPECT_TRUE(c.UndoDeletes());
    EXPECT_EQ("reset", c.LastReply.Text().front());
    // The reset does not discard the kept size: the script has no second LIST 7.
    EXPECT_EQ(70, c.MessageOctets(7));
    // QUIT waits for its own reply, not the one ahead of it.
    c.ListAhead(8);
    // The reply to LIST 8 is still unread here and stands before the one to QUIT.
    c.CloseConnection();
    EXPECT_TRUE(s.Mismatches().empty());
    EXPECT_EQ(kLogin +
                  "LIST 2\r\nDELE 1\r\nLIST 3\r\nLIST 4\r\nLIST 5\r\nLIST 6\r\nDELE 6\r\nLIST 6\r\nLIST 7\r\n"
                  "RSET\r\nLIST 8\r\nQUIT\r\n",
              s.Received());
}

TEST(TIdPOP3Fake, HeaderDownloadSendsTheNextListOnceItsReplyIsIn)
{
    FakeServer s;
    LoggedIn(s)
        .Expect("TOP 1 0").SendLine("+OK").SendLine("Subject: one").SendLine("").SendLine(".")
        .Expect("LIST 2").SendLine("+OK 2 200")
        .Expect("TOP 2 0").SendLine("-ERR no such message")
        .Expect("LIST 3").SendLine("+OK 3 300")
        .Expect("QUIT").SendLine("+OK");
    s.Start();
    TIdPOP3 c;
    Open(c, s);
    TIdMessage m;
    // The third argument names the message whose LIST goes out once the reply to TOP is in. The
    // header is complete when the call returns, while the size is still on its way.
    EXPECT_TRUE(c.DownloadHeader(1, m, 2));
    EXPECT_EQ("one", m.Subject);
    c.ListAhead(2);   // already on its way: not sent twice
    EXPECT_EQ(200, c.MessageOctets(2));
    // A refused header sends nothing ahead.
    EXPECT_THROW(c.DownloadHeader(2, m, 3), EIdProtocolReplyError);
    // The refused TOP sent no LIST, so this call sends it itself; the comparison below shows LIST
    // 3 once and after TOP 2.
    EXPECT_EQ(300, c.MessageOctets(3));
    c.CloseConnection();
    EXPECT_TRUE(s.Mismatches().empty());
    EXPECT_EQ(kLogin + "TOP 1 0\r\nLIST 2\r\nTOP 2 0\r\nLIST 3\r\nQUIT\r\n", s.Received());
}
