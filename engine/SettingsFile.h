#pragma once
// The settings file wendrake.ini in the program folder: its sections, keys and
// the account entry form, and the one lock that every writer holds for its
// whole writing operation.
#include <mutex>
#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace settings {

// Section names (matched without regard to case).
inline constexpr const char* kSmtp = "smtp";
inline constexpr const char* kAccount = "account";
inline constexpr const char* kMailCheck = "Mailcheck";
inline constexpr const char* kCommon = "common";
inline constexpr const char* kRuleTitle = "RMail_title";
inline constexpr const char* kRuleMsgId = "RMail_MsgID";
inline constexpr const char* kRuleAddr = "RMail_addr";
inline constexpr const char* kRuleLength = "RMail_Length";
inline constexpr const char* kRuleDeliver = "RMail_Deliver";
inline constexpr const char* kRuleTrust = "RMail_trust";

// Recursive and process-wide: a writer may take it again inside its operation.
std::recursive_mutex& SettingsFileLock();

// AppDir() + "wendrake.ini".
std::string SettingsFilePath();

// One POP3 account of section "account".
struct AccountEntry {
    std::string user;      // entry name up to its first "{", trimmed
    std::string server;    // value before its first "["
    std::string password;  // plain password (unprotected or unscrambled)
    std::string caption;   // value after its first "]" (the tree's caption)
};

// Takes one entry of section "account" apart. A password with the protection
// marker is unprotected; one without it is the old scrambled form.
AccountEntry ParseAccountEntry(const std::string& name, const std::string& value);
// The entry name and value for the account at list position index; the
// password is stored protected.
std::pair<std::string, std::string> FormatAccountEntry(const AccountEntry& account, int index);

// Every account of the file in file order.
std::vector<AccountEntry> ReadAccounts(const plat::IniFile& ini);
// Erases section "account" and writes the accounts anew, in list order.
void WriteAccounts(plat::IniFile& ini, const std::vector<AccountEntry>& accounts);

// The SMTP password: protected with the marker; a legacy plain value is
// returned as it stands.
std::string ReadSmtpPassword(const plat::IniFile& ini);
void WriteSmtpPassword(plat::IniFile& ini, const std::string& password);

} // namespace settings
