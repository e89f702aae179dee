#pragma once
// Blocking TCP connection with a line-oriented input buffer, the transport
// under the POP3 and SMTP clients. One connection belongs to one thread.
//
// A read that fails part-way (time limit, over-long line, peer close, a reply
// over its size limit) or a failed write leaves the byte stream out of step
// with the protocol, so the connection closes its socket at once: every later
// write raises "not connected" without sending, and a reply can never be
// matched to the wrong command.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class TcpError : public std::runtime_error {
public:
    enum class Kind {
        Socket,            // resolve, connect, send or receive failed
        ReadTimeout,       // no data within the read time limit
        MaxLineLength,     // a line longer than the maximum line length
        ClosedGracefully,  // the peer closed and nothing is left to read
        NotConnected,      // no open connection
        AlreadyConnected,  // connect on an open connection
        ReplyTooLarge,     // one reply passed the reply size limit
    };
    TcpError(Kind kind, const std::string& text, int sysError = 0)
        : std::runtime_error(text), kind_(kind), sysError_(sysError) {}
    Kind kind() const { return kind_; }
    int sysError() const { return sysError_; }

private:
    Kind kind_;
    int sysError_;
};

// Status indexes of the connection's status events.
enum TcpStatus {
    tsResolving = 0,     // "Resolving hostname %s."
    tsConnecting = 1,    // "Connecting to %s."
    tsConnected = 2,     // "Connected."
    tsDisconnecting = 3, // "Disconnecting."
    tsDisconnected = 4,  // "Disconnected."
};

// Lets another thread cut a connection short: a read or write of the owning
// thread that waits on the socket returns at once, and the connection is
// then broken (closed, as after any failure mid-stream). The handle outlives
// the connection; aborting a closed connection does nothing.
class TcpAbortHandle {
public:
    void Abort();
    // Which connection is open now: a new number for each one opened.
    std::uint64_t Session();
    // Aborts the connection only while it is still the one of that number.
    void Abort(std::uint64_t session);
    // For an owner that is going away while its thread may still be on the
    // network: aborts the open connection and a connect under way, and
    // every connect or adopt after it fails at once, until Resume. No window
    // is left between a connect starting and the cancel seeing it.
    void Cancel();
    // Lets connections be opened again (the owning thread, before it uses
    // the connection anew).
    void Resume();
    bool Cancelled();

private:
    friend class TcpConnection;
    std::mutex mu_;
    int fd_ = -1;          // the open socket; the owner closes it under mu_
    int connecting_ = -1;  // the socket of a connect under way
    bool cancelled_ = false;
    std::uint64_t session_ = 0;
};

class TcpConnection {
public:
    using StatusFn = std::function<void(int index, const std::string& text)>;

    TcpConnection();
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Settings.
    int ReadTimeout = 0;                  // ms; 0 waits without limit
    std::size_t MaxLineLength = 16384;    // bytes, line end not counted
    std::size_t MaxReplySize = 128u << 20; // bytes of one reply, line ends counted
    // Longest time one reply may take from StartReply to its last line (ms;
    // 0: no limit). ReadTimeout bounds each wait for data; this bounds a
    // reply whose bytes trickle in, each in time. Passing it is a read
    // time-out.
    int MaxReplyTime = 0;
    // Longest time one whole session may take (ms; 0: no limit), counted
    // from the start of Connect or Adopt: it bounds the connect, every read
    // and every write, however slowly the peer takes or gives its bytes.
    // Passing it is a read time-out.
    int MaxSessionTime = 0;
    StatusFn OnStatus;

    // The handle through which another thread may abort this connection.
    std::shared_ptr<TcpAbortHandle> AbortHandle() const { return abort_; }

    // Resolves (names only; a numeric address is used as it is) and connects
    // to every address in turn until one answers. The connect waits at most
    // ReadTimeout ms per address when a read time limit is set. Clears the
    // input buffer first.
    void Connect(const std::string& host, int port);
    // Takes over an already connected socket (tests use a socketpair end).
    void Adopt(int fd);
    // Reads from the given bytes as from a peer that sent them and closed;
    // writes are kept in Written() instead of being sent.
    void AdoptBuffer(std::string bytes);
    const std::string& Written() const { return written_; }
    // True while the socket is open; a peer close noticed here closes the
    // socket quietly (buffered input stays readable).
    bool IsConnected();
    // Shuts down and closes the socket; no-op when closed. Reports the
    // disconnect status events when a socket was open or `always` is set.
    void Disconnect(bool always = true);
    // True when an earlier failure closed the connection mid-stream.
    bool Broken() const { return broken_; }
    // Closes the connection because the caller found the stream out of step.
    void MarkBroken();

    // One line up to LF, without the LF and a CR just before it.
    std::string ReceiveLine();
    // The same with a time limit of its own (ms, 0 = none).
    std::string ReceiveLine(int timeoutMs);
    // The same as a view into the input buffer, valid until the next read
    // or write on this connection.
    std::string_view ReceiveLineView();
    std::string_view ReceiveLineView(int timeoutMs);
    // The same under the read time limit, but a line longer than keepAtMost
    // bytes is no failure: it is read through to its LF (its bytes still
    // count for the reply), its first keepAtMost bytes are returned and cut
    // is set; otherwise cut is cleared. Memory stays bounded by keepAtMost.
    std::string_view ReceiveLineCut(std::size_t keepAtMost, bool& cut);
    // Text followed by CR LF; every byte sent before it returns.
    void WriteLine(std::string_view text);
    void Write(std::string_view bytes);

    // Starts a new reply: the reply size count begins again at 0, and the
    // reply's time from now.
    void StartReply()
    {
        replyBytes_ = 0;
        replyStart_ = std::chrono::steady_clock::now();
    }
    // Bytes buffered and not yet read.
    std::size_t Buffered() const { return buf_.size() - start_; }

    // The local machine's host name.
    static std::string LocalHostName();

private:
    void Status(int index, const std::string& text);
    void CloseSocket();
    [[noreturn]] void Fail(TcpError::Kind kind, const std::string& text, int sysError = 0);
    // One line; a line over cutAt (0: over MaxLineLength raises) is cut.
    std::string_view ReadLine(int timeoutMs, std::size_t cutAt, bool* cut);
    // Reads more bytes into the buffer; false at peer close.
    bool Fill(int timeoutMs);
    // Sets the socket's receive time limit (0: none) unless it is set so
    // already; false when the descriptor takes none.
    bool LimitReceive(int timeoutMs);

    int fd_ = -1;
    bool broken_ = false;
    bool peerClosed_ = false;
    std::string buf_;
    std::size_t start_ = 0;   // first unread byte in buf_
    std::size_t scan_ = 0;    // bytes from start_ already searched for LF
    std::size_t replyBytes_ = 0;
    bool memory_ = false;     // reading from AdoptBuffer's bytes
    int receiveLimitMs_ = -1; // the socket's receive time limit, -1 unknown
    std::chrono::steady_clock::time_point replyStart_ = std::chrono::steady_clock::now();
    std::shared_ptr<TcpAbortHandle> abort_ = std::make_shared<TcpAbortHandle>();
    std::string written_;
    // Takes the socket as the connection's own (the abort handle sees it);
    // false, with the socket closed, when the handle is cancelled.
    bool TakeSocket(int fd);
    // The wait left before the session's bound (ms, at least 1), or
    // `otherwise` when no bound is set; 0 when the bound has passed.
    int SessionLeft(int otherwise) const;
    void StartSession();
    bool sessionBound_ = false;
    std::chrono::steady_clock::time_point sessionEnd_{};
    std::string cutLine_;     // the kept head of the last line that was cut
};

} // namespace plat
