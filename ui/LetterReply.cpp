#include "ui/LetterReply.h"

#include <algorithm>
#include <climits>

#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "protocol/IdCoderHeader.h"
#include "protocol/IdEMailAddress.h"
#include "protocol/IdMessage.h"
#include "protocol/IdSMTP.h"

namespace ui::letter {

namespace {

// Defines a function that converts its UTF-8 literal to GBK on the first call and returns the same
// string from then on. Being a local static, it is initialised once even when two threads call it
// first, and it does not depend on the start-up order of other files.
#define GBK_TEXT(name, utf8)                                                                                      \
    const std::string& name()                                                                                     \
    {                                                                                                             \
        static const std::string text = plat::Gbk(utf8);                                                          \
        return text;                                                                                              \
    }

GBK_TEXT(Greeting, ", 您好！")
GBK_TEXT(Regards, "此致")
GBK_TEXT(Salute, "敬礼！")
GBK_TEXT(QuoteHead, " 以下是您的来信摘要：")
GBK_TEXT(QuoteFoot, " 您的来信摘要完毕")
GBK_TEXT(QuoteMore, "|     …… ……")
GBK_TEXT(PropertyMarker, "########### 属性 ##########")

// The sender caption's prefix "发件人：" and the subject caption's "标题：" are
// 8 and 6 bytes in GBK; the reply takes the captions without them.
constexpr long long kFromPrefixBytes = 8;
constexpr long long kSubjectPrefixBytes = 6;
constexpr int kMaxQuotedLines = 11;

std::string Blanks(std::size_t n) { return std::string(n, ' '); }
std::string Dashes(std::size_t n) { return std::string(n, '-'); }

GBK_TEXT(RecipientFault, "收件人地址不正确！")
GBK_TEXT(CcFault, "抄送地址不正确！")

// The mailbox a box holds: a display name and an address, or an address.
void ReadMailbox(TIdEMailAddressItem& item, const std::string& boxText)
{
    item.SetText(plat::Trim(WithoutLineBreaks(boxText)));
}

// One address the server can take as it stands: something on either side of
// its one "@". A box holding two ("a@x, b@y", "a@x b@y" or "a@x;") parses to
// one address with the separator, or the second "@", inside, which the
// server would refuse only after the connection is made.
bool IsMailAddress(const std::string& address)
{
    const std::size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string::npos)
        return false;
    for (char c : address) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F)
            return false;
        if (std::string_view(",;<>()").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace

const char* const kReplyCharset = "GBK";

namespace status {
GBK_TEXT(Connecting, "正在连接服务器!")
GBK_TEXT(Connected, "连接成功!")
GBK_TEXT(Sending, "正在发送!")
GBK_TEXT(Sent, "发送完毕器!")
GBK_TEXT(Failed, "发送失败！")
GBK_TEXT(Disconnected, "断开服务器!")
} // namespace status

#undef GBK_TEXT

std::vector<std::string> TextLines(std::string_view bytes) { return plat::SplitLines(bytes); }

// ---- Save as text ----

std::string SavedTextBytes(const PropertyCaptions& captions, const std::vector<std::string>& textLines)
{
    std::string out;
    for (const std::string& caption : captions)
        out += caption + "\r\n";
    // The last caption has already ended its line, so these two line ends give two empty lines.
    out += "\r\n\r\n";
    out += Dashes(48) + "\r\n";
    for (const std::string& line : textLines)
        out += line + "\r\n";
    out += "\r\n";
    return out;
}

std::string SavedTextPath(const std::string& chosenName)
{
    // A name of blanks only returns before the suffix is added, so a bare ".txt" never results; "
    // a.txt " gives "a.txt.txt".
    const std::string name = plat::Trim(chosenName);
    if (name.empty())
        return std::string();
    // Appended in every case, also to a name that already ends in ".txt".
    return name + ".txt";
}

// ---- Reply ----

ReplyDraft PrepareReply(const std::string& fromCaption, const std::string& subjectCaption,
                        const std::vector<std::string>& textLines, plat::TDateTime today)
{
    ReplyDraft draft;
    const std::string sender = plat::CopyFrom(fromCaption, kFromPrefixBytes + 1);
    std::string name;
    const std::size_t lt = plat::Pos("<", sender);
    if (lt > 0) {
        const std::size_t gt = plat::Pos(">", sender);
        draft.sendTo = gt > lt ? plat::Copy(sender, static_cast<long long>(lt) + 1, static_cast<long long>(gt - lt) - 1)
                               : std::string();
        name = plat::Copy(sender, 1, static_cast<long long>(lt) - 1);
    } else {
        draft.sendTo = sender;
        const std::size_t at = plat::Pos("@", sender);
        name = at > 0 ? plat::Copy(sender, 1, static_cast<long long>(at) - 1) : std::string();
    }
    draft.subject = "Re: " + plat::Trim(plat::CopyFrom(subjectCaption, kSubjectPrefixBytes + 1));

    auto& l = draft.lines;
    l.push_back(name + Greeting());
    for (int i = 0; i < 5; ++i)
        l.emplace_back();
    l.push_back(Blanks(9) + Regards());
    l.push_back(Salute());
    l.emplace_back();
    l.push_back(Blanks(30) + ChineseDateText(today));
    l.emplace_back();
    l.push_back(Dashes(62));
    // The heading is 21 bytes in GBK, one blank and ten two-byte characters, so 41 blanks fill it
    // up to the 62 dashes around it.
    l.push_back(QuoteHead() + Blanks(41));
    l.push_back(Dashes(62));
    int quoted = 0;
    for (const std::string& line : textLines) {
        // Quoting also ends at the first line that holds the property marker, so that line and
        // what follows it stay out of the reply.
        if (quoted == kMaxQuotedLines || plat::Pos(PropertyMarker(), line) > 0)
            break;
        l.push_back("| " + line);
        ++quoted;
    }
    if (quoted == kMaxQuotedLines)
        l.push_back(QuoteMore());
    l.push_back(Dashes(61));
    // 17 bytes and 44 blanks match the 61 dashes of this block.
    l.push_back(QuoteFoot() + Blanks(44));
    l.push_back(Dashes(61));
    return draft;
}

std::string WithoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Filtering single bytes cannot split a GBK character, as neither of its two bytes is ever CR,
    // LF or NUL.
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    return out;
}

SmtpSettings ReadSmtpSettings(const std::string& iniPath)
{
    using namespace settings;
    const plat::IniFile ini(iniPath);
    SmtpSettings s;
    s.authType = ini.ReadInteger(kSmtp, kAuthType, reply::kAuthType);
    s.server = ini.ReadString(kSmtp, kSmtpServer, reply::kSmtpServer);
    s.portText = ini.ReadString(kSmtp, kSmtpPort, "");
    s.account = ini.ReadString(kSmtp, kSmtpAccount, reply::kSmtpAccount);
    s.password = ReadSmtpPassword(ini);
    // Read last, because its default is built from the account and server read above.
    s.myEmail = ini.ReadString(kSmtp, kMyEmail, reply::DefaultMyEmail(s.account, s.server));
    return s;
}

void ConfigureSmtp(TIdSMTP& smtp, const SmtpSettings& settings)
{
    // Converted before the client is touched, so a bad port text raises with the client unchanged.
    // An authType other than the two below leaves the client's present type as it is.
    const int port = plat::StrToInt(settings.portText);
    if (settings.authType == atNone)
        smtp.StoreAuthenticationType(atNone);
    else if (settings.authType == atLogin)
        smtp.StoreAuthenticationType(atLogin);
    smtp.Username = settings.account;
    smtp.Password = settings.password;
    smtp.Host = settings.server;
    smtp.Port = port;
}

AddressFault CheckReplyAddresses(const ReplyInput& input)
{
    TIdEMailAddressItem box;
    ReadMailbox(box, input.sendTo);
    if (!IsMailAddress(box.Address()))
        return AddressFault::Recipient;
    if (plat::Pos("@", WithoutLineBreaks(input.cc)) > 0) {
        ReadMailbox(box, input.cc);
        if (!IsMailAddress(box.Address()))
            return AddressFault::Cc;
    }
    return AddressFault::None;
}

const std::string& AddressFaultText(AddressFault fault)
{
    return fault == AddressFault::Cc ? CcFault() : RecipientFault();
}

int SendTimeLimit(const ReplyInput& input, int baseMs)
{
    std::size_t bytes = input.sendTo.size() + input.cc.size() + input.subject.size();
    for (const std::string& line : input.body)
        bytes += line.size() + 2;
    const std::size_t kib = (bytes + 1023) / 1024;
    const long long limit = static_cast<long long>(baseMs) + 1000LL * static_cast<long long>(kib);
    return static_cast<int>(std::min<long long>(limit, INT_MAX));
}

void FillReplyMessage(TIdMessage& message, const SmtpSettings& settings, const ReplyInput& input)
{
    message.From.SetText(settings.account);
    message.From.SetAddress(settings.myEmail);
    // The text is GBK bytes and is labelled so, in the body and in every
    // encoded word of the header block, whatever the locale's header charset
    // would name. The header block reads "text/plain;" and the charset.
    message.ContentType = "text/plain";
    message.CharSet = kReplyCharset;
    message.OnInitializeISO = [](TTransfer&, char&, std::string& charSet) { charSet = kReplyCharset; };
    message.ContentTransferEncoding = "base64";
    message.Subject = WithoutLineBreaks(input.subject);
    // Each box is one mailbox: its display name goes out as an encoded word,
    // its address alone to the envelope.
    message.Recipients.Clear();
    ReadMailbox(*message.Recipients.AddAddress(), input.sendTo);
    message.CCList.Clear();
    // The Cc text is one mailbox, taken whole, and only when it looks like one.
    if (plat::Pos("@", WithoutLineBreaks(input.cc)) > 0)
        ReadMailbox(*message.CCList.AddAddress(), input.cc);
    message.Body = input.body;

    // A block that names a charset must say which MIME version it follows;
    // the block of a message without parts does not add the line itself.
    message.ExtraHeaders.StoreValue("MIME-Version", "");
    if (message.BuildHeaderLines()->IndexOfField("MIME-Version") < 0)
        message.ExtraHeaders.StoreValue("MIME-Version", "1.0");
}

SendOutcome SendReply(TIdSMTP& smtp, TIdMessage& message, const SmtpSettings& settings, const ReplyInput& input,
                      const std::function<void(const std::string&)>& status)
{
    // Stays so when the connect returns without a connection; then only the Disconnected text is
    // reported. A full send reports Connected, Sending, Sent and Disconnected; a connect that
    // throws reports Failed and Disconnected.
    SendOutcome outcome = SendOutcome::NotConnected;
    try {
        smtp.OpenConnection(-1);
        if (smtp.IsConnected()) {
            // The callback and the namespace share a name; before "::" the compiler passes over
            // the parameter and finds the namespace.
            status(status::Connected());
            FillReplyMessage(message, settings, input);
            status(status::Sending());
            smtp.SubmitMessage(message);
            status(status::Sent());
            smtp.CloseConnection();
            outcome = SendOutcome::Sent;
        }
    } catch (...) {
        // Closing may throw again on a broken connection, and an exception leaving this handler
        // would skip the Failed report and the return value.
        try {
            smtp.CloseConnection();
        } catch (...) {
            // The connection is gone either way.
        }
        status(status::Failed());
        outcome = SendOutcome::Failed;
    }
    status(status::Disconnected());
    return outcome;
}

} // namespace ui::letter
