#pragma once
// Encoded words (RFC 2047) in both directions, on byte text, and the header
// charset chosen from the system locale, with the conversions between
// Shift-JIS and ISO-2022-JP that a Japanese locale needs.
//
// The model's decoder turns into GBK text only the words whose charset name
// begins with "ISO" or "WINDOWS"; every other word stays encoded for the
// engine's own header-word decoder.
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

// ---- Decoding encoded words into GBK text ----
//
// Every decoder of the program shares one reading of encoded words: a word
// is "=?charset?B?text?=" or "=?charset?Q?text?=" (markers in any letter
// case, an RFC 2231 language after "*" in the charset ignored, no "?" in the
// text; "_" is a blank in Q text); words of one
// charset that follow each other are decoded together (a writer may cut a
// character's bytes between two words) and the white space between two
// encoded words is dropped (RFC 2047 6.2); the text around the words is
// kept. A word's bytes become GBK: as they stand for GBK, GB2312 and ASCII,
// else converted, "?" for what GBK lacks; a word in a charset iconv does not
// know stays as it is. A CR, LF or NUL a word decodes to becomes a blank, so
// that decoded text never starts a line of its own.

// What a word's own reader is given of a word at text[at]: its charset as
// written, its letter, where its encoded text starts and its closing "?="
// (npos when the text holds none after it).
struct TWordParts {
    std::string_view charset;
    bool base64 = false;
    std::size_t textStart = 0;
    std::size_t close = 0;
};
// A word as decoded: one past its end in the text, its charset (whose bytes
// these are) and its bytes.
struct TDecodedWord {
    std::size_t end = 0;
    std::string charset;
    std::string bytes;
};
// Reads a form of word its own way: true when it took the word.
using TOwnWordReader = bool (*)(const std::string& text, const TWordParts& parts, TDecodedWord& word);

enum class TWordScope {
    IsoAndWindows,   // only words whose charset begins with "ISO" or "WINDOWS"
    Every,
};
std::string DecodeWordsToGbk(std::string text, TWordScope scope, TOwnWordReader own = nullptr);

// The value with its "=?ISO..." and "=?WINDOWS..." words (ISO-2022-JP among
// them) decoded into GBK text as above; words of other charsets stay
// encoded for the engine's own header-word decoder. A decoded value never
// holds CR, LF or NUL: each becomes a blank, so that a decoded field can
// never start a header line of its own.
std::string DecodeEncodedWords(const std::string& value);

// A parameter of a header value (a content type, a disposition) written in
// the RFC 2231 form ("name*=charset'lang'%XX..." or in sections "name*0*=",
// "name*1=" ...) as text, its bytes made GBK as a word's are (as they stand
// for a charset iconv does not know); false when the value holds none. The
// parameter name is matched in any letter case.
bool ExtendedParameter(const std::string& value, std::string_view name, std::string& text);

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
