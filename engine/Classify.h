#pragma once
// The verdict on one examined message: plain substring tests of the six rule
// lists, no scoring. The checking worker drives the steps one by one because
// it writes report lines between them.
#include <string>
#include <vector>

#include "engine/RuleLists.h"

// The three options of the settings record that the tests read, and the mode
// of the running check.
struct TClassifyOptions {
    bool checkNoMsg = false;
    bool checkDeliver = false;
    bool DeleteRubbish = false;
    bool contentCheck = false;
};

enum class TVerdict { Spam, Friendly, Suspicious };

// The verdict text stored in MailListRecord.Verdict.
const char* VerdictText(TVerdict v);

class TMessageClassifier {
public:
    TMessageClassifier(const TRuleLists& rules, const TClassifyOptions& options);

    // Forgets everything of the previous message.
    void Reset();

    // Header pass over the raw header lines, in header order.
    void HeaderPass(const std::vector<std::string>& rawHeaderLines);
    // Misdelivery and trust tests; userName is the trimmed POP3 user name.
    void MisdeliveryAndTrust(const std::string& userName, const std::string& senderText);
    // Blacklist tests 1 to 5 (no sender or recipient, sender, relay site,
    // size, subject).
    void HeaderBlacklist(const std::string& senderText, long long size, const std::string& subject);
    // Blacklist test 6, content check only: the body lines joined with CR LF.
    void ContentTest(const std::string& bodyText);

    TVerdict Verdict() const;
    // Spam that the check deletes on the server at once.
    bool DeleteAtOnce() const { return Verdict() == TVerdict::Spam && options_.DeleteRubbish; }
    // The report's verdict line; empty unless spam.
    std::string VerdictLine() const;

    const std::vector<std::string>& ToLines() const { return ToLines_; }
    const std::vector<std::string>& ReceivedLines() const { return ReceivedLines_; }
    const std::string& RecipientText() const { return recipientText_; }
    const std::string& RelaySite() const { return RelaySite_; }
    bool Misdelivered() const { return Misdelivered_; }
    bool Trusted() const { return Trusted_; }
    bool BlacklistHit() const { return BlacklistHit_; }
    const std::string& SpamReason() const { return SpamReason_; }

private:
    const TRuleLists& rules_;
    TClassifyOptions options_;
    std::vector<std::string> ToLines_;
    std::vector<std::string> ReceivedLines_;
    std::string recipientText_;
    std::string RelaySite_;
    bool Misdelivered_ = false;
    bool Trusted_ = false;
    bool BlacklistHit_ = false;
    std::string SpamReason_;
};

// True when the size rule (an operator "==", ">=" or "<=" and a byte count)
// holds for the size.
bool LengthRuleHolds(const std::string& rule, long long size);
