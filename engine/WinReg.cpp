#include "engine/WinReg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Version.h"
#include "protocol/IdCoderHeader.h"

namespace {

// The terminator ends the scan before it is compared, so a NUL byte in a key matches no set.
bool IsOneOf(char c, const char* set)
{
    for (const char* p = set; *p; ++p)
        if (*p == c)
            return true;
    return false;
}

// FNV-1a: stable across runs and builds, which a stem must be, since the
// files named by it outlive the process.
std::uint64_t StableHash(const std::string& s)
{
    // Long stems depend on both constants: change either and files already named by the old hash
    // are no longer found under their key.
    std::uint64_t h = 1469598103934665603ULL;
    // The bytes are taken as unsigned because GBK text has bytes from 0x80 up; a signed char would
    // be sign-extended and change the upper bits of the hash.
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

} // namespace

std::string FitFileStem(std::string stem, const std::string& whole)
{
    if (stem.size() <= kMaxFileStem)
        return stem;
    // Keys and names can be some hundred bytes; cut them, but keep long ones
    // that share their first bytes apart by a hash of the whole text.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(StableHash(whole)));
    stem.resize(kMaxFileStem - 17);
    stem += '_';
    stem += hash;
    return stem;
}

std::string MakeFileStem(const std::string& key)
{
    // The key as a record keeps it (up to a NUL, at most 500 bytes), so that
    // a row read back from its file finds the files its check wrote.
    std::string kept = key.substr(0, std::min(key.find('\0'), std::size_t{500}));
    std::string trimmed = plat::Trim(kept);
    std::string stem = trimmed;
    for (char& c : stem)
        if (IsOneOf(c, ".-\\/:*?\"<>|%[]"))
            c = '_';
    // tmp/deleted is the backup folder: a message's body copy must not take
    // its name.
    if (stem == "deleted")
        stem += '_';
    return FitFileStem(std::move(stem), trimmed);
}

// Unlike MakeFileStem this shortens the text and leaves ".", "[" and "]" in place: "a_b-c.d" gives
// "abc.d".
std::string StripNameChars(const std::string& text)
{
    std::string trimmed = plat::Trim(text);
    std::string out;
    out.reserve(trimmed.size());
    for (char c : trimmed)
        if (c != '_' && !IsOneOf(c, "=-\\/:*?\"<>|%"))
            out += c;
    return out;
}

std::string PadLeft(const std::string& text, int width)
{
    std::string t = plat::Trim(text);
    // The sign is tested before the cast, since a negative width would turn into a huge unsigned
    // one and ask for that many blanks. "5" at width 3 gives two blanks and "5".
    if (width > 0 && t.size() < static_cast<std::size_t>(width))
        t.insert(0, static_cast<std::size_t>(width) - t.size(), ' ');
    return t;
}

std::string RepeatText(const std::string& text, int count)
{
    std::string out;
    // This must come before the reserve, where a negative count would become an enormous size.
    if (count <= 0)
        return out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

std::string ZeroPad(int number, int width)
{
    std::string t = std::to_string(number);
    if (width > 0 && t.size() < static_cast<std::size_t>(width))
        t.insert(0, static_cast<std::size_t>(width) - t.size(), '0');
    return t;
}

std::string ChineseDateText(plat::TDateTime date)
{
    int y = 0, m = 0, d = 0;
    // NaN and infinity skip the decoding and leave all three parts 0, so the text then shows year
    // 0000, month 00, day 00.
    if (std::isfinite(date)) {
        try {
            plat::DecodeDate(date, y, m, d);
        } catch (...) {
            // DecodeDate fills its arguments by reference and may have set some of them before it
            // threw; the reset keeps a half-decoded date out of the text.
            y = m = d = 0;
        }
    }
    static const std::string year = plat::Gbk("年"), month = plat::Gbk("月"), day = plat::Gbk("日");
    return ZeroPad(y, 4) + year + ZeroPad(m, 2) + month + ZeroPad(d, 2) + day;
}

std::string NormalizeNumberText(const std::string& text)
{
    std::string t = text;
    // Blanks are replaced before the trim, so they count as digits: " 5" gives "05" and "1 0"
    // gives "100". Leading zeros stay as long as any other character is present.
    for (char& c : t)
        if (c == ' ')
            c = '0';
    t = plat::Trim(t);
    // An empty text also finds nothing but "0" here, so it ends up as "0" too.
    if (t.find_first_not_of('0') == std::string::npos)
        return "0";
    return t;
}

// The views point into the caller's bytes, which must outlive them. An empty text gives no line,
// while two line ends in a row give an empty line between them.
std::vector<std::string_view> SplitByteLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair so that it does not end a second, empty line. In
        // "a\r\nb" the CR at 1 pushes "a", i moves to 2 and the next line starts at 3.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

int HexToInt(const std::string& text)
{
    std::string t = plat::UpperCase(plat::Trim(text));
    // The digit lives outside the loop because a non-digit reuses the last one: "4G" is read as 4,
    // 4 and gives 4 * 16 + 4 = 68.
    std::uint32_t value = 0, digit = 0;
    for (char c : t) {
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        // Horner's rule gives the same sum of digit * 16^k modulo 2^32.
        value = value * 16u + digit;
    }
    return static_cast<int>(value);
}

// ParseAccountEntry reads account passwords without the protection marker through this, so a
// change here would make those old entries read back wrong. "A", byte 65, becomes byte 190.
std::string ScramblePassword(const std::string& text)
{
    std::string t = plat::Trim(text);
    for (char& c : t)
        c = static_cast<char>(255 - static_cast<unsigned char>(c));
    return t;
}

// ---- Header-word decoder ----

int Base64Value(char c)
{
    const int v = plat::Base64DigitValue(c);
    return v < 0 ? 0 : v;
}

std::string DecodeBase64(const std::string& t)
{
    std::string out;
    const std::size_t n = t.size();
    // Works on groups of four characters, each carrying 6 bits, and fills a short last group with
    // "=". "QUI" and "QUI=" therefore both give "AB".
    for (std::size_t i = 0; i < n; i += 4) {
        char c[4];
        for (std::size_t k = 0; k < 4; ++k)
            c[k] = i + k < n ? t[i + k] : '=';
        unsigned x1 = static_cast<unsigned>(Base64Value(c[0])), x2 = static_cast<unsigned>(Base64Value(c[1]));
        unsigned x3 = static_cast<unsigned>(Base64Value(c[2])), x4 = static_cast<unsigned>(Base64Value(c[3]));
        // The digits of "QUI=" are 16, 20 and 8: b1 = 16 * 4 + 20 / 16 = 65, and b2 = (20 * 16 + 8
        // / 4) % 256 = 66. The remainder drops bits that already went into the byte before.
        char b1 = static_cast<char>((x1 * 4 + x2 / 16) % 256);
        char b2 = static_cast<char>((x2 * 16 + x3 / 4) % 256);
        char b3 = static_cast<char>((x3 * 64 + x4) % 256);
        if (c[2] == '=' && c[3] == '=') {
            out += b1;
            break;
        }
        if (c[3] == '=') {
            out += b1;
            out += b2;
            break;
        }
        out += b1;
        out += b2;
        out += b3;
    }
    return out;
}

namespace {

std::string WithoutBlanks(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

// "=" and two hexadecimal digits as HexToInt reads them (fewer when the text
// ends sooner); "_" is a blank, as in every Q word; any other byte as it
// stands.
std::string DecodeOwnQ(const std::string& word)
{
    std::string out;
    out.reserve(word.size());
    for (std::size_t i = 0; i < word.size();) {
        if (word[i] == '=') {
            out += static_cast<char>(HexToInt(word.substr(i + 1, 2)) & 0xFF);
            i += 3;
        } else {
            out += word[i] == '_' ? ' ' : word[i];
            ++i;
        }
    }
    return out;
}

// The forms the program has always read its own way: GB2312 words and
// Latin-1 Q words. The blanks of their Q text are dropped, and a word
// without its "?=" still counts (the rest of the text is its B text, or an
// empty Q text).
bool ReadOwnForm(const std::string& s, const TWordParts& p, TDecodedWord& w)
{
    if (!plat::SameText(p.charset, "GB2312") && (p.base64 || !plat::SameText(p.charset, "ISO-8859-1")))
        return false;
    const bool closed = p.close != std::string::npos;
    w.end = closed ? p.close + 2 : s.size();
    const std::string t = s.substr(p.textStart, (closed ? p.close : s.size()) - p.textStart);
    if (p.base64)
        w.bytes = DecodeBase64(t);
    else
        w.bytes = closed ? DecodeOwnQ(WithoutBlanks(t)) : std::string();
    w.charset = std::string(p.charset);
    return true;
}

} // namespace

std::string DecodeHeaderWord(const std::string& text)
{
    return DecodeWordsToGbk(plat::Trim(text), TWordScope::Every, ReadOwnForm);
}

// ---- Registry ----

bool OpenRegKey(plat::RegRoot root, const std::string& subKey, RegKey& key, bool create)
{
    // Cleared first, so a failed open leaves the key closed even if it was open on another path
    // before. With create, existence is not asked for and the call succeeds.
    key = RegKey{};
    try {
        if (!create && !plat::Registry::Instance().KeyExists(root, subKey))
            return false;
    } catch (...) {
        return false;
    }
    key.root = root;
    key.path = subKey;
    key.open = true;
    return true;
}

void CloseRegKey(RegKey& key) { key = RegKey{}; }

std::string ReadRegString(const RegKey& key, const std::string& valueName, const std::string& def)
{
    if (!key.open)
        return def;
    std::string value;
    try {
        if (!plat::Registry::Instance().GetValue(key.root, key.path, valueName, value))
            return def;
    } catch (...) {
        return def;
    }
    // A string value's data carries its closing NUL; with it, the data must
    // fit the 256-byte buffer.
    if (value.size() + 1 > 256)
        return def;
    // The size test above counts the whole data, so a 300-byte value with an early NUL gives def
    // and not its short first part.
    std::size_t nul = value.find('\0');
    if (nul != std::string::npos)
        value.resize(nul);
    return value;
}

// ---- Files ----

bool DirExists(const std::string& path) { return plat::DirExists(path); }

void GetFixedFileInfo(const std::string& path, TFixedFileInfo& info)
{
    plat::FileVersion v;
    try {
        if (!plat::ReadFileVersion(path, v))
            return;
    } catch (...) {
        return;
    }
    // Built aside and copied at the end; info is not touched on either early return.
    TFixedFileInfo r;
    r.dwSignature = 0xFEEF04BDu;
    r.dwStrucVersion = 0x00010000u;
    r.dwFileVersionMS = ((v.major & 0xFFFFu) << 16) | (v.minor & 0xFFFFu);
    r.dwFileVersionLS = ((v.release & 0xFFFFu) << 16) | (v.build & 0xFFFFu);
    // The product version repeats the file version, and the fields after it are constants that do
    // not depend on the file.
    r.dwProductVersionMS = r.dwFileVersionMS;
    r.dwProductVersionLS = r.dwFileVersionLS;
    r.dwFileFlagsMask = 0x3Fu;
    r.dwFileFlags = 0;
    r.dwFileOS = 0x00040004u; // 32-bit Windows NT
    r.dwFileType = 1;         // application
    r.dwFileSubtype = 0;
    info = r;
}

std::string GetFileVersionText(const std::string& path)
{
    TFixedFileInfo info;
    GetFixedFileInfo(path, info);
    return std::to_string(info.dwFileVersionMS >> 16) + "." + std::to_string(info.dwFileVersionMS & 0xFFFFu) + "." +
           std::to_string(info.dwFileVersionLS >> 16) + "." + std::to_string(info.dwFileVersionLS & 0xFFFFu);
}

// ---- Save-file dialog ----

namespace {

std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}

// Built on first use, so a hook can be installed even during static initialisation. Take HookMutex
// around every access.
SaveFileDialogHook& Hook()
{
    static SaveFileDialogHook hook;
    return hook;
}

} // namespace

void SetSaveFileDialogHook(SaveFileDialogHook hook)
{
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

std::string AskSaveFileName(const std::string& initialDir, const std::string& filter, const std::string& defaultName)
{
    // The hook is copied under the lock and called outside it. An open dialog thus does not block
    // SetSaveFileDialogHook, and a hook that installs another does not deadlock on the
    // non-recursive mutex.
    SaveFileDialogHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = Hook();
    }
    if (!hook)
        return "";
    try {
        // The dialog's name buffer holds 260 bytes and its closing NUL.
        return hook(initialDir, filter, defaultName.substr(0, 260));
    } catch (...) {
        return "";
    }
}
