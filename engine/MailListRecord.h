#pragma once
// One examined message as the fixed 3260-byte record of the mail-list files
// (tmp/all.rec, saved ".NFL" lists, the per-account result files), and the
// account identity texts that name mailboxes and their files.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kMailListRecordSize = 3260;

// Field texts in memory; byte text in the ANSI code page, never converted.
// Storing cuts each text to its field.
struct MailListRecord {
    std::string Verdict;           // short, 10: "Yes", "friend", "shadiness" or empty
    std::string FromText;          // long
    std::string SenderLocation;    // long
    std::string RecipientText;     // long
    std::string Mailbox;           // long: the AccountId
    std::string SubjectText;       // long
    std::string SeqNo;             // short, 5
    std::string MessageKey;        // long
    std::string DeleteState;       // short, 20: "Deleted" or empty
    std::string SizeText;          // short, 20
    std::string DateText;          // short, 20
    std::string CharSetText;       // short, 30
    std::string ContentTypeText;   // short, 30
    std::string PriorityDigit;     // short, 10
    std::string OrganizationText;  // short, 100

    bool operator==(const MailListRecord&) const = default;
};

// Writes the record's 3260 bytes into out: every text cut to its field, the
// bytes after a text zero.
void EncodeMailListRecord(const MailListRecord& record, char* out);
std::string EncodeMailListRecord(const MailListRecord& record);
// Reads 3260 bytes. A length byte above its field's capacity reads as the
// capacity; a long field without NUL gives its 501 bytes.
MailListRecord DecodeMailListRecord(const char* in);

// User name + "[" + server name + "]", both trimmed.
std::string AccountId(std::string_view userName, std::string_view serverName);
// User name + "2" + server name, both trimmed: the stem of the account's
// result files. Whatever the names hold, the stem is one file name of tmp:
// "/" and NUL become "_", and a stem longer than kMaxFileStem is cut and
// ends in a hash of the whole text, so that it stays unique.
std::string AccountStem(std::string_view userName, std::string_view serverName);
// The stem made from an AccountId: its first "[" becomes "2" and its first
// "]" is removed; then made a safe file name as AccountStem does.
std::string AccountStemFromId(std::string_view accountId);
