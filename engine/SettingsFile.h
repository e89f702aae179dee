#pragma once
// The settings file wendrake.ini in the program folder: its sections, keys,
// the defaults each reader applies, the account entry form, the protected
// passwords, and the one lock that every writer holds for its whole writing
// operation.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"

namespace settings {

// ---- Sections (matched without regard to case; written as spelled here) ----
inline constexpr const char* kSmtp = "smtp";
inline constexpr const char* kAccount = "account";
inline constexpr const char* kMailCheck = "MailCheck";
inline constexpr const char* kCommon = "common";
inline constexpr const char* kRuleTitle = "RMail_title";
inline constexpr const char* kRuleMsgId = "RMail_MsgID";
inline constexpr const char* kRuleAddr = "RMail_addr";
inline constexpr const char* kRuleLength = "RMail_Length";
inline constexpr const char* kRuleDeliver = "RMail_Deliver";
inline constexpr const char* kRuleTrust = "RMail_trust";
// The web addresses the program uses; none has a built-in value.
inline constexpr const char* kWeb = "web";

// The rule sections in the order the wizard loads and saves them.
inline constexpr const char* kRuleSectionsSaveOrder[] = {kRuleAddr,  kRuleLength,  kRuleTitle,
                                                         kRuleMsgId, kRuleDeliver, kRuleTrust};

// ---- Keys of smtp ----
inline constexpr const char* kAuthType = "authType";
inline constexpr const char* kSmtpServer = "SmtpServer";
inline constexpr const char* kSmtpPort = "smtpPort";
inline constexpr const char* kSmtpAccount = "account";
inline constexpr const char* kSmtpPassword = "password";
inline constexpr const char* kMyEmail = "MyEmail";

// ---- Keys of MailCheck (the fields of the settings record) ----
inline constexpr const char* kAutoCheck = "autocheck";
inline constexpr const char* kCheckTime = "checkTime";
inline constexpr const char* kClearMoreRub = "ClearMoreRub";
inline constexpr const char* kClearMoreRubNum = "ClearMoreRubNum";
inline constexpr const char* kSkipBytes = "SkipBytes";
inline constexpr const char* kCheckSkipBytes = "checkSkipBytes";
inline constexpr const char* kDeleteRubbish = "DeleteRubbish";
inline constexpr const char* kGetMailAddress = "GetMailAddress";
inline constexpr const char* kCheckDeliver = "checkDeliver";
inline constexpr const char* kCheckNoMsg = "checkNoMsg";
inline constexpr const char* kMailProg = "MailProg";
inline constexpr const char* kCheckSummary = "CheckSummary";

// ---- Key of common ----
inline constexpr const char* kChkContent = "chkContent";

// ---- Keys of web ----
inline constexpr const char* kHomePageUrl = "HomePageUrl";
inline constexpr const char* kFeedbackPageUrl = "FeedbackPageUrl";
inline constexpr const char* kFeedbackMailAddress = "FeedbackMailAddress";
inline constexpr const char* kFilterUpdateUrl = "FilterUpdateUrl";
inline constexpr const char* kVersionUrl = "VersionUrl";
inline constexpr const char* kDownloadPageUrl = "DownloadPageUrl";

// ---- Defaults of the wizard's load (texts go into its boxes as they stand) ----
namespace wizard {
inline constexpr int kAuthType = 0;
inline constexpr const char* kSmtpServer = "";
inline constexpr const char* kSmtpPort = "25";
inline constexpr const char* kSmtpAccount = "";
// The prompt shown in the sender-address box, GBK.
const std::string& MyEmailPrompt();
inline constexpr bool kAutoCheck = false;
inline constexpr const char* kCheckTime = "005";
inline constexpr bool kClearMoreRub = true;
inline constexpr const char* kClearMoreRubNum = "250";
inline constexpr const char* kSkipBytes = "100";
inline constexpr bool kCheckSkipBytes = false;
inline constexpr bool kDeleteRubbish = false;
inline constexpr bool kCheckDeliver = false;
inline constexpr bool kCheckNoMsg = false;
inline constexpr const char* kMailProg = "";
} // namespace wizard

// ---- Defaults of the settings record's load ----
namespace plan {
inline constexpr bool kAutoCheck = false;
inline constexpr int kCheckTime = 5;
inline constexpr bool kClearMoreRub = true;
inline constexpr int kClearMoreRubNum = 10000;
inline constexpr int kSkipBytes = 100;
inline constexpr bool kCheckSkipBytes = false;
inline constexpr bool kDeleteRubbish = false;
inline constexpr bool kGetMailAddress = false;
inline constexpr bool kCheckDeliver = false;
inline constexpr bool kCheckNoMsg = false;
inline constexpr const char* kMailProg = "";
inline constexpr bool kCheckSummary = true;
} // namespace plan

// ---- Defaults of the reply's SMTP settings ----
namespace reply {
inline constexpr int kAuthType = 0;
inline constexpr const char* kSmtpServer = "";
inline constexpr const char* kSmtpAccount = "";
// The sender address when MyEmail is missing: trimmed account "@" trimmed
// server.
std::string DefaultMyEmail(const std::string& account, const std::string& server);
} // namespace reply

// Recursive and process-wide: every writer of the settings file holds it for
// its whole operation and may take it again inside; the configuration wizard
// holds it from its load until it closes.
std::recursive_mutex& SettingsFileLock();
using SettingsFileGuard = std::lock_guard<std::recursive_mutex>;

// AppDir() + "wendrake.ini".
std::string SettingsFilePath();

// One POP3 account of section "account": the entry name is the user name,
// "{", the list position, "}"; the value is the server, "[", the password,
// "]".
struct AccountEntry {
    std::string user;      // entry name up to its first "{", trimmed
    std::string server;    // value before its first "["
    std::string password;  // plain password
    std::string caption;   // value after its first "]" (the tree's caption)
    // The stored protected form when it does not unprotect (the key file
    // lost, the value damaged); password is then empty. Written back as it
    // stands while password stays empty, so the secret is not lost.
    std::string unreadablePassword = {};
};

// Takes one entry of section "account" apart. A password with the
// protection marker is unprotected (empty, with unreadablePassword set, when
// it does not unprotect); one without it is the old scrambled form, read
// with ScramblePassword.
AccountEntry ParseAccountEntry(const std::string& name, const std::string& value);
// The entry name and value for the account at list position index; the
// password is stored in protected form (the empty password as nothing, or
// as the unreadable stored form when there is one).
// Raises std::runtime_error when the password cannot be protected.
std::pair<std::string, std::string> FormatAccountEntry(const AccountEntry& account, int index);

// Every account of the file in file order.
std::vector<AccountEntry> ReadAccounts(const plat::IniFile& ini);
// Erases section "account" and writes the accounts anew, in list order, in
// one save.
void WriteAccounts(plat::IniFile& ini, const std::vector<AccountEntry>& accounts);

// The SMTP password: protected with the marker; a legacy plain value is
// returned as it stands (and protected by the next write).
std::string ReadSmtpPassword(const plat::IniFile& ini);
// The stored SMTP password when it is protected and does not unprotect,
// else the empty text.
std::string UnreadableSmtpPassword(const plat::IniFile& ini);
void WriteSmtpPassword(plat::IniFile& ini, const std::string& password);

} // namespace settings
