#pragma once
// Exceptions of the TCP connection, the command/reply exchange and the POP3
// client, in the protocol layer's one hierarchy.
#include <string>

#include "protocol/IdException.h"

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
