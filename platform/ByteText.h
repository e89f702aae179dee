#pragma once
// Byte text: every text the program stores, compares or sends is a std::string
// of bytes in the ANSI code page (GBK). These helpers work byte by byte, fold
// case for ASCII letters only and count positions from 1 where the callers do.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Raised by StrToInt for a text that is no integer (the class library's
// conversion error).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Removes every byte <= 0x20 from both ends / the left / the right.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

char UpCaseChar(char c);
char LowCaseChar(char c);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// ASCII-only case-insensitive comparison: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);

// 1-based substring with clamping: an index below 1 counts as 1, a count that
// runs past the end stops at the end, a count <= 0 or an index past the end
// gives the empty text.
std::string Copy(std::string_view s, long long index, long long count);
// Text from a 1-based index to the end (clamped like Copy).
std::string CopyFrom(std::string_view s, long long index);
// 1-based position of the first occurrence of needle, 0 when there is none
// (an empty needle gives 0).
std::size_t Pos(std::string_view needle, std::string_view s);
// Same, starting the search at the 1-based offset.
std::size_t PosEx(std::string_view needle, std::string_view s, std::size_t offset);
// Position of needle in s, ignoring ASCII letter case.
std::size_t PosText(std::string_view needle, std::string_view s);
// 1-based delete of count bytes at index (clamped); s is changed in place.
void Delete(std::string& s, long long index, long long count);

// Every occurrence of from replaced by to (ReplaceAll), or only the first.
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, bool all = true,
                          bool ignoreCase = false);

// The class library's integer reading: leading blanks (0x20) are skipped;
// an optional sign, then decimal digits, or "$"/"0x"/"0X" followed by
// hexadecimal digits. Values outside 32 bits are errors.
int StrToInt(std::string_view s);                 // raises EConvertError
int StrToIntDef(std::string_view s, int def);     // def on any failure
bool TryStrToInt(std::string_view s, int& value);
long long StrToInt64Def(std::string_view s, long long def);
std::string IntToStr(long long v);

// The value of a hexadecimal digit in either case, -1 for any other byte.
int HexDigitValue(char c);

// The value of a character in the base64 alphabet of RFC 2045, -1 for any
// other character.
int Base64DigitValue(char c);

// True when the byte can start a GBK double-byte character (0x81..0xFE).
inline bool IsGbkLeadByte(char c)
{
    auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

// True when the byte can end a GBK double-byte character (0x40..0xFE but
// 0x7F).
inline bool IsGbkTrailByte(char c)
{
    auto b = static_cast<unsigned char>(c);
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// True when a double-byte character starts at the 0-based index: a lead byte
// followed by a byte that can be its trail byte. A high byte before anything
// else (a Latin-1 letter before a quote, a bracket, a blank or the end) is a
// character of its own, so it never hides the delimiter behind it. Every
// walk over text by character asks this.
inline bool IsGbkPairAt(std::string_view s, std::size_t i)
{
    return i + 1 < s.size() && IsGbkLeadByte(s[i]) && IsGbkTrailByte(s[i + 1]);
}

// Length in bytes of the character at the 0-based index: 2 for a double-byte
// character, else 1.
inline std::size_t GbkCharLength(std::string_view s, std::size_t i) { return IsGbkPairAt(s, i) ? 2 : 1; }

// Splits a text into lines the class library's way: CR LF, a lone CR or a
// lone LF end a line; a last line without an end still counts; the text ends
// at its first NUL byte.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines as views into text.
std::vector<std::string_view> SplitLineViews(std::string_view text);

} // namespace plat
