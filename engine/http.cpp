#include "engine/http.h"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/FileOverwrite.h"
#include "platform/Files.h"

namespace {

constexpr std::size_t npos = std::string::npos;

inline char Low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// pat is lower case; true when text[at..] begins with it, letters folded.
bool MatchAt(std::string_view text, std::size_t at, std::string_view pat)
{
    if (at > text.size() || text.size() - at < pat.size())
        return false;
    for (std::size_t i = 0; i < pat.size(); ++i)
        if (Low(text[at + i]) != pat[i])
            return false;
    return true;
}

std::size_t FindFold(std::string_view text, std::string_view pat, std::size_t from)
{
    if (pat.empty() || text.size() < pat.size())
        return npos;
    for (std::size_t i = from; i + pat.size() <= text.size(); ++i)
        if (Low(text[i]) == pat[0] && MatchAt(text, i, pat))
            return i;
    return npos;
}

// Every occurrence replaced, left to right, without looking again at what was
// put in.
void ReplaceFold(std::string& line, std::string_view pat, std::string_view with)
{
    if (FindFold(line, pat, 0) == npos)
        return;
    std::string out;
    out.reserve(line.size());
    std::size_t i = 0;
    while (i < line.size()) {
        if (MatchAt(line, i, pat)) {
            out += with;
            i += pat.size();
        } else {
            out += line[i++];
        }
    }
    line.swap(out);
}

// The text being worked on is out + line[cur..]: out is the finished front,
// which holds no whole occurrence of the patterns searched; an occurrence can
// still run across the joint. Positions are counted in that joined text.
struct Joined {
    std::string out;
    const std::string& line;
    std::size_t cur = 0;

    std::size_t Find(std::string_view pat) const
    {
        // Occurrences across the joint come first; the longest overlap is the
        // earliest.
        std::size_t maxK = pat.size() - 1 < out.size() ? pat.size() - 1 : out.size();
        for (std::size_t k = maxK; k >= 1; --k) {
            if (MatchAt(out, out.size() - k, pat.substr(0, k)) && MatchAt(line, cur, pat.substr(k)))
                return out.size() - k;
        }
        std::size_t p = FindFold(line, pat, cur);
        return p == npos ? npos : out.size() + (p - cur);
    }

    // Removes joined[from, to).
    void Remove(std::size_t from, std::size_t to)
    {
        std::size_t joint = out.size();
        if (to <= joint) {
            out.erase(from, to - from);
            return;
        }
        if (from < joint)
            out.resize(from);
        else
            out.append(line, cur, from - joint);
        cur += to - joint;
    }

    std::string Result() const { return out + line.substr(cur < line.size() ? cur : line.size()); }
};

// Removes the blocks opened by open and closed by close that lie wholly in
// the line; an unclosed block is cut off and sets InBlock.
void RemoveBlocks(std::string& line, std::string_view open, std::string_view close, bool& InBlock)
{
    if (FindFold(line, open, 0) == npos)
        return;
    Joined j{{}, line, 0};
    for (;;) {
        std::size_t s = j.Find(open);
        if (s == npos)
            break;
        std::size_t e = j.Find(close);
        if (e == npos) {
            j.Remove(s, j.out.size() + (line.size() - j.cur));
            InBlock = true;
            break;
        }
        if (e < s)
            break;
        j.Remove(s, e + close.size());
    }
    line = j.Result();
}

// Removes tags: "<" through the first ">", a tag's end left over from an
// earlier line, and a tag that goes on in the next line.
void RemoveTags(std::string& line)
{
    if (line.find('<') == npos && line.find('>') == npos)
        return;
    std::string out;   // holds neither "<" nor ">"
    std::size_t cur = 0;
    std::size_t lt = line.find('<'), gt = line.find('>');
    while (lt != npos) {
        if (gt != npos && lt < gt) {
            out.append(line, cur, lt - cur);
            cur = gt + 1;
        } else if (gt != npos) {
            out.clear();
            cur = gt + 1;
        } else {
            out.append(line, cur, lt - cur);
            cur = line.size();
        }
        if (lt != npos && lt < cur)
            lt = line.find('<', cur);
        if (gt != npos && gt < cur)
            gt = line.find('>', cur);
    }
    if (gt != npos)
        line = line.substr(gt + 1);
    else
        line = out + line.substr(cur);
}

struct NamedReference {
    std::string_view name;
    char value;
    // Browsers also read these names without their ";"; "apos" came later
    // and has no such form.
    bool semicolonOptional;
};

constexpr NamedReference kNamedReferences[] = {
    {"nbsp", ' ', true}, {"amp", '&', true}, {"lt", '<', true},
    {"gt", '>', true},   {"quot", '"', true}, {"apos", '\'', false},
};

// What the web makes of the numbers 128 to 159, which name control
// characters: mail from Windows writers uses them for quotes and dashes.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string CodePointToGbk(char32_t c)
{
    if (c >= 0x80 && c <= 0x9F)
        c = kWindows1252High[c - 0x80];
    // GBK has no no-break space; as the name &nbsp; it is a blank already.
    if (c == 0xA0)
        c = ' ';
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return "?";
    if (c < 0x80)
        return std::string(1, static_cast<char>(c));
    std::string utf8;
    if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
    return plat::Gbk(utf8);
}

int DigitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && Low(c) >= 'a' && Low(c) <= 'f')
        return Low(c) - 'a' + 10;
    return -1;
}

// A numeric reference at line[at] ("&#"); its length, 0 when there is none.
std::size_t NumericReference(std::string_view line, std::size_t at, std::string& out)
{
    std::size_t i = at + 2;
    const bool hex = i < line.size() && Low(line[i]) == 'x';
    if (hex)
        ++i;
    const std::size_t digits = i;
    char32_t value = 0;
    bool tooBig = false;
    for (int d; i < line.size() && (d = DigitValue(line[i], hex)) >= 0; ++i) {
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
        if (value > 0x10FFFF) {
            tooBig = true;
            value = 0x110000;
        }
    }
    if (i == digits)
        return 0;
    if (i < line.size() && line[i] == ';')
        ++i;
    out += tooBig ? std::string("?") : CodePointToGbk(value);
    return i - at;
}

const char* const kWebPageExtensions[] = {".htm", ".html", ".shtml", ".pl",    ".cgi",  ".php3", ".php",
                                          ".xml", ".asp",  ".cfm",   ".phtml", ".shtm", ".phtm"};

bool IsWebPageExtension(const std::string& ext)
{
    for (const char* e : kWebPageExtensions)
        if (ext == e)
            return true;
    return false;
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

void StripHtmlLine(std::string& line, bool& InBlock)
{
    ReplaceFold(line, "<p>", "\r\n");
    ReplaceFold(line, "<br>", "\r\n");
    RemoveBlocks(line, "<style", "</style>", InBlock);
    RemoveBlocks(line, "<script", "</script>", InBlock);
    if (InBlock) {
        std::size_t e = FindFold(line, "</style>", 0);
        std::size_t len = 8;
        if (e == npos) {
            e = FindFold(line, "</script>", 0);
            len = 9;
        }
        if (e == npos) {
            line.clear();
        } else {
            line.erase(0, e + len);
            InBlock = false;
        }
    }
    if (!InBlock)
        RemoveTags(line);
    DecodeHtmlEntities(line);
}

void DecodeHtmlEntities(std::string& line)
{
    std::size_t amp = line.find('&');
    if (amp == npos)
        return;
    std::string out(line, 0, amp);
    out.reserve(line.size());
    for (std::size_t i = amp; i < line.size();) {
        if (line[i] != '&') {
            out += line[i++];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '#') {
            if (std::size_t n = NumericReference(line, i, out)) {
                i += n;
                continue;
            }
        }
        bool taken = false;
        for (const auto& r : kNamedReferences) {
            if (!MatchAt(line, i + 1, r.name))
                continue;
            std::size_t end = i + 1 + r.name.size();
            const bool semicolon = end < line.size() && line[end] == ';';
            if (!semicolon && !r.semicolonOptional)
                continue;
            out += r.value;
            i = end + (semicolon ? 1 : 0);
            taken = true;
            break;
        }
        if (!taken)
            out += line[i++];
    }
    line.swap(out);
}

bool HtmlFileToText(const std::string& path, bool WebPagesOnly)
{
    errno = 0;
    if (path.empty())
        return false;
    std::size_t slash = path.rfind('/');
    std::size_t nameStart = slash == npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    bool hasExt = dot != npos && dot >= nameStart;
    std::string ext = hasExt ? plat::LowerCase(path.substr(dot)) : std::string();
    if (WebPagesOnly && !IsWebPageExtension(ext))
        return false;
    std::string target = (hasExt ? path.substr(0, dot) : path) + ".txt";
    std::string source = plat::ResolveCaseInsensitive(path);
    // Writing the copy over its own source would destroy the body.
    if (SameFile(target, path) || SameFile(target, source))
        return false;

    std::string bytes;
    if (!plat::ReadWholeFile(source, bytes))
        return false;

    std::string text;
    text.reserve(bytes.size());
    bool InBlock = false;
    bool previousEmpty = true;
    std::size_t start = 0;
    auto emit = [&](std::string line) {
        StripHtmlLine(line, InBlock);
        bool empty = true;
        for (char c : line)
            if (!plat::IsBlankByte(c)) {
                empty = false;
                break;
            }
        if (empty)
            line.clear();
        if (!(empty && previousEmpty)) {
            text += line;
            text += "\r\n";
        }
        previousEmpty = empty;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            emit(bytes.substr(start, i - start));
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < bytes.size())
        emit(bytes.substr(start));

    // The copy lies in the program folder: a link in its place is replaced,
    // and a copy that could not be written whole is not left to be shown.
    if (!plat::OverwriteWholeFile(target, text))
        return false;
    if (WebPagesOnly)
        plat::DeleteFileAt(source);
    return true;
}

std::string GetWindowsDir()
{
    // The folder that holds the installed programs plays the Windows folder's
    // part here.
    const char* dir = "/usr/bin";
    return FolderExists(dir) ? std::string(dir) : std::string();
}

bool FolderExists(const std::string& path) { return plat::DirExists(path); }
