#pragma once
// SMTP client (RFC 5321) for sending one message at a time: greeting, EHLO
// with a fall-back to HELO, an optional AUTH LOGIN, the envelope and the
// message text, which the message writer sends dot-stuffed between DATA and
// the end-of-data line. Replies are read by the connection's own reply
// reader ("NNN-" continuation lines).
//
// ReadTimeout bounds each wait for the server; MaxSessionTime bounds the
// whole dialogue from the connect to QUIT, so a server that trickles its
// bytes cannot hold a send for ever. Another thread may cut a send short
// through AbortHandle() (Cancel for an owner that is going away).
#include <string>
#include <vector>

#include "protocol/IdMessageClient.h"

class TIdMessage;

enum TAuthenticationType { atNone = 0, atLogin = 1 };

// A command argument (an address, the greeting name, the user name) holds a
// CR, LF or NUL and would let the text add commands of its own; nothing has
// been sent.
class EIdSMTPInvalidArgument : public EIdException {
public:
    using EIdException::EIdException;
};

class TIdSMTP : public TIdMessageClient {
public:
    TIdSMTP();
    ~TIdSMTP() override;

    TAuthenticationType AuthenticationType() const { return FAuthenticationType; }
    // atLogin also turns UseEhlo on: only an EHLO reply lists mechanisms.
    void StoreAuthenticationType(TAuthenticationType value);
    bool UseEhlo() const { return FUseEhlo; }
    // Without EHLO there can be no AUTH.
    void StoreUseEhlo(bool value);

    std::string HeloName;   // empty: the local host name
    std::string MailAgent;  // the "X-Mailer" value; empty: no such line
    std::string Username;
    std::string Password;

    // Mechanisms of the last EHLO reply, upper case, each once.
    const std::vector<std::string>& AuthSchemes() const { return FAuthSchemes; }
    bool AuthDone() const { return FAuthDone; }

    // Copies the settings of another SMTP client; anything else cannot be
    // copied into one (the class library's conversion error).
    virtual void CopyContentFrom(const TIdTCPConnection& source);
    void CloseConnection() override;
    void OpenConnection(int timeoutMs = -1) override;
    virtual bool ServerOffersAuth(TAuthenticationType type);
    virtual void LoginAuth();
    virtual void SubmitMessage(TIdMessage& message);
    // "EXPN": the reply lines.
    virtual std::vector<std::string> ExpandList(const std::string& name);
    // "VRFY": the first reply line.
    virtual std::string VerifyAddress(const std::string& name);

    bool NeedsLogin();
    // Header block, empty line and (unless headersOnly) the body, dot-stuffed.
    void WriteMessage(TIdMessage& message, bool headersOnly);

private:
    void CollectAuthSchemes();
    void SendAuthLogin();
    std::string GreetingName() const;

    TAuthenticationType FAuthenticationType = atNone;
    bool FUseEhlo = true;
    std::vector<std::string> FAuthSchemes;
    bool FAuthDone = false;
};
