/*
 * Implements trimming, ASCII case folding, searching, slicing, integer reading and line splitting
 * on plain bytes, with no state kept between calls. The comparing functions and PosText fold both
 * sides with UpCaseChar, so they agree on which letters are equal. A position found by Pos, PosEx
 * or PosText can go straight into Copy or Delete, but 0 for "not found" must be tested first: Copy
 * reads it as 1, while Delete does nothing. All integer readers rest on ParseInt and differ in
 * width and in what a failure gives.
 */
#include "platform/ByteText.h"

#include <climits>

namespace plat {

// The second loop stops at b, so a text of blanks only ends with b equal to e and gives the empty
// text.
std::string Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlankByte(s[b]))
        ++b;
    while (e > b && IsBlankByte(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && IsBlankByte(s[b]))
        ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s)
{
    std::size_t e = s.size();
    while (e > 0 && IsBlankByte(s[e - 1]))
        --e;
    return std::string(s.substr(0, e));
}

char UpCaseChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowCaseChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string UpperCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = UpCaseChar(c);
    return r;
}

std::string LowerCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = LowCaseChar(c);
    return r;
}

// Bytes are compared as unsigned, so those from 0x80 up sort after ASCII whatever the sign of
// char. Folding is to upper case, which puts "_" (0x5F) after the letters. When one text is the
// start of the other, the shorter sorts first.
int CompareText(std::string_view a, std::string_view b)
{
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(UpCaseChar(a[i]));
        auto y = static_cast<unsigned char>(UpCaseChar(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The length test comes first, so texts of different sizes are told apart without reading their
// bytes.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// The size test keeps substr within s. An empty prefix matches every text.
bool StartsText(std::string_view prefix, std::string_view s)
{
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s)
{
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

std::string Copy(std::string_view s, long long index, long long count)
{
    // Raising the index does not shorten the count: Copy("abcdef", -2, 3) gives "abc".
    if (index < 1)
        index = 1;
    if (count <= 0 || index > static_cast<long long>(s.size()))
        return {};
    auto start = static_cast<std::size_t>(index - 1);
    auto avail = s.size() - start;
    // The count is compared with what is left instead of being added to the start, so LLONG_MAX
    // from CopyFrom cannot overflow.
    auto n = static_cast<unsigned long long>(count) < avail ? static_cast<std::size_t>(count) : avail;
    return std::string(s.substr(start, n));
}

std::string CopyFrom(std::string_view s, long long index) { return Copy(s, index, LLONG_MAX); }

std::size_t Pos(std::string_view needle, std::string_view s) { return PosEx(needle, s, 1); }

// The result counts from the start of s, not from the offset: "a" in "banana" from offset 3 gives
// 4. An offset past the end, and so any search in an empty text, gives 0.
std::size_t PosEx(std::string_view needle, std::string_view s, std::size_t offset)
{
    if (needle.empty() || offset < 1 || offset > s.size())
        return 0;
    auto p = s.find(needle, offset - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t PosText(std::string_view needle, std::string_view s)
{
    // A needle longer than s is refused here, and the loop bound below keeps s[i + k] inside the
    // text.
    if (needle.empty() || needle.size() > s.size())
        return 0;
    for (std::size_t i = 0; i + needle.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && UpCaseChar(s[i + k]) == UpCaseChar(needle[k]))
            ++k;
        if (k == needle.size())
            return i + 1;
    }
    return 0;
}

void Delete(std::string& s, long long index, long long count)
{
    if (index < 1 || count <= 0 || index > static_cast<long long>(s.size()))
        return;
    auto start = static_cast<std::size_t>(index - 1);
    auto avail = s.size() - start;
    auto n = static_cast<unsigned long long>(count) < avail ? static_cast<std::size_t>(count) : avail;
    s.erase(start, n);
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, bool all, bool ignoreCase)
{
    if (from.empty())
        return std::string(s);
    std::string r;
    r.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t p;
        if (ignoreCase) {
            auto q = PosText(from, s.substr(i));
            // PosText counts from 1 within the rest of the text, so i + q - 1 turns its result
            // into a 0-based position in s.
            p = q == 0 ? std::string_view::npos : i + q - 1;
        } else {
            p = s.find(from, i);
        }
        if (p == std::string_view::npos)
            break;
        r.append(s.substr(i, p - i));
        r.append(to);
        // The search goes on behind the match and never looks at inserted text, so a "to" that
        // contains "from" cannot loop. Replacing "aa" by "b" in "aaa" gives "ba".
        i = p + from.size();
        if (!all)
            break;
    }
    r.append(s.substr(i < s.size() ? i : s.size()));
    return r;
}

namespace {


// Reads an integer of the given width (32 or 64 bits). Decimal texts must fit
// the signed range; hexadecimal ones may fill all bits and then wrap to the
// negative values, as the class library allows "$FFFFFFFF" for -1.
bool ParseInt(std::string_view s, int bits, long long& out)
{
    // Leading blanks are skipped, as the class library's reading does.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or a hexadecimal prefix with no digit after it is no number, nor is an empty or blank
    // text.
    if (i >= s.size())
        return false;
    const unsigned long long maxPos = (1ULL << (bits - 1)) - 1;
    // The 64-bit case is taken apart because shifting a 64-bit value by 64 is undefined.
    const unsigned long long allBits = bits == 64 ? ULLONG_MAX : (1ULL << bits) - 1;
    // The cap applies to the size without its sign. At 32 bits "2147483648" fails, since at the
    // last digit 214748364 exceeds (2147483647 - 8) / 10 = 214748363; with a minus the cap is one
    // higher and the text is accepted.
    const unsigned long long cap = base == 16 ? allBits : (neg ? maxPos + 1 : maxPos);
    unsigned long long v = 0;
    for (; i < s.size(); ++i) {
        // One digit reader serves both bases; in decimal the test against base refuses "a" to "f".
        // Any other byte, even a trailing blank, fails the whole text.
        int d = HexDigitValue(s[i]);
        if (d < 0 || static_cast<unsigned>(d) >= base)
            return false;
        // Checked before multiplying: with 64-bit limits the product itself
        // could wrap and slip under the cap.
        if (v > (cap - static_cast<unsigned>(d)) / base)
            return false;
        v = v * base + static_cast<unsigned>(d);
    }
    // Two's complement arithmetic modulo 2^bits gives the wrapped hex values
    // and the most negative decimal value without signed overflow.
    unsigned long long u = neg ? 0ULL - v : v;
    if (bits == 32)
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
    else
        out = static_cast<long long>(u);
    return true;
}

} // namespace

// The caller's value is written only on success, so it keeps its old content after a failure.
bool TryStrToInt(std::string_view s, int& value)
{
    long long v;
    if (!ParseInt(s, 32, v))
        return false;
    value = static_cast<int>(v);
    return true;
}

int StrToInt(std::string_view s)
{
    int v;
    if (!TryStrToInt(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

int StrToIntDef(std::string_view s, int def)
{
    int v;
    return TryStrToInt(s, v) ? v : def;
}

long long StrToInt64Def(std::string_view s, long long def)
{
    long long v;
    if (!ParseInt(s, 64, v))
        return def;
    return v;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The padding character "=" also gives -1, so callers have to look for it themselves.
int Base64DigitValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string IntToStr(long long v) { return std::to_string(v); }

// The views point into the caller's bytes and are valid only as long as those are. Empty lines are
// kept, but a final line end adds none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> SplitLineViews(std::string_view text)
{
    auto nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // Steps over the LF of a CR LF pair, which would otherwise count as an empty line of
            // its own.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

// Copies each view, so the result may outlive the text it came from.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string_view> views = SplitLineViews(text);
    return std::vector<std::string>(views.begin(), views.end());
}

} // namespace plat
