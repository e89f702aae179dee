#pragma once
// The lines one examined message adds to its worker's report, in report
// order, with what the message's record collects on the way (the relay
// route, the recipients), and the body lines as a content check gathers
// them for the report and the body file.
#include <functional>
#include <string>
#include <vector>

#include "protocol/IdMessage.h"

// The record's digit for a priority: "5" highest down to "1" lowest.
const char* PriorityDigit(TIdMessagePriority p);
// The report's word for it.
std::string PriorityWord(TIdMessagePriority p);

// The body lines of a content check: for a message with parts, each text
// part's lines and one "附件：" line per attachment, in part order; for one
// without, its body lines. Text lines become GBK from the charset their
// part (or the message) declares, so that the content rules, the report and
// the body file see the text that was written.
std::vector<std::string> GatherBodyLines(const TIdMessage& message);

// Appends the report lines of a mailbox to its section. A report line is
// byte text of its own: a NUL in it (from a message's body) would end the
// line for every reader of the report, and a CR or LF (from a header line)
// would start a line the message wrote, so each becomes a blank.
class MessageReport {
public:
    explicit MessageReport(std::vector<std::string>& section) : lines_(section) {}

    void Line(std::string line);
    // The mailbox's opening: 50 "*" and its summary status text.
    void MailboxHead(const std::string& status);
    // The message's head: 50 "-", then sender, subject, Message-ID, size,
    // date, type and priority.
    void Head(const std::string& sender, const std::string& subject, const TIdMessage& message, int size,
              const std::string& dateText);
    // The relay route, earliest relay first (the last relay line of the
    // header is the earliest), three lines each; locate gives a relay line's
    // location text. Returns the record's route: "→" + location per relay.
    std::string Route(const std::vector<std::string>& relayLines,
                      const std::function<std::string(const std::string&)>& locate);
    // The recipients, numbered from 1. Returns the record's recipient text:
    // "→" + line per recipient.
    std::string Recipients(const std::vector<std::string>& toLines);
    void Trusted(const std::string& sender);
    // "信件内文:" and the body lines.
    void Body(const std::vector<std::string>& bodyLines);
    // The line of a message whose size or header could not be read.
    void Unexamined();

private:
    std::vector<std::string>& lines_;
};
