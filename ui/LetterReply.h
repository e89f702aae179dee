#pragma once
// What the message window does with byte text, apart from its widgets: the
// saved text file, the reply's address, subject and template, the SMTP
// settings of the reply and the SMTP dialogue that sends it. Everything here is GBK bytes and knows no
// Qt, so it is tested on its own and the dialogue can run off the GUI thread.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

class TIdMessage;
class TIdSMTP;

namespace ui::letter {

// ---- Text lines ----

// The lines of a text file's bytes, the way a memo loads them (CR LF, CR or
// LF end a line; a last line without an end still counts).
std::vector<std::string> TextLines(std::string_view bytes);

// ---- Save as text ----

// The seven property captions (subject, from, organisation, recipients,
// location, priority, date) and the plain text.
using PropertyCaptions = std::array<std::string, 7>;
// The bytes of the saved file: the captions, two empty lines, 48 "-", the
// text lines, one more CR LF; every line ends in CR LF.
std::string SavedTextBytes(const PropertyCaptions& captions, const std::vector<std::string>& textLines);
// The file a confirmed name gives: trimmed, then ".txt" appended whatever it
// ends in; empty when nothing is left after trimming.
std::string SavedTextPath(const std::string& chosenName);

// ---- Reply ----

struct ReplyDraft {
    std::string sendTo;
    std::string subject;
    std::vector<std::string> lines;   // the reply text, 19 lines or more
};
// The reply to a message: the address and the greeting's name from the
// sender caption ("发件人：" + sender text), "Re: " and the trimmed subject
// from the subject caption ("标题：" + subject), and the template with the
// date line of today and at most 11 quoted lines of the plain text.
ReplyDraft PrepareReply(const std::string& fromCaption, const std::string& subjectCaption,
                        const std::vector<std::string>& textLines, plat::TDateTime today);

// A box's text without CR, LF and NUL: a recipient or subject typed or
// pasted with them must not add a command or a header line.
std::string WithoutLineBreaks(std::string_view text);

// Section smtp of the settings file, with the reply's defaults.
struct SmtpSettings {
    int authType = 0;
    std::string server;
    std::string portText;
    std::string account;
    std::string password;   // plain, turned back from its protected form
    std::string myEmail;    // default: account "@" server, both trimmed
};
// Unreadable settings give the defaults.
SmtpSettings ReadSmtpSettings(const std::string& iniPath);

// What the boxes of the reply page hold when the send starts.
struct ReplyInput {
    std::string sendTo;
    std::string cc;
    std::string subject;
    std::vector<std::string> body;
};

// The client's settings for one send: authentication, user, password, host
// and port. A port text that is not an integer raises plat::EConvertError
// before anything else is changed.
void ConfigureSmtp(TIdSMTP& smtp, const SmtpSettings& settings);

// The charset the reply's text is labelled with: the bytes are the ANSI code
// page's (GBK), which holds characters that GB2312 does not.
extern const char* const kReplyCharset;
// Which box keeps the reply from being sent: the recipient box holds no
// mail address, or the Cc box names one ("@") that is none. A box may hold a
// display name with the address in angle brackets; an address is ASCII
// without blanks and holds "@".
enum class AddressFault { None, Recipient, Cc };
AddressFault CheckReplyAddresses(const ReplyInput& input);
// The text of the error box for a fault (GBK).
const std::string& AddressFaultText(AddressFault fault);

// The reply as it leaves: sender, plain-text content type labelled GBK with
// the body in base64 (lines of 76, whatever the length of a paragraph),
// subject and display names as GBK encoded words, one recipient, one Cc
// only when the text holds "@", the body lines. Each box is read as one
// mailbox (a display name and an address), not split into several. CR, LF
// and NUL are removed from the three boxes.
void FillReplyMessage(TIdMessage& message, const SmtpSettings& settings, const ReplyInput& input);

// The longest time one send may take as a whole, from the connect to the
// goodbye: baseMs, and one second more for every KiB the reply holds, so a
// long reply on a slow line is not cut off while a server that trickles its
// replies cannot hold the send for ever.
int SendTimeLimit(const ReplyInput& input, int baseMs);

enum class SendOutcome {
    Sent,           // the server took the message
    NotConnected,   // the connect returned without a connection: nothing sent, no failure
    Failed,         // the connection or the dialogue failed; the connection is closed
};
// Connects, fills the message, submits it and says goodbye, reporting the
// window's status texts (GBK) and the connection's own through status, in
// the order they happen. Blocks the calling thread; every failure is caught.
SendOutcome SendReply(TIdSMTP& smtp, TIdMessage& message, const SmtpSettings& settings, const ReplyInput& input,
                      const std::function<void(const std::string&)>& status);

// The status texts of the send (GBK).
namespace status {
const std::string& Connecting();     // 正在连接服务器!
const std::string& Connected();      // 连接成功!
const std::string& Sending();        // 正在发送!
const std::string& Sent();           // 发送完毕器!
const std::string& Failed();         // 发送失败！
const std::string& Disconnected();   // 断开服务器!
} // namespace status

} // namespace ui::letter
