#pragma once
// What a check makes of one fetched message before it touches the server or
// a file again: the decoded sender and subject, the report lines from the
// message's head down to the verdict, the verdict, and the record that files
// it with its file stem. The checking worker then deletes spam, counts the
// verdict and files the message; nothing here talks to a server or writes a
// file, so the same steps can be driven without either.
#include <functional>
#include <string>
#include <vector>

#include "engine/Classify.h"
#include "engine/MailListRecord.h"
#include "engine/MessageReport.h"
#include "protocol/IdMessage.h"

// The lines joined, each ended by CR LF: the text of a header or body file
// and of the content test.
std::string JoinLines(const std::vector<std::string>& lines);

// What the fetch and the account tell of one message besides its content.
struct MessageFacts {
    bool unreadable;                // its size or its whole header could not be read
    int size;                       // its size as the server listed it
    int number;                     // its number in the mailbox, from 1
    int seqNo;                      // the running number its row takes
    const std::string& user;        // the account's POP3 user name as configured
    const std::string& accountId;   // the mailbox the record names
};

// A relay line's location text.
using RelayLocator = std::function<std::string(const std::string&)>;

struct ExaminedMessage {
    // Examines the message: appends its report lines to report (all but the
    // spam verdict line, whose wording depends on whether the deletion that
    // follows goes through) and fills the members. A message whose size or
    // header could not be read gets the unexamined line and stays
    // Suspicious; its record is still made, from what was read of it.
    ExaminedMessage(const TIdMessage& message, const MessageFacts& facts, const TRuleLists& rules,
                    const TClassifyOptions& options, MessageReport& report, const RelayLocator& locate);

    TMessageClassifier classifier;
    TVerdict verdict = TVerdict::Suspicious;
    // The header lines as received, for the header file.
    std::vector<std::string> rawLines;
    // The gathered body lines; a content check only.
    std::vector<std::string> body;
    // The row as filed while the message stays on the server; the decoded
    // sender, subject and date are its FromText, SubjectText and DateText.
    MailListRecord record;
    // The name of the message's files in tmp; empty when its key gives none.
    std::string stem;
};
