/*
 * Runs an SMTP session: connect and greet, log in when needed, submit messages, quit.
 * OpenConnection collects the login schemes from the EHLO reply; SubmitMessage later consults them
 * through NeedsLogin, so the login happens with the first message and not on connecting. FAuthDone
 * carries that state across messages until CloseConnection resets it. Text that goes into command
 * lines is checked before its command is sent.
 */
#include "protocol/IdSMTP.h"

#include <algorithm>

#include "platform/ByteText.h"
#include "platform/Codecs.h"
#include "protocol/IdMessage.h"
#include "protocol/IdMessageWriter.h"

namespace {

// A text sent as part of a command line must not be able to end that line.
void CheckArgument(const std::string& text, const char* what)
{
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the
    // string would end before it. An empty text passes.
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw EIdSMTPInvalidArgument(std::string("Invalid ") + what + ": line break or NUL in SMTP command argument");
}

void CheckList(const TIdEMailAddressList& list)
{
    for (int i = 0; i < list.Count(); ++i)
        CheckArgument(list.AddressAt(i)->Address(), "recipient address");
}

void SendRecipients(TIdSMTP& smtp, const TIdEMailAddressList& list)
{
    // 251 also counts as acceptance: the server takes the mail and forwards it for a user who is
    // not local. Another code stops the submission before DATA.
    for (int i = 0; i < list.Count(); ++i)
        smtp.SendCommandExpecting("RCPT TO:<" + list.AddressAt(i)->Address() + ">", {250, 251});
}

} // namespace

TIdSMTP::TIdSMTP()
{
    Port = 25;
}

TIdSMTP::~TIdSMTP() = default;

void TIdSMTP::StoreAuthenticationType(TAuthenticationType value)
{
    FAuthenticationType = value;
    // Login schemes are learned only from an EHLO reply, so atLogin forces EHLO on, and switching
    // EHLO off in StoreUseEhlo drops the login again.
    if (value == atLogin)
        FUseEhlo = true;
}

void TIdSMTP::StoreUseEhlo(bool value)
{
    FUseEhlo = value;
    if (!value)
        FAuthenticationType = atNone;
}

void TIdSMTP::CopyContentFrom(const TIdTCPConnection& source)
{
    const auto* other = dynamic_cast<const TIdSMTP*>(&source);
    if (!other)
        throw plat::EConvertError("Cannot assign a TIdTCPConnection to a TIdSMTP");
    // Uses the setter rather than a plain assignment, so copying atLogin also turns EHLO on in
    // this object.
    StoreAuthenticationType(other->FAuthenticationType);
    Host = other->Host;
    MailAgent = other->MailAgent;
    Password = other->Password;
    Port = other->Port;
    Username = other->Username;
}

void TIdSMTP::CloseConnection()
{
    // A failed QUIT is held back until the socket is closed and the login state reset, then
    // raised, so the object is ready for a new connection either way. The reply to QUIT is not
    // read.
    bool quitFailed = false;
    std::exception_ptr failure;
    if (IsConnected()) {
        try {
            WriteLine("QUIT");
        } catch (...) {
            quitFailed = true;
            failure = std::current_exception();
        }
    }
    DisconnectSocket();
    FAuthDone = false;
    if (quitFailed)
        std::rethrow_exception(failure);
}

std::string TIdSMTP::GreetingName() const
{
    return HeloName.empty() ? LocalHostName() : HeloName;
}

void TIdSMTP::OpenConnection(int timeoutMs)
{
    // The name is settled and checked before connecting, so a bad one raises without opening a
    // socket.
    const std::string name = GreetingName();
    CheckArgument(name, "greeting name");
    TIdMessageClient::OpenConnection(timeoutMs);
    try {
        ReceiveReply({220});
        // Schemes from an earlier server must not survive: if this one refuses EHLO, the list
        // stays empty and no login is tried.
        FAuthSchemes.clear();
        // A reply other than 250 to EHLO is no failure; the older HELO is tried next, and that one
        // must succeed.
        if (FUseEhlo && SendCommand("EHLO " + name) == 250) {
            CollectAuthSchemes();
            return;
        }
        SendCommand("HELO " + name, 250);
    } catch (...) {
        try {
            CloseConnection();
        } catch (...) {
            // The first failure is the one the caller needs to see.
        }
        throw;
    }
}

void TIdSMTP::CollectAuthSchemes()
{
    for (const std::string& text : LastReply.Text()) {
        const std::string line = plat::UpperCase(text);
        const std::string head = plat::Copy(line, 1, 5);
        if (head != "AUTH " && head != "AUTH=")
            continue;
        // Copying from the fifth character keeps the separator, so both spellings reduce to blanks
        // and words: "AUTH=LOGIN PLAIN" becomes " LOGIN PLAIN" and yields LOGIN and PLAIN.
        std::string rest = plat::StringReplace(plat::CopyFrom(line, 5), "=", " ");
        std::size_t i = 0;
        while (i < rest.size()) {
            while (i < rest.size() && rest[i] == ' ')
                ++i;
            std::size_t j = i;
            while (j < rest.size() && rest[j] != ' ')
                ++j;
            if (j > i) {
                std::string word = rest.substr(i, j - i);
                // A server may list its schemes in both the "AUTH " and the "AUTH=" form; each is
                // stored once.
                bool known = std::any_of(FAuthSchemes.begin(), FAuthSchemes.end(),
                                         [&](const std::string& s) { return plat::SameText(s, word); });
                if (!known)
                    FAuthSchemes.push_back(word);
            }
            i = j;
        }
    }
}

bool TIdSMTP::ServerOffersAuth(TAuthenticationType type)
{
    if (type != atLogin)
        return false;
    return std::any_of(FAuthSchemes.begin(), FAuthSchemes.end(),
                       [](const std::string& s) { return plat::SameText(s, "LOGIN"); });
}

bool TIdSMTP::NeedsLogin()
{
    // True at most until the first successful login of a connection. A server that did not list
    // LOGIN gets the message without one.
    return FAuthenticationType != atNone && ServerOffersAuth(FAuthenticationType) && !FAuthDone;
}

void TIdSMTP::SendAuthLogin()
{
    // Each credential goes out as one base64 line: a wrapped one would end
    // the reply line early and leave the server waiting or out of step.
    SendCommand("AUTH LOGIN", 334);
    SendCommand(plat::Base64Encode(Username), 334);
    SendCommand(plat::Base64Encode(Password), 235);
}

void TIdSMTP::LoginAuth()
{
    if (FAuthenticationType == atLogin)
        SendAuthLogin();
    // Reached only if the login did not raise, so a refused login is tried again with the next
    // message.
    FAuthDone = true;
}

void TIdSMTP::SubmitMessage(TIdMessage& message)
{
    // Addresses can come from received mail; check them all before the
    // first command so that a refused one leaves nothing half sent.
    CheckArgument(message.From.Address(), "sender address");
    CheckList(message.Recipients);
    CheckList(message.CCList);
    CheckList(message.BccList);
    if (FAuthenticationType == atLogin)
        CheckArgument(Username, "user name");

    // Drops any sender and recipients left at the server by an earlier submission that stopped
    // half way.
    SendCommand("RSET");
    if (NeedsLogin())
        LoginAuth();
    SendCommand("MAIL FROM:<" + message.From.Address() + ">", 250);
    SendRecipients(*this, message.Recipients);
    SendRecipients(*this, message.CCList);
    SendRecipients(*this, message.BccList);
    SendCommand("DATA", 354);
    // Set only after the server has accepted DATA, and before the header block is built from the
    // message. It stays in the caller's message afterwards.
    message.ExtraHeaders.StoreValue("X-Mailer", MailAgent);
    WriteMessage(message, false);
    // The lone dot ends the data, so it is sent past the dot-stuffing stream, as a command. Only
    // its 250 means that the server has taken the message.
    SendCommand(".", 250);
}

void TIdSMTP::WriteMessage(TIdMessage& message, bool headersOnly)
{
    WriteMessageTo(*this, message, headersOnly);
}

std::vector<std::string> TIdSMTP::ExpandList(const std::string& name)
{
    CheckArgument(name, "name");
    SendCommandExpecting("EXPN " + name, {250, 251});
    return LastReply.Text();
}

std::string TIdSMTP::VerifyAddress(const std::string& name)
{
    CheckArgument(name, "name");
    SendCommandExpecting("VRFY " + name, {250, 251});
    // Returns just the first text line, or an empty string when the reply has none; ExpandList
    // returns them all.
    return LastReply.Text().empty() ? std::string() : LastReply.Text().front();
}
