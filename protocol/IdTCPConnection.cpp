/*
 * Wraps a plat::TcpConnection for the mail clients: transport failures come out as the EId
 * exceptions, and commands are paired with their replies. A command goes through
 * SendCommandExpecting, which lets the client settle a pending reply, writes the line, then calls
 * the virtual ReceiveReply. The reply ends up in LastReply and rawFirstLine_, which CheckReplyCode
 * then judges. Reads copy the public settings into the transport first, so a changed limit takes
 * effect at the next read.
 */
#include "protocol/IdTCPConnection.h"

#include <algorithm>

#include "platform/ByteText.h"

TIdTCPConnection::TIdTCPConnection()
{
    // The lambda looks up OnStatus when an event arrives, so a handler may be set after
    // construction. Capturing this is sound because the class cannot be copied and owns tcp_.
    tcp_.OnStatus = [this](int index, const std::string& text) { ReportStatus(index, text); };
}

TIdTCPConnection::~TIdTCPConnection() = default;

void TIdTCPConnection::Raise(const plat::TcpError& e)
{
    using K = plat::TcpError::Kind;
    switch (e.kind()) {
    case K::ReadTimeout:
        throw EIdReadTimeout();
    case K::MaxLineLength:
        throw EIdReadLnMaxLineLengthExceeded();
    case K::ClosedGracefully:
        throw EIdConnClosedGracefully();
    case K::NotConnected:
        throw EIdNotConnected();
    case K::AlreadyConnected:
        throw EIdAlreadyConnected();
    case K::ReplyTooLarge:
        throw EIdReplyTooLarge();
    case K::Socket:
        break;
    }
    // Reached by Socket errors, which keep the system error number. Every path throws, so
    // value-returning callers need no return after their catch.
    throw EIdSocketError(e.what(), e.sysError());
}

void TIdTCPConnection::Sync()
{
    tcp_.ReadTimeout = ReadTimeout < 0 ? 0 : ReadTimeout;
    // Clamped before the cast: -1 would otherwise turn into a huge size_t.
    tcp_.MaxLineLength = MaxLineLength < 0 ? 0 : static_cast<std::size_t>(MaxLineLength);
    tcp_.MaxReplySize = MaxReplySize;
    tcp_.MaxReplyTime = MaxReplyTime < 0 ? 0 : MaxReplyTime;
    tcp_.MaxSessionTime = MaxSessionTime < 0 ? 0 : MaxSessionTime;
}

void TIdTCPConnection::ReportStatus(int status, const std::string& text)
{
    if (OnStatus)
        OnStatus(this, status, text);
}

bool TIdTCPConnection::IsConnected()
{
    return tcp_.IsConnected();
}

void TIdTCPConnection::DisconnectSocket()
{
    tcp_.Disconnect(true);
}

void TIdTCPConnection::CloseConnection()
{
    DisconnectSocket();
}

void TIdTCPConnection::AdoptSocket(int fd)
{
    Sync();
    try {
        tcp_.Adopt(fd);
    } catch (const plat::TcpError& e) {
        Raise(e);
    }
    // Reached only on success; after a failure the previous reply is still there.
    LastReply.ClearReply();
}

void TIdTCPConnection::AdoptBuffer(std::string bytes)
{
    try {
        tcp_.AdoptBuffer(std::move(bytes));
    } catch (const plat::TcpError& e) {
        Raise(e);
    }
    LastReply.ClearReply();
}

void TIdTCPConnection::ConnectSocket(const std::string& host, int port)
{
    Sync();
    try {
        tcp_.Connect(host, port);
    } catch (const plat::TcpError& e) {
        Raise(e);
    }
    LastReply.ClearReply();
}

std::string TIdTCPConnection::ReceiveLine()
{
    Sync();
    try {
        return tcp_.ReceiveLine();
    } catch (const plat::TcpError& e) {
        Raise(e);
    }
}

std::string_view TIdTCPConnection::ReceiveLineView()
{
    Sync();
    // Reset on each call, while linesCut_ accumulates until CutLongLines clears it.
    lineCut_ = false;
    try {
        if (cutLinesAt_ > 0) {
            std::string_view line = tcp_.ReceiveLineCut(cutLinesAt_, lineCut_);
            linesCut_ = linesCut_ || lineCut_;
            return line;
        }
        return tcp_.ReceiveLineView();
    } catch (const plat::TcpError& e) {
        Raise(e);
    }
}

std::string TIdTCPConnection::ReceiveLine(int timeoutMs)
{
    Sync();
    try {
        return tcp_.ReceiveLine(timeoutMs);
    } catch (const plat::TcpError& e) {
        Raise(e);
    }
}

std::string TIdTCPConnection::ReadNonEmptyLine()
{
    for (;;) {
        std::string line = plat::Trim(ReceiveLine());
        if (!line.empty())
            return line;
    }
}

void TIdTCPConnection::Write(std::string_view bytes)
{
    try {
        tcp_.Write(bytes);
    } catch (const plat::TcpError& e) {
        Raise(e);
    }
}

void TIdTCPConnection::WriteLine(std::string_view text)
{
    try {
        tcp_.WriteLine(text);
    } catch (const plat::TcpError& e) {
        Raise(e);
    }
}

void TIdTCPConnection::WriteLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        WriteLine(line);
}

void TIdTCPConnection::CaptureLines(std::vector<std::string>& into, const std::string& delimiter)
{
    for (;;) {
        std::string line = ReceiveLine();
        if (line == delimiter)
            return;
        // Tested after the delimiter, so with "." as delimiter a line ".." is stored as "." and
        // does not end the capture; "..a" becomes ".a".
        if (line.size() >= 2 && line[0] == '.' && line[1] == '.')
            line.erase(0, 1);
        into.push_back(std::move(line));
    }
}

int TIdTCPConnection::SendCommand(const std::string& command, int acceptedCode)
{
    std::vector<int> codes;
    if (acceptedCode != -1)
        codes.push_back(acceptedCode);
    return SendCommandExpecting(command, codes);
}

int TIdTCPConnection::SendCommandExpecting(const std::string& command, const std::vector<int>& acceptedCodes)
{
    // Must precede the write: a LIST reply left unread by TIdPOP3::ListAhead would otherwise be
    // taken as the answer to this command.
    BeforeCommand();
    tcp_.StartReply();
    WriteLine(command);
    return ReceiveReply(acceptedCodes);
}

int TIdTCPConnection::ReceiveReply(const std::vector<int>& acceptedCodes)
{
    ReadReplyLines();
    return CheckReplyCode(acceptedCodes);
}

void TIdTCPConnection::ReadReplyLines()
{
    std::vector<std::string> lines;
    lines.push_back(ReadNonEmptyLine());
    const std::string& first = lines.front();
    if (first.size() > 3 && first[3] == '-') {
        // A copy, since push_back below may reallocate and leave first dangling. For "250-a" the
        // closing line starts with "250 ".
        const std::string end = first.substr(0, 3) + " ";
        for (;;) {
            std::string line = ReadNonEmptyLine();
            // Lines arrive trimmed, so a closing "250 " without text is just "250"; the length
            // test catches it.
            bool last = line.size() < 4 || plat::SameText(line.substr(0, 4), end);
            lines.push_back(std::move(line));
            if (last)
                break;
        }
    }
    LastReply.ParseReplyLines(lines);
    rawFirstLine_ = lines.front();
}

int TIdTCPConnection::CheckReplyCode(const std::vector<int>& acceptedCodes)
{
    const int code = LastReply.NumericCode();
    // An empty list accepts every code. On a mismatch LastReply stays filled, so the caller can
    // still inspect it.
    if (!acceptedCodes.empty() && std::find(acceptedCodes.begin(), acceptedCodes.end(), code) == acceptedCodes.end())
        throw EIdProtocolReplyError(code, LastReply.TextWithLineEnds(), rawFirstLine_);
    return code;
}

std::string TIdTCPConnection::LocalHostName()
{
    return plat::TcpConnection::LocalHostName();
}

void TIdTCPClient::OpenConnection(int /*timeoutMs*/)
{
    // Only the socket is connected; a server greeting stays unread for the derived client, as
    // TIdPOP3::OpenConnection expects.
    ConnectSocket(Host, Port);
}
