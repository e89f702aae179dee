#pragma once
// What the configuration wizard shows of the settings file and writes back:
// every value as its box holds it (GBK text, numbers as the texts of their
// boxes), loaded with the wizard's defaults and saved in the wizard's order:
// the keys of smtp in place, section account written anew, the six rule
// sections written anew (RMail_addr, RMail_Length, RMail_title,
// RMail_MsgID, RMail_Deliver, RMail_trust), then the keys of MailCheck in
// place.
#include <string>
#include <vector>

namespace plat {
class IniFile;
}

// One row of the wizard's account list.
struct TWizardAccount {
    std::string Server;
    std::string User;
    std::string Password;      // plain
    std::string AccountName;   // imported accounts only; never saved

    bool operator==(const TWizardAccount&) const = default;
};

struct TWizardSettings {
    // smtp
    int AuthType = 0;
    std::string SmtpServer;
    std::string SmtpPort = "25";
    std::string SmtpAccount;
    std::string SmtpPassword;   // plain
    // The sender address; empty when none is stored. The old prompt text
    // the box once held as its value reads as no address.
    std::string MyEmail;
    // MailCheck
    bool AutoCheck = false;
    std::string CheckTime = "005";
    bool DeleteRubbish = false;
    bool CheckDeliver = false;
    bool CheckNoMsg = false;
    bool ClearMoreRub = true;
    std::string ClearMoreRubNum = "250";
    bool CheckSkipBytes = false;
    std::string SkipBytes = "100";
    std::string MailProg;
    // account
    std::vector<TWizardAccount> Accounts;
    // The rule sections, each trimmed, in file order.
    std::vector<std::string> AddrRules, LengthRules, TitleRules, MsgIdRules, DeliverRules, TrustRules;
};

TWizardSettings LoadWizardSettings(const plat::IniFile& ini);

// Writes the settings under the settings-file lock in one save: a failure
// raises plat::EIniFileWriteError ("Unable to write to %s") or
// std::runtime_error (a password that cannot be protected) and leaves the
// file as it was. Texts are trimmed; the SMTP server is cut before its
// first "("; the three number texts go through NormalizeNumberText; the
// passwords are written in protected form; CheckSummary is always "1".
void SaveWizardSettings(plat::IniFile& ini, const TWizardSettings& settings);

// The number text a masked box saves. A box whose display cut the stored
// number (10000 in a three-digit box shows 000) keeps the stored text
// unless the user edited it: saving the cut value would turn a mass-delete
// threshold into 0.
std::string KeptNumberText(const std::string& storedText, const std::string& boxText, bool edited);

// Why an account cannot be stored as typed, as a GBK message naming the
// field, or the empty text when it can. The entry form cannot hold a user
// name with "=", "{", "[" or a line break, nor a server name with "[" or
// "]"; nor a password with a line break or a NUL byte. Neither name may hold
// "/" or a NUL, as they name the account's result files.
std::string AccountRefusal(const std::string& user, const std::string& server, const std::string& password);
