#pragma once
// Encoded words (RFC 2047) in both directions, on byte text, and the header
// charset chosen from the system locale, with the conversions between
// Shift-JIS and ISO-2022-JP that a Japanese locale needs.
//
// The decoder turns back into bytes only the words whose charset name begins
// with "ISO" or "WINDOWS"; every other word stays encoded for the engine's own
// header-word decoder.
#include <bitset>
#include <string>
#include <string_view>

// How header text is transferred: as it is, or converted from Shift-JIS to
// ISO-2022-JP before it is encoded.
enum class TTransfer { bit8, iso2022jp };

using TByteSet = std::bitset<256>;

TByteSet MakeByteSet(std::string_view chars);
// 0x00-0x1F and 0x7F-0xFF: a word holding any of these is encoded.
const TByteSet& EncodeAlwaysSet();
// The specials of a mailbox, added when a display name is encoded.
const TByteSet& MailboxSpecials();
// "=", "?", "_": written as "=XX" inside a Q word.
const TByteSet& QExtrasSet();
// Blank, TAB, CR, LF.
const TByteSet& WordDelimitersSet();

// The value with its "=?ISO..." and "=?WINDOWS..." words decoded. A decoded
// value never holds CR, LF or NUL: each becomes a blank, so that a decoded
// field can never start a header line of its own.
std::string DecodeEncodedWords(const std::string& value);

std::string JisToShiftJis(std::string_view text);
std::string ShiftJisToJis(std::string_view text);

struct THeaderCharset {
    std::string CharSet;      // "GB2312", "ISO-8859-1", ...
    char HeaderEncoding;      // 'B' or 'Q'
    TTransfer TransferHeader; // iso2022jp only for "ISO-2022-JP"
};
// The header charset of a locale charset code (see LocaleCharsetCode).
THeaderCharset HeaderCharsetForCode(int localeCharsetCode);
THeaderCharset DefaultHeaderCharset();

// The value as it may be written into a header block: every CR, LF and NUL
// becomes a blank, except a CR LF followed by a blank or a TAB (a fold, which
// goes on with the same field). A typed or listed text can therefore never
// end its field and start a line of its own.
std::string KeepInField(std::string value);

// Writes header text, encoding the words that need it as encoded words of at
// most 75 characters joined by CR LF TAB. An encoded word never ends inside a
// double-byte character.
std::string EncodeWordsIfNeeded(std::string_view text, const TByteSet& extraSet, char headerEncoding,
                                const std::string& charSet, TTransfer transfer);
