#include "platform/TcpConnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace plat {

namespace {

std::string SocketErrorText(int err)
{
    return "Socket Error # " + std::to_string(err) + "\r\n" + std::strerror(err);
}

bool IsNumericHost(const std::string& host)
{
    in_addr a4{};
    in6_addr a6{};
    return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

std::string AddressText(const sockaddr* sa, socklen_t len)
{
    char host[NI_MAXHOST] = {0};
    if (getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return "?";
    return host;
}

// Waits for fd to become ready; a signal does not shorten the wait.
// Returns poll's result (0 = time limit passed).
int PollFor(int fd, short events, int timeoutMs, short& revents)
{
    using clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a retry after a signal waits only for what is left: 5000 ms
    // interrupted after 2000 polls again for 3000. With timeoutMs of 0 or less, wait stays -1 and
    // poll waits without limit.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd, events, 0};
        int wait = -1;
        if (timeoutMs > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        revents = p.revents;
        return r;
    }
}

} // namespace

void TcpAbortHandle::Abort()
{
    std::lock_guard<std::mutex> lock(mu_);
    // Shut down, not closed: the descriptor stays the owner's until it
    // closes it, so that it cannot be reused under the owner's feet. A
    // connect under way ends with it too.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    if (connecting_ >= 0)
        ::shutdown(connecting_, SHUT_RDWR);
}

void TcpAbortHandle::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        cancelled_ = true;
    }
    Abort();
}

void TcpAbortHandle::Resume()
{
    std::lock_guard<std::mutex> lock(mu_);
    cancelled_ = false;
}

bool TcpAbortHandle::Cancelled()
{
    std::lock_guard<std::mutex> lock(mu_);
    return cancelled_;
}

// Gives the number to hand to Abort(session) later: an abort meant for session 3 does nothing once
// session 4 has the handle.
std::uint64_t TcpAbortHandle::Session()
{
    std::lock_guard<std::mutex> lock(mu_);
    return session_;
}

void TcpAbortHandle::Abort(std::uint64_t session)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (fd_ >= 0 && session == session_)
        ::shutdown(fd_, SHUT_RDWR);
}

TcpConnection::TcpConnection() = default;

TcpConnection::~TcpConnection()
{
    CloseSocket();
}

void TcpConnection::Status(int index, const std::string& text)
{
    if (OnStatus)
        OnStatus(index, text);
}

// May be called repeatedly: without a descriptor only memory_ is reset. Closing and clearing the
// handle's copy happen under one lock, so Abort cannot shut down a number the system has already
// given to something else. buf_ is left alone.
void TcpConnection::CloseSocket()
{
    memory_ = false;
    if (fd_ >= 0) {
        std::lock_guard<std::mutex> lock(abort_->mu_);
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
        abort_->fd_ = -1;
    }
}

bool TcpConnection::TakeSocket(int fd)
{
    std::lock_guard<std::mutex> lock(abort_->mu_);
    abort_->connecting_ = -1;
    if (abort_->cancelled_) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    abort_->fd_ = fd;
    ++abort_->session_;
    return true;
}

void TcpConnection::StartSession()
{
    sessionBound_ = MaxSessionTime > 0;
    sessionEnd_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(sessionBound_ ? MaxSessionTime : 0);
}

int TcpConnection::SessionLeft(int otherwise) const
{
    if (!sessionBound_)
        return otherwise;
    const auto ms =
        std::chrono::ceil<std::chrono::milliseconds>(sessionEnd_ - std::chrono::steady_clock::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

void TcpConnection::Fail(TcpError::Kind kind, const std::string& text, int sysError)
{
    // broken_ outlasts the descriptor: a later Fill then raises NotConnected instead of reporting
    // an ordinary end of data.
    broken_ = true;
    CloseSocket();
    throw TcpError(kind, text, sysError);
}

void TcpConnection::MarkBroken()
{
    broken_ = true;
    CloseSocket();
}

void TcpConnection::Adopt(int fd)
{
    if (fd_ >= 0 || memory_)
        throw TcpError(TcpError::Kind::AlreadyConnected, "Already connected.");
    buf_.clear();
    start_ = scan_ = 0;
    replyBytes_ = 0;
    broken_ = peerClosed_ = false;
    receiveLimitMs_ = -1;
    StartSession();
    if (!TakeSocket(fd))
        throw TcpError(TcpError::Kind::Socket, SocketErrorText(ECANCELED), ECANCELED);
}

void TcpConnection::AdoptBuffer(std::string bytes)
{
    if (fd_ >= 0 || memory_)
        throw TcpError(TcpError::Kind::AlreadyConnected, "Already connected.");
    buf_ = std::move(bytes);
    start_ = scan_ = 0;
    replyBytes_ = 0;
    broken_ = false;
    // Fill returns false at once in memory mode; the flag gives the same answer after CloseSocket
    // has reset memory_.
    peerClosed_ = true;
    memory_ = true;
    written_.clear();
}

void TcpConnection::Connect(const std::string& host, int port)
{
    if (fd_ >= 0 || memory_)
        throw TcpError(TcpError::Kind::AlreadyConnected, "Already connected.");
    buf_.clear();
    start_ = scan_ = 0;
    replyBytes_ = 0;
    broken_ = peerClosed_ = false;
    StartSession();

    const bool numeric = IsNumericHost(host);
    if (!numeric)
        Status(tsResolving, "Resolving hostname " + host + ".");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = numeric ? AI_NUMERICHOST : 0;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (gai != 0 || !list)
        throw TcpError(TcpError::Kind::Socket,
                       "Socket Error # 11001\r\nHost not found: " + host + " (" + gai_strerror(gai) + ")", gai);

    int lastErr = ECONNREFUSED;
    bool cancelled = false;
    for (addrinfo* ai = list; ai && !cancelled; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        {
            // From here an abort reaches the connect as well.
            std::lock_guard<std::mutex> lock(abort_->mu_);
            if (abort_->cancelled_) {
                ::close(fd);
                cancelled = true;
                break;
            }
            abort_->connecting_ = fd;
        }
        Status(tsConnecting, "Connecting to " + AddressText(ai->ai_addr, ai->ai_addrlen) + ".");
        // Non-blocking connect, so that an unreachable host is given up after
        // the read time limit instead of the system's minutes.
        int flags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        int err = 0;
        if (r < 0 && errno != EINPROGRESS && errno != EINTR) {
            err = errno;
        } else if (r < 0) {
            short rev = 0;
            const int left = SessionLeft(ReadTimeout > 0 ? ReadTimeout : 0);
            const int wait = ReadTimeout > 0 ? std::min(ReadTimeout, left) : left;
            int pr = sessionBound_ && wait == 0 ? 0 : PollFor(fd, POLLOUT, wait, rev);
            if (pr == 0) {
                err = ETIMEDOUT;
            } else if (pr < 0) {
                err = errno;
            } else {
                socklen_t len = sizeof err;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
                    err = errno;
            }
        }
        if (err != 0) {
            lastErr = err;
            std::lock_guard<std::mutex> lock(abort_->mu_);
            abort_->connecting_ = -1;
            ::close(fd);
            cancelled = abort_->cancelled_;
            continue;
        }
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        receiveLimitMs_ = -1;
        cancelled = !TakeSocket(fd);
        break;
    }
    ::freeaddrinfo(list);
    if (cancelled)
        throw TcpError(TcpError::Kind::Socket, SocketErrorText(ECANCELED), ECANCELED);
    if (fd_ < 0)
        throw TcpError(TcpError::Kind::Socket, SocketErrorText(lastErr), lastErr);
    Status(tsConnected, "Connected.");
}

// Asks without waiting. In memory mode unread bytes count as connected; on a socket a close is
// noticed only by reading up to it, so bytes found on the way go into buf_ for later lines.
bool TcpConnection::IsConnected()
{
    if (memory_)
        return Buffered() > 0;
    if (fd_ < 0)
        return false;
    short rev = 0;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    rev = p.revents;
    if (r <= 0 || !(rev & (POLLIN | POLLHUP | POLLERR)))
        return true;
    // Take in what is waiting (bounded), so that a close behind it is seen.
    char chunk[4096];
    // At most 16 reads of 4096 bytes, 64 KiB in all, so a peer that keeps sending cannot hold the
    // caller here.
    for (int i = 0; i < 16; ++i) {
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buf_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        peerClosed_ = true;
        CloseSocket();
        return false;
    }
    return true;
}

void TcpConnection::Disconnect(bool always)
{
    // Noted before CloseSocket clears both fields, so that the second status call still knows
    // whether anything was open.
    const bool open = fd_ >= 0 || memory_;
    if (open || always)
        Status(tsDisconnecting, "Disconnecting.");
    CloseSocket();
    if (open || always)
        Status(tsDisconnected, "Disconnected.");
}

bool TcpConnection::LimitReceive(int timeoutMs)
{
    if (timeoutMs == receiveLimitMs_)
        return true;
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 microseconds; 0 gives a zero timeval, which means no limit.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return false;
    receiveLimitMs_ = timeoutMs;
    return true;
}

bool TcpConnection::Fill(int timeoutMs)
{
    if (memory_)
        return false;
    if (fd_ < 0) {
        if (broken_ || !peerClosed_)
            throw TcpError(TcpError::Kind::NotConnected, "Not Connected.");
        return false;
    }
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    if (MaxReplyTime > 0) {
        // The reply's own bound, when it comes first, is the wait's.
        const auto replyEnd = replyStart_ + std::chrono::milliseconds(MaxReplyTime);
        if (timeoutMs <= 0 || replyEnd < deadline) {
            deadline = replyEnd;
            timeoutMs = 1;   // a limited wait from here on
        }
    }
    if (sessionBound_ && (timeoutMs <= 0 || sessionEnd_ < deadline)) {
        deadline = sessionEnd_;
        timeoutMs = 1;
    }
    auto left = [&] {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
        return ms > 0 ? static_cast<int>(ms) : 0;
    };
    // Waiting in recv itself under the socket's time limit: a poll before
    // each read costs a second wake-up and system call for every reply.
    bool waitInRecv = true;
    for (;;) {
        const int wait = timeoutMs > 0 ? left() : 0;   // 0: no limit
        if (timeoutMs > 0 && wait == 0)
            Fail(TcpError::Kind::ReadTimeout, "Read Timeout");
        if (waitInRecv)
            waitInRecv = LimitReceive(wait);
        if (!waitInRecv) {
            short rev = 0;
            int r = PollFor(fd_, POLLIN, wait, rev);
            if (r == 0)
                Fail(TcpError::Kind::ReadTimeout, "Read Timeout");
            if (r < 0) {
                int e = errno;
                Fail(TcpError::Kind::Socket, SocketErrorText(e), e);
            }
        }
        if (start_ > 0 && start_ >= buf_.size() / 2) {
            buf_.erase(0, start_);
            start_ = 0;
        }
        // Read into a chunk of its own: growing the buffer by the whole read
        // size would clear those bytes first, on every read, for replies
        // that are mostly a few hundred bytes.
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buf_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) {
            peerClosed_ = true;
            CloseSocket();
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The time limit ran out, or the descriptor does not block: the
            // deadline decides, and poll waits for whatever is left of it.
            waitInRecv = false;
            continue;
        }
        int e = errno;
        Fail(TcpError::Kind::Socket, SocketErrorText(e), e);
    }
}

std::string TcpConnection::ReceiveLine()
{
    return std::string(ReceiveLineView(ReadTimeout));
}

std::string TcpConnection::ReceiveLine(int timeoutMs)
{
    return std::string(ReceiveLineView(timeoutMs));
}

std::string_view TcpConnection::ReceiveLineView()
{
    return ReceiveLineView(ReadTimeout);
}

std::string_view TcpConnection::ReceiveLineView(int timeoutMs)
{
    return ReadLine(timeoutMs, 0, nullptr);
}

std::string_view TcpConnection::ReceiveLineCut(std::size_t keepAtMost, bool& cut)
{
    return ReadLine(ReadTimeout, keepAtMost == 0 ? 1 : keepAtMost, &cut);
}

std::string_view TcpConnection::ReadLine(int timeoutMs, std::size_t cutAt, bool* cut)
{
    if (cut)
        *cut = false;
    const std::size_t limit = cutAt ? cutAt : MaxLineLength;
    auto failLong = [this] { Fail(TcpError::Kind::MaxLineLength, "Max line length exceeded."); };
    auto count = [this](std::size_t bytes) {
        replyBytes_ += bytes;
        if (replyBytes_ > MaxReplySize)
            Fail(TcpError::Kind::ReplyTooLarge, "Reply too large.");
    };
    bool skipping = false;   // past the kept head of a line being cut
    for (;;) {
        const std::size_t avail = buf_.size() - start_;
        const char* base = buf_.data() + start_;
        const void* lf = scan_ < avail ? std::memchr(base + scan_, '\n', avail - scan_) : nullptr;
        if (lf) {
            std::size_t len = static_cast<const char*>(lf) - base;
            std::size_t used = len + 1;
            count(used);
            start_ += used;
            scan_ = 0;
            if (skipping) {
                *cut = true;
                return cutLine_;
            }
            if (len > 0 && base[len - 1] == '\r')
                --len;
            if (len > limit) {
                if (!cutAt)
                    failLong();
                cutLine_.assign(base, cutAt);
                *cut = true;
                return cutLine_;
            }
            // The bytes stay where they are until the next read, which may
            // move them: the view is valid until then.
            return std::string_view(base, len);
        }
        scan_ = avail;
        if (skipping) {
            // Nothing of the rest of a cut line is kept.
            count(avail);
            start_ = buf_.size();
            scan_ = 0;
        } else if (avail > limit + 1) {   // a CR may still come before the LF, hence one byte of slack
            if (!cutAt)
                failLong();
            cutLine_.assign(base, cutAt);
            skipping = true;
            count(avail);
            start_ = buf_.size();
            scan_ = 0;
        } else if (replyBytes_ + avail > MaxReplySize) {
            Fail(TcpError::Kind::ReplyTooLarge, "Reply too large.");
        }
        if (!Fill(timeoutMs)) {
            // Peer closed. A half line left over is a cut-off transfer.
            if (buf_.size() > start_ || skipping) {
                broken_ = true;
                CloseSocket();
                buf_.clear();
                start_ = scan_ = 0;
            }
            throw TcpError(TcpError::Kind::ClosedGracefully, "Connection Closed Gracefully.");
        }
    }
}

// Text and line end go out in one Write, so that with TCP_NODELAY they do not leave as two small
// packets.
void TcpConnection::WriteLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.append(text);
    out.append("\r\n");
    Write(out);
}

void TcpConnection::Write(std::string_view bytes)
{
    if (memory_) {
        written_.append(bytes);
        return;
    }
    if (fd_ < 0)
        throw TcpError(TcpError::Kind::NotConnected, "Not Connected.");
    std::size_t done = 0;
    while (done < bytes.size()) {
        int flags = MSG_NOSIGNAL;
        if (sessionBound_) {
            // A peer that takes no more bytes must not hold the session past
            // its bound: wait for room only as long as the session has left.
            const int left = SessionLeft(0);
            short rev = 0;
            const int r = left == 0 ? 0 : PollFor(fd_, POLLOUT, left, rev);
            if (r == 0)
                Fail(TcpError::Kind::ReadTimeout, "Read Timeout");
            if (r < 0) {
                int e = errno;
                Fail(TcpError::Kind::Socket, SocketErrorText(e), e);
            }
            flags |= MSG_DONTWAIT;
        }
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, flags);
        if (n < 0) {
            if (errno == EINTR || (sessionBound_ && (errno == EAGAIN || errno == EWOULDBLOCK)))
                continue;
            int e = errno;
            Fail(TcpError::Kind::Socket, SocketErrorText(e), e);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string TcpConnection::LocalHostName()
{
    char name[256] = {0};
    // One byte is held back in a zeroed array, so the name ends with NUL even when cut short.
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

} // namespace plat
