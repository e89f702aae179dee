#pragma once
// The protocol layer's exceptions: one hierarchy under EIdException, with the
// class names and English texts that callers and the user see. A failure that
// comes from a server reply carries that reply line in ServerLine.
#include <stdexcept>
#include <string>

class EIdException : public std::runtime_error {
public:
    explicit EIdException(const std::string& message, std::string serverLine = std::string())
        : std::runtime_error(message), ServerLine(std::move(serverLine))
    {
    }
    // The server's line that caused the failure; empty when none did.
    std::string ServerLine;
};

// The system's time-zone information is unavailable or makes no sense.
class EIdFailedToRetreiveTimeZoneInfo : public EIdException {
public:
    EIdFailedToRetreiveTimeZoneInfo()
        : EIdException("Failed attempting to retrieve time zone information.")
    {
    }
};

// Failures of the message model.
class EIdMessageException : public EIdException {
public:
    using EIdException::EIdException;
};

// A mailbox text that cannot be read (an "@" after a closing angle bracket).
class EIdEmailParseError : public EIdMessageException {
public:
    using EIdMessageException::EIdMessageException;
};

// The abstract message-part class itself was constructed.
class EIdCanNotCreateMessagePart : public EIdMessageException {
public:
    EIdCanNotCreateMessagePart()
        : EIdMessageException("TIdMessagePart can not be created.  Use descendant classes. ")
    {
    }
};

// ---- the connection, the command/reply exchange and the POP3 client ----------

// A socket failure: resolve, connect, send or receive.
class EIdSocketError : public EIdException {
public:
    EIdSocketError(const std::string& message, int lastError) : EIdException(message), LastError(lastError) {}
    int LastError;
};

class EIdConnClosedGracefully : public EIdException {
public:
    EIdConnClosedGracefully() : EIdException("Connection Closed Gracefully.") {}
};

class EIdReadTimeout : public EIdException {
public:
    EIdReadTimeout() : EIdException("Read Timeout") {}
};

class EIdReadLnMaxLineLengthExceeded : public EIdException {
public:
    EIdReadLnMaxLineLengthExceeded() : EIdException("Max line length exceeded.") {}
};

class EIdNotConnected : public EIdException {
public:
    EIdNotConnected() : EIdException("Not Connected.") {}
};

class EIdAlreadyConnected : public EIdException {
public:
    EIdAlreadyConnected() : EIdException("Already connected.") {}
};

// One reply (a whole downloaded message included) passed the connection's
// reply size limit; the connection is closed.
class EIdReplyTooLarge : public EIdException {
public:
    EIdReplyTooLarge() : EIdException("Reply too large.") {}
};

// A reply whose code the command does not accept. The message is the reply
// text, each line followed by CR LF.
class EIdProtocolReplyError : public EIdException {
public:
    EIdProtocolReplyError(int code, const std::string& message, std::string serverLine = std::string())
        : EIdException(message, std::move(serverLine)), ReplyErrorCode(code)
    {
    }
    int ReplyErrorCode;
};
