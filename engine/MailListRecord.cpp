/*
 * Packs one examined message into a fixed-size record, unpacks it again, and builds the texts that
 * identify an account. Encoding and decoding share one table of offsets, and the capacities given
 * in both must agree field by field. Short fields go through PutShortField and GetShortField, long
 * ones through PutLong and GetLong here. The account stems pass through SafeStem as their last
 * step, so that they can serve as file names.
 */
#include "engine/MailListRecord.h"

#include <cstring>

#include "engine/RecordFile.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"

namespace {

constexpr std::size_t kLongField = 501;
constexpr std::size_t kLongText = 500;

// Copies at most 500 of the field's 501 bytes, so a field written here always ends in a zero byte:
// of a 600-byte text the first 500 stay. The field is cleared first because the caller's buffer
// may hold an earlier record.
void PutLong(char* field, const std::string& text)
{
    std::size_t n = text.size() < kLongText ? text.size() : kLongText;
    std::memset(field, 0, kLongField);
    std::memcpy(field, text.data(), n);
}

// The search is bounded by the field, so a field without a zero byte does not run on into its
// neighbour. A text with a zero byte inside reads back only up to it.
std::string GetLong(const char* field)
{
    const void* nul = std::memchr(field, 0, kLongField);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : kLongField;
    return std::string(field, n);
}

// Offsets of the record layout.
constexpr std::size_t oVerdict = 0, oFrom = 11, oLocation = 512, oRecipient = 1013, oMailbox = 1514,
                      oSubject = 2015, oSeqNo = 2516, oKey = 2522, oDeleteState = 3023, oSize = 3044,
                      oDate = 3065, oCharSet = 3086, oContentType = 3117, oPriority = 3148,
                      oOrganization = 3159;
// Each offset is the one before plus that field's size: 501 for a long field, capacity plus a
// length byte for a short one. So oSeqNo 2516 + 6 = 2522 is oKey. The check covers only the end of
// the record; resizing a field means moving each offset after it.
static_assert(oOrganization + 101 == kMailListRecordSize);

} // namespace

// out must have room for kMailListRecordSize bytes. The fields adjoin without gaps, so the whole
// record is overwritten and a reused buffer needs no clearing.
void EncodeMailListRecord(const MailListRecord& r, char* out)
{
    PutShortField(out + oVerdict, 10, r.Verdict);
    PutLong(out + oFrom, r.FromText);
    PutLong(out + oLocation, r.SenderLocation);
    PutLong(out + oRecipient, r.RecipientText);
    PutLong(out + oMailbox, r.Mailbox);
    PutLong(out + oSubject, r.SubjectText);
    PutShortField(out + oSeqNo, 5, r.SeqNo);
    PutLong(out + oKey, r.MessageKey);
    PutShortField(out + oDeleteState, 20, r.DeleteState);
    PutShortField(out + oSize, 20, r.SizeText);
    PutShortField(out + oDate, 20, r.DateText);
    PutShortField(out + oCharSet, 30, r.CharSetText);
    PutShortField(out + oContentType, 30, r.ContentTypeText);
    PutShortField(out + oPriority, 10, r.PriorityDigit);
    PutShortField(out + oOrganization, 100, r.OrganizationText);
}

std::string EncodeMailListRecord(const MailListRecord& record)
{
    std::string bytes(kMailListRecordSize, '\0');
    EncodeMailListRecord(record, bytes.data());
    return bytes;
}

MailListRecord DecodeMailListRecord(const char* in)
{
    MailListRecord r;
    r.Verdict = GetShortField(in + oVerdict, 10);
    r.FromText = GetLong(in + oFrom);
    r.SenderLocation = GetLong(in + oLocation);
    r.RecipientText = GetLong(in + oRecipient);
    r.Mailbox = GetLong(in + oMailbox);
    r.SubjectText = GetLong(in + oSubject);
    r.SeqNo = GetShortField(in + oSeqNo, 5);
    r.MessageKey = GetLong(in + oKey);
    r.DeleteState = GetShortField(in + oDeleteState, 20);
    r.SizeText = GetShortField(in + oSize, 20);
    r.DateText = GetShortField(in + oDate, 20);
    r.CharSetText = GetShortField(in + oCharSet, 30);
    r.ContentTypeText = GetShortField(in + oContentType, 30);
    r.PriorityDigit = GetShortField(in + oPriority, 10);
    r.OrganizationText = GetShortField(in + oOrganization, 100);
    return r;
}

std::string AccountId(std::string_view userName, std::string_view serverName)
{
    return plat::Trim(userName) + "[" + plat::Trim(serverName) + "]";
}

namespace {

// The stem as a file name of tmp: the names come from a settings file that
// may have been written by hand, and a "/" would take the files out of the
// folder ("../../x"), a NUL would cut the name short. Both become "_"; a stem
// too long for a file name keeps its first bytes and a hash of the whole.
std::string SafeStem(std::string stem)
{
    // Copied before the replacement, so the hash of a stem that is too long is made from the
    // original text: two long names differing only in "/" and "_" are still hashed from different
    // texts.
    const std::string whole = stem;
    for (char& c : stem)
        if (c == '/' || c == '\0')
            c = '_';
    return FitFileStem(std::move(stem), whole);
}

} // namespace

std::string AccountStem(std::string_view userName, std::string_view serverName)
{
    return SafeStem(plat::Trim(userName) + "2" + plat::Trim(serverName));
}

// Gives the same stem as AccountStem when neither name holds a bracket: "joe[mail]" becomes
// "joe2mail]" and then "joe2mail". An id without brackets goes to SafeStem unchanged.
std::string AccountStemFromId(std::string_view accountId)
{
    std::string s(accountId);
    auto open = s.find('[');
    if (open != std::string::npos)
        s[open] = '2';
    auto close = s.find(']');
    if (close != std::string::npos)
        s.erase(close, 1);
    return SafeStem(std::move(s));
}
