#pragma once
// The connection family under the mail clients: line reads with a time limit
// and a maximum length, writes, the command/reply exchange with the last
// reply kept, line capture, and status events. Failures are raised as the
// exceptions of protocol/IdException.h.
//
// A connection that failed in the middle of a reply is closed at once (see
// platform/TcpConnection.h): later commands raise EIdNotConnected without
// sending anything.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TcpConnection.h"
#include "protocol/IdException.h"
#include "protocol/IdRFCReply.h"

enum TIdMaxLineAction { maException, maSplit };

// Status indexes: 0..4 have fixed texts, 5..8 carry free text.
enum TIdStatus {
    hsResolving = 0,
    hsConnecting = 1,
    hsConnected = 2,
    hsDisconnecting = 3,
    hsDisconnected = 4,
    hsStatusText = 5,
    ftpTransfer = 6,
    ftpReady = 7,
    ftpAborted = 8,
};

class TIdTCPConnection;
using TIdStatusEvent = std::function<void(TIdTCPConnection* sender, int status, const std::string& text)>;

class TIdTCPConnection {
public:
    TIdTCPConnection();
    virtual ~TIdTCPConnection();
    TIdTCPConnection(const TIdTCPConnection&) = delete;
    TIdTCPConnection& operator=(const TIdTCPConnection&) = delete;

    // Settings.
    int ReadTimeout = 0;               // ms; 0 waits without limit
    int MaxLineLength = 16384;
    TIdMaxLineAction MaxLineAction = maException;
    // The largest reply one command may get (a downloaded message counts as
    // one reply); passing it is a transport failure.
    std::size_t MaxReplySize = 128u << 20;
    // Longest time (ms) one reply may take as a whole, however its bytes
    // trickle in; 0: no limit. Passing it is a read time-out.
    int MaxReplyTime = 0;
    // Longest time (ms) one whole session may take, from the connect on,
    // however its bytes trickle in or out; 0: no limit. Passing it is a
    // read time-out.
    int MaxSessionTime = 0;
    TIdStatusEvent OnStatus;

    // The last reply; every command overwrites it.
    TIdRFCReply LastReply;

    bool IsConnected();
    // For another thread: cuts the connection short (see plat::TcpAbortHandle).
    std::shared_ptr<plat::TcpAbortHandle> AbortHandle() const { return tcp_.AbortHandle(); }
    // The TCP close: "Disconnecting.", close, "Disconnected.".
    void DisconnectSocket();
    // Overridden by the clients to say goodbye first.
    virtual void CloseConnection();
    // Takes over a connected socket (tests: one end of a socketpair); clears
    // the input buffer and the last reply like a connect.
    void AdoptSocket(int fd);
    // Reads from the given bytes as if a peer had sent them and closed;
    // what the client writes is kept (Written()). The benchmark and the
    // fuzz targets drive the clients this way.
    void AdoptBuffer(std::string bytes);
    const std::string& Written() const { return tcp_.Written(); }

    std::string ReceiveLine();
    std::string ReceiveLine(int timeoutMs);
    // ReceiveLine as a view into the input buffer, valid until the next
    // read or write; what the message reader reads its lines with. While
    // long lines are cut (CutLongLines), a line over the line limit is no
    // failure: it is read through and its head kept (LineCut()).
    std::string_view ReceiveLineView();
    // True when the last ReceiveLineView returned only the head of its line.
    bool LineCut() const { return lineCut_; }
    // True when any line was cut since CutLongLines was last called.
    bool LinesCut() const { return linesCut_; }
    // Lines until one that is not empty after trimming; returned trimmed.
    std::string ReadNonEmptyLine();
    void WriteLine(std::string_view text);
    void WriteLines(const std::vector<std::string>& lines);
    void Write(std::string_view bytes);
    // Lines up to the delimiter line (compared exactly), one dot removed from
    // each line that begins with "..".
    void CaptureLines(std::vector<std::string>& into, const std::string& delimiter = ".");

    // The command, then its reply; -1 accepts any code.
    int SendCommand(const std::string& command, int acceptedCode = -1);
    int SendCommandExpecting(const std::string& command, const std::vector<int>& acceptedCodes);
    virtual int ReceiveReply(const std::vector<int>& acceptedCodes);
    // Reads the lines of one reply (with "NNN-" continuation) into LastReply.
    void ReadReplyLines();
    int CheckReplyCode(const std::vector<int>& acceptedCodes);

    // The caller found the stream out of step: close so nothing more is
    // matched against it.
    void MarkBroken() { tcp_.MarkBroken(); }
    bool Broken() const { return tcp_.Broken(); }

    void ReportStatus(int status, const std::string& text = std::string());
    void FireWorkBegin() {}
    void FireWorkEnd() {}

    static std::string LocalHostName();

protected:
    // Called before each command is sent; a client that left a reply unread
    // reads it here, so a reply is never taken for the wrong command.
    virtual void BeforeCommand() {}
    // Connects the socket (status events included) and clears the buffer
    // and the last reply.
    void ConnectSocket(const std::string& host, int port);
    // Applies the settings to the transport before each operation.
    void Sync();
    [[noreturn]] static void Raise(const plat::TcpError& e);

    // Above 0: ReceiveLineView keeps at most this many bytes of a line and
    // reads the rest through, whatever MaxLineLength says. A message is
    // only bytes of one reply: a long line in it must not break the
    // connection.
    void CutLongLines(std::size_t keepAtMost)
    {
        cutLinesAt_ = keepAtMost;
        linesCut_ = false;
    }

    plat::TcpConnection tcp_;
    std::size_t cutLinesAt_ = 0;
    bool lineCut_ = false;
    bool linesCut_ = false;
    std::string rawFirstLine_;   // first line of the last reply, as read (trimmed)
};

class TIdTCPClient : public TIdTCPConnection {
public:
    std::string Host;
    int Port = 0;
    // Connects to Host:Port; the time limit argument is taken for the
    // callers' -1 (the connect is bounded by ReadTimeout when one is set).
    virtual void OpenConnection(int timeoutMs = -1);
};

// A stream view of the connection: its lines come from the same input
// buffer as the connection's own reads.
class TIdTCPStream {
public:
    // endSeen, when given, is set once the line "." has been read.
    explicit TIdTCPStream(TIdTCPConnection& connection, bool* endSeen = nullptr)
        : connection_(connection), endSeen_(endSeen)
    {
    }
    std::string ReadLineFromStream() { return std::string(ReadLineView()); }
    // The line as a view, valid until the next read.
    std::string_view ReadLineView()
    {
        std::string_view line = connection_.ReceiveLineView();
        if (endSeen_ && line.size() == 1 && line[0] == '.')
            *endSeen_ = true;
        return line;
    }
    void Write(std::string_view bytes) { connection_.Write(bytes); }

private:
    TIdTCPConnection& connection_;
    bool* endSeen_;
};
