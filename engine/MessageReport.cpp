/*
 * Turns one examined message into GBK report lines and into the body lines a content check works
 * on. Every report method ends in Line, which appends to a vector the caller owns, so the order of
 * the calls is the order of the report and the vector must outlive the object. Route and
 * Recipients also return a one-string summary built in the same loop as their lines.
 * GatherBodyLines writes no report line itself; its result has the form Body takes.
 */
#include "engine/MessageReport.h"

#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/GbkConst.h"

using plat::GbkConst;
using plat::IntToStr;

// The scale runs upwards, so the highest priority is 5 and not 1. A value outside the five
// enumerators leaves the switch and counts as normal, here as in PriorityWord.
const char* PriorityDigit(TIdMessagePriority p)
{
    switch (p) {
    case mpHighest: return "5";
    case mpHigh: return "4";
    case mpNormal: return "3";
    case mpLow: return "2";
    case mpLowest: return "1";
    }
    return "3";
}

std::string PriorityWord(TIdMessagePriority p)
{
    switch (p) {
    case mpHighest: return GbkConst<"最高">();
    case mpHigh: return GbkConst<"较高">();
    case mpNormal: return GbkConst<"普通">();
    case mpLow: return GbkConst<"较低">();
    case mpLowest: return GbkConst<"最低">();
    }
    return GbkConst<"普通">();
}

namespace {

// Lines in a declared charset, appended as GBK text. Text in GBK, GB2312 or
// ASCII, with no charset or one iconv does not know, stays as it is.
template <class Lines>
void AppendAsGbk(std::vector<std::string>& body, const Lines& lines, const std::string& declared)
{
    const std::string charset = plat::Trim(declared);
    if (charset.empty() || plat::TakenAsGbk(charset) || !plat::KnownCharset(charset)) {
        body.insert(body.end(), lines.begin(), lines.end());
        return;
    }
    for (std::string_view line : lines) {
        std::string gbk;
        plat::CharsetToGbk(charset, line, gbk);
        body.push_back(std::move(gbk));
    }
}

} // namespace

std::vector<std::string> GatherBodyLines(const TIdMessage& message)
{
    std::vector<std::string> body;
    // The message's own Body is read only when there are no parts; with one part or more it adds
    // nothing.
    if (message.PartList.Count() == 0) {
        AppendAsGbk(body, message.Body, message.CharSet);
        return body;
    }
    for (int i = 0; i < message.PartList.Count(); ++i) {
        TIdMessagePart* part = message.PartList.PartAt(i);
        // A part that is neither an attachment nor text adds no line.
        if (auto* a = dynamic_cast<TIdAttachment*>(part)) {
            body.push_back(GbkConst<"附件：">() + a->AttachName + "[" + a->ContentType() + "]");
        } else if (auto* t = dynamic_cast<TIdText*>(part)) {
            // A body encoded as a whole has no part header: the message's
            // own charset is the part's.
            const std::string ct = t->ContentType();
            AppendAsGbk(body, t->TextLines, ct.empty() ? message.CharSet : TIdMessage::CharsetOf(ct));
        }
    }
    return body;
}

void MessageReport::Line(std::string line)
{
    // Replacement is one for one on the method's own copy: "a", CR, LF, "b" becomes "a", two
    // blanks, "b".
    for (char& c : line)
        if (c == '\0' || c == '\r' || c == '\n')
            c = ' ';
    lines_.push_back(std::move(line));
}

void MessageReport::MailboxHead(const std::string& status)
{
    Line(RepeatText("*", 50));
    Line(status);
}

void MessageReport::Head(const std::string& sender, const std::string& subject, const TIdMessage& message, int size,
                         const std::string& dateText)
{
    Line(RepeatText("-", 50));
    Line(GbkConst<"发信人:">() + sender);
    Line(GbkConst<"主题: ">() + subject);
    Line(GbkConst<"信息标识:">() + message.MessageIdent);
    Line(GbkConst<"长度: ">() + ZeroPad(size, 3) + GbkConst<"字节">());
    Line(GbkConst<"时间: ">() + dateText);
    Line(GbkConst<"文本类型:">() + message.CharSet + "[" + message.ContentType + "]");
    Line(GbkConst<"此信的关注程度：">() + PriorityWord(message.Priority));
}

std::string MessageReport::Route(const std::vector<std::string>& relayLines,
                                 const std::function<std::string(const std::string&)>& locate)
{
    Line("");
    Line(GbkConst<"该信件的发件途径如下: ">());
    std::string route;
    int number = 1;
    // Relay lines A, B, C are reported as C (number 1, worded as the sender), then B and A (worded
    // as relayers). The returned route has the same order. Without relay lines the heading still
    // appears and the route is empty.
    for (auto it = relayLines.rbegin(); it != relayLines.rend(); ++it, ++number) {
        Line(number == 1 ? GbkConst<"   第 ">() + IntToStr(number) + GbkConst<"个发件者：">() + *it
                         : GbkConst<"   第 ">() + IntToStr(number) + GbkConst<" 个传递者：">() + *it);
        // Asked once per relay line and used twice: the report's copy passes through Line, the
        // route keeps the text as it came.
        std::string where = locate(*it);
        Line(GbkConst<"   真实网络地址: ">() + where);
        Line(RepeatText(" ", 30) + GbkConst<"↓ ">());
        route += GbkConst<"→">() + where;
    }
    return route;
}

std::string MessageReport::Recipients(const std::vector<std::string>& toLines)
{
    Line("");
    Line(GbkConst<"该信件的收件人有以下人员: ">());
    Line("");
    std::string recipients;
    int number = 1;
    for (const auto& to : toLines) {
        Line(GbkConst<"收件人  (">() + IntToStr(number++) + "):" + to);
        recipients += GbkConst<"→">() + to;
    }
    Line("");
    return recipients;
}

void MessageReport::Trusted(const std::string& sender) { Line(GbkConst<"可信任的信件，来自:  ">() + sender); }

void MessageReport::Body(const std::vector<std::string>& bodyLines)
{
    Line(GbkConst<"信件内文:">());
    // Line takes its text by value, so the caller's body lines keep their original bytes while the
    // report gets the blanks.
    for (const auto& l : bodyLines)
        Line(l);
}

void MessageReport::Unexamined() { Line(GbkConst<"?? 无法读取这封信的长度或信头，未作检查。">()); }
