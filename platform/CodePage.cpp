#include "platform/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <string>
#include <unordered_map>

namespace plat {

namespace {

// One conversion descriptor: iconv_t keeps shift state, so it is never shared
// between threads; each thread opens its own on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input. onBad is called for an invalid or cut sequence
    // with the bytes left from there; it returns how many to skip (0 stops the
    // conversion) after appending its replacement to out.
    template <class OnBad>
    bool Run(std::string_view in, std::string& out, OnBad onBad)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        char buf[4096];
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        bool clean = true;
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            clean = false;
            std::size_t skip = onBad(out, std::string_view(src, left));
            if (skip == 0 || skip > left)
                break;
            src += skip;
            left -= skip;
        }
        // Stateful targets (ISO-2022-JP) end with their shift back.
        while (true) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = iconv(cd_, nullptr, nullptr, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<std::size_t>(-1) || errno != E2BIG)
                break;
        }
        return clean;
    }

private:
    iconv_t cd_;
};

// The length of the UTF-8 character at the start of s (1 for a byte that
// starts none), so an unconvertible character becomes one "?".
std::size_t Utf8SequenceLength(std::string_view s)
{
    auto b = static_cast<unsigned char>(s[0]);
    std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    if (b > 0xF4)
        n = 1;
    if (n > s.size())
        return s.size();
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return i;
    return n;
}

Converter& Utf8ToGbk()
{
    thread_local Converter c("GBK", "UTF-8");
    return c;
}

Converter& GbkToUtf8Conv()
{
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

// A charset name equal to an upper-case name, ASCII letters in any case.
bool SameUpperName(std::string_view charset, std::string_view upper)
{
    if (charset.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < charset.size(); ++i) {
        char c = charset[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i])
            return false;
    }
    return true;
}

thread_local std::size_t convertersOpened = 0;

// Converters from the charsets messages name to UTF-8, opened once per
// thread and name and kept for the thread's life. Opening a converter costs
// more than decoding a header word, and opening one again after closing it
// costs far more (iconv loads its module anew), so a text that names many
// charsets in turn must never see one closed. iconv has some 1200 names, so
// what is kept stays bounded; a name iconv does not know costs little to ask
// again and is not kept.
Converter* ConverterToUtf8(std::string_view charset)
{
    constexpr std::size_t kLongestName = 40;
    constexpr std::size_t kMostKept = 4096;   // more names than iconv has
    if (charset.empty() || charset.size() > kLongestName)
        return nullptr;
    // Most texts name one charset word after word.
    thread_local std::string lastKey;
    thread_local Converter* last = nullptr;
    if (last && SameUpperName(charset, lastKey))
        return last;
    std::string key;
    for (char c : charset) {
        // Only a plain name reaches iconv: "//" would ask it for options.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == ':' || c == '+';
        if (!plain)
            return nullptr;
        key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    thread_local std::unordered_map<std::string, std::unique_ptr<Converter>> kept;
    auto it = kept.find(key);
    if (it == kept.end()) {
        auto converter = std::make_unique<Converter>("UTF-8", key.c_str());
        ++convertersOpened;
        if (!converter->ok())
            return nullptr;
        if (kept.size() >= kMostKept) {
            kept.clear();
            last = nullptr;
        }
        it = kept.emplace(key, std::move(converter)).first;
    }
    lastKey = std::move(key);
    last = it->second.get();
    return last;
}

bool IsUtf8Name(std::string_view charset)
{
    return SameUpperName(charset, "UTF-8") || SameUpperName(charset, "UTF8");
}

} // namespace

std::string Gbk(std::string_view utf8)
{
    std::string out;
    auto& c = Utf8ToGbk();
    if (!c.ok())
        return std::string(utf8);
    // A character GBK cannot hold (or a broken literal) becomes "?" rather
    // than cutting the text short.
    c.Run(utf8, out, [](std::string& o, std::string_view rest) -> std::size_t {
        o.push_back('?');
        return Utf8SequenceLength(rest);
    });
    return out;
}

std::string GbkToUtf8(std::string_view gbk)
{
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    auto& c = GbkToUtf8Conv();
    if (!c.ok())
        return std::string(gbk);
    // Skipping one byte keeps an ASCII byte that followed a stray lead byte;
    // a lead byte cut off at the end gives one replacement and the end.
    c.Run(gbk, out, [](std::string& o, std::string_view rest) -> std::size_t {
        o.append(kReplacement);
        return rest.size() <= 1 ? 0 : 1;
    });
    return out;
}

bool ConvertCharset(std::string_view from, std::string_view to, std::string_view in, std::string& out)
{
    Converter c(std::string(to).c_str(), std::string(from).c_str());
    if (!c.ok())
        return false;
    std::string result;
    if (!c.Run(in, result, [](std::string&, std::string_view) -> std::size_t { return 0; }))
        return false;
    out = std::move(result);
    return true;
}

bool KnownCharset(std::string_view charset) { return IsUtf8Name(charset) || ConverterToUtf8(charset) != nullptr; }

bool CharsetToGbk(std::string_view charset, std::string_view in, std::string& out)
{
    if (IsUtf8Name(charset)) {
        out = Gbk(in);
        return true;
    }
    Converter* c = ConverterToUtf8(charset);
    if (!c)
        return false;
    std::string utf8;
    // A byte the charset does not allow is one "?"; the next byte may well
    // start a good character again.
    c->Run(in, utf8, [](std::string& o, std::string_view) -> std::size_t {
        o.push_back('?');
        return 1;
    });
    out = Gbk(utf8);
    return true;
}

bool TakenAsGbk(std::string_view charset)
{
    static const char* const kNames[] = {"GBK",      "GB2312", "X-GBK", "CP936", "MS936", "WINDOWS-936",
                                         "EUC-CN",   "X-EUC-CN", "GB_2312-80", "CSGB2312",
                                         "US-ASCII", "ASCII"};
    for (const char* name : kNames)
        if (SameUpperName(charset, name))
            return true;
    return false;
}

bool TextToGbk(std::string_view charset, std::string_view in, std::string& out)
{
    if (TakenAsGbk(charset)) {
        out.assign(in);
        return true;
    }
    return CharsetToGbk(charset, in, out);
}

std::size_t ConvertersOpenedOnThisThread() { return convertersOpened; }

const char* LocaleCharset() { return "gb2312"; }

} // namespace plat
