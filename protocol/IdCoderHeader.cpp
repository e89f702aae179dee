#include "protocol/IdCoderHeader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/ByteText.h"
#include "platform/Codecs.h"
#include "platform/CodePage.h"
#include "protocol/IdGlobal.h"

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char ESC = '\x1B';

// RFC 2047's Q: "_" is a blank; a broken escape stays as written.
std::string DecodeQ(std::string_view enc)
{
    std::string out;
    for (std::size_t i = 0; i < enc.size(); ++i) {
        char c = enc[i];
        if (c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < enc.size()) {
            int hi = plat::HexDigitValue(enc[i + 1]);
            int lo = plat::HexDigitValue(enc[i + 2]);
            if (hi >= 0 && lo >= 0)
                out += static_cast<char>(hi * 16 + lo);
            else
                out.append(enc.substr(i, 3));   // a broken escape stays as written
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Full-width JIS X 0208 codes of the half-width katakana 0xA1..0xDF.
const std::uint16_t kHalfWidthToJis[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529, 0x2563, 0x2565,
    0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D, 0x252F, 0x2531, 0x2533,
    0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C,
    0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564,
    0x2566, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,
};

// The voiced form of a half-width katakana, 0 when it has none.
std::uint16_t VoicedForm(unsigned char b)
{
    if (b == 0xB3)
        return 0x2574;   // U with the voiced mark
    // In these two ranges the JIS code of the voiced letter directly follows the plain one: 0xB6
    // is 0x252B and its voiced form 0x252C.
    if ((b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE))
        return static_cast<std::uint16_t>(kHalfWidthToJis[b - 0xA1] + 1);
    return 0;
}

// Length of the character at index i of a run that is to be encoded: a GBK
// pair counts as one unit so that no encoded word ends inside it.
std::size_t UnitLength(std::string_view s, std::size_t i) { return plat::GbkCharLength(s, i); }

std::string Base64Chunk(std::string_view bytes)
{
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        unsigned b1 = static_cast<unsigned char>(bytes[i + 1]);
        unsigned b2 = static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64Alphabet[b0 >> 2];
        out += kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kBase64Alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        out += kBase64Alphabet[b2 & 63];
    }
    // One or two bytes may remain. They are filled up with zero bits and "=" to four characters,
    // so the single byte "A" (65) becomes "QQ==".
    std::size_t left = bytes.size() - i;
    if (left == 1) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        out += kBase64Alphabet[b0 >> 2];
        out += kBase64Alphabet[(b0 & 3) << 4];
        out += "==";
    } else if (left == 2) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        unsigned b1 = static_cast<unsigned char>(bytes[i + 1]);
        out += kBase64Alphabet[b0 >> 2];
        out += kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kBase64Alphabet[(b1 & 15) << 2];
        out += '=';
    }
    return out;
}

const std::size_t kMaxWordLength = 75;

void WriteEncodedRun(std::string& out, std::string_view run, const TByteSet& qSet, char letter,
                     const std::string& start)
{
    const std::string end = "?=";
    // Ends one word and opens the next on a folded line. A mail reader drops the white space
    // between adjacent encoded words, so the break adds nothing to the decoded text.
    const std::string wordBreak = end + "\r\n\t" + start;
    out += start;
    if (letter == 'Q') {
        // Counts the whole word, frame included. With "=?ISO-8859-1?Q?" the frame takes 15 + 2 =
        // 17 characters, leaving 58, enough for 19 escapes of three.
        std::size_t len = start.size() + end.size();
        for (std::size_t i = 0; i < run.size();) {
            std::size_t n = UnitLength(run, i);
            std::string piece;
            for (std::size_t k = i; k < i + n; ++k) {
                unsigned char b = static_cast<unsigned char>(run[k]);
                // Must come before the set test, which could otherwise turn the space into "=20".
                // A real "_" is in QExtrasSet and gets escaped, so it is not read back as a space.
                if (b == ' ') {
                    piece += '_';
                } else if (!qSet.test(b)) {
                    piece += static_cast<char>(b);
                } else {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "=%02X", b);
                    piece += hex;
                }
            }
            // The piece of one unit is never split. The second condition keeps a piece too wide
            // for any word from leaving an empty word before it.
            if (len + piece.size() > kMaxWordLength && len > start.size() + end.size()) {
                out += wordBreak;
                len = start.size() + end.size();
            }
            out += piece;
            len += piece.size();
            i += n;
        }
    } else {
        // Bytes per word: whole groups of three that fit in 75 characters,
        // one byte fewer when the cut would split a double-byte character.
        std::size_t room = kMaxWordLength > start.size() + end.size() ? kMaxWordLength - start.size() - end.size() : 0;
        // Four characters carry three bytes. With "=?GB2312?B?" the frame is 11 + 2 = 13, the room
        // 62 and the capacity 62 / 4 * 3 = 45 bytes; a run of double-byte characters then takes 44
        // per word.
        std::size_t capacity = room / 4 * 3;
        // A long charset name can use up the room; words then exceed 75 characters, but the loop
        // still moves on.
        if (capacity < 3)
            capacity = 3;
        std::size_t i = 0;
        bool first = true;
        while (i < run.size()) {
            std::size_t j = i;
            while (j < run.size()) {
                std::size_t n = UnitLength(run, j);
                if (j + n - i > capacity)
                    break;
                j += n;
            }
            if (j == i)
                j = i + UnitLength(run, i);   // a unit wider than a word still goes whole
            if (!first)
                out += wordBreak;
            out += Base64Chunk(run.substr(i, j - i));
            first = false;
            i = j;
        }
    }
    out += end;
}

} // namespace

TByteSet MakeByteSet(std::string_view chars)
{
    // The cast matters where char is signed: a byte from 0x80 up would otherwise become a huge
    // index.
    TByteSet s;
    for (char c : chars)
        s.set(static_cast<unsigned char>(c));
    return s;
}

// Control characters, DEL and all bytes from 0x80 up. ESC is among them, so a word holding
// ISO-2022-JP escapes is encoded although its bytes are all 7-bit.
const TByteSet& EncodeAlwaysSet()
{
    static const TByteSet s = [] {
        TByteSet t;
        for (int b = 0x00; b <= 0x1F; ++b)
            t.set(b);
        for (int b = 0x7F; b <= 0xFF; ++b)
            t.set(b);
        return t;
    }();
    return s;
}

const TByteSet& MailboxSpecials()
{
    static const TByteSet s = MakeByteSet("\"(),.:;<>[\\]@");
    return s;
}

const TByteSet& QExtrasSet()
{
    static const TByteSet s = MakeByteSet("=?_");
    return s;
}

const TByteSet& WordDelimitersSet()
{
    static const TByteSet s = MakeByteSet(" \t\r\n");
    return s;
}

namespace {

bool SameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (up(a[i]) != up(b[i]))
            return false;
    return true;
}

bool StartsWithLetters(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && SameLetters(s.substr(0, prefix.size()), prefix);
}

// The first occurrence of a text from a position on. The positions asked
// for only grow, so a text full of "=?" and no "?=" is still read once, not
// once per "=?".
class ForwardFinder {
public:
    ForwardFinder(const std::string& s, const char* what) : s_(s), what_(what) {}
    std::size_t From(std::size_t from)
    {
        if (from < searchedFrom_ || (found_ != std::string::npos && from > found_)) {
            searchedFrom_ = from;
            found_ = s_.find(what_, from);
        }
        return found_;
    }

private:
    const std::string& s_;
    const char* what_;
    std::size_t searchedFrom_ = std::string::npos;
    std::size_t found_ = std::string::npos;
};

struct Finders {
    explicit Finders(const std::string& s) : close(s, "?="), question(s, "?") {}
    ForwardFinder close;
    ForwardFinder question;
};

bool Convertible(std::string_view charset) { return plat::TakenAsGbk(charset) || plat::KnownCharset(charset); }

// The encoded word that starts at s[at]; false when none starts there, it is
// out of scope, or its charset is unknown.
bool ReadEncodedWord(const std::string& s, std::size_t at, Finders& find, TWordScope scope, TOwnWordReader own,
                     TDecodedWord& w)
{
    std::size_t q1 = s.find('?', at + 2);
    if (q1 == std::string::npos || q1 == at + 2 || q1 + 2 >= s.size() || s[q1 + 2] != '?')
        return false;
    std::string_view name(s.data() + at + 2, q1 - at - 2);
    for (char c : name)
        if (plat::IsBlankByte(c) || c == '=')
            return false;
    if (scope == TWordScope::IsoAndWindows && !StartsWithLetters(name, "ISO") && !StartsWithLetters(name, "WINDOWS"))
        return false;
    const char enc = s[q1 + 1];
    const bool b = enc == 'B' || enc == 'b';
    if (!b && enc != 'Q' && enc != 'q')
        return false;
    TWordParts parts;
    parts.charset = name;
    parts.base64 = b;
    parts.textStart = q1 + 3;
    parts.close = find.close.From(parts.textStart);
    if (own && own(s, parts, w))
        return true;
    // Encoded text holds no "?": a word without its own "?=" does not end
    // at a later word's.
    if (parts.close == std::string::npos || find.question.From(parts.textStart) != parts.close)
        return false;
    std::string_view charset = name.substr(0, name.find('*'));
    if (!Convertible(charset))
        return false;
    w.end = parts.close + 2;
    w.charset = std::string(charset);
    std::string_view t(s.data() + parts.textStart, parts.close - parts.textStart);
    w.bytes = b ? plat::Base64Decode(t) : DecodeQ(t);
    return true;
}

bool OnlyLinearWhiteSpace(std::string_view s)
{
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

void BlankLineBreaks(std::string& s, std::size_t from = 0)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i] == '\0' || s[i] == '\r' || s[i] == '\n')
            s[i] = ' ';
}

// Bytes of a charset as GBK text, the charset's bytes as they stand when
// iconv does not know it.
void AppendAsGbk(std::string& out, std::string_view charset, std::string_view bytes)
{
    const std::size_t from = out.size();
    std::string gbk;
    if (plat::TextToGbk(charset, bytes, gbk))
        out += gbk;
    else
        out += bytes;
    BlankLineBreaks(out, from);
}

std::string PercentDecoded(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        int hi, lo;
        if (s[i] == '%' && i + 2 < s.size() && (hi = plat::HexDigitValue(s[i + 1])) >= 0 &&
            (lo = plat::HexDigitValue(s[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

std::string DecodeWordsToGbk(std::string s, TWordScope scope, TOwnWordReader own)
{
    std::size_t at = s.find("=?");
    if (at == std::string::npos)
        return s;

    std::string out;
    out.reserve(s.size());
    std::string runCharset;
    std::string runBytes;
    auto flush = [&] {
        if (runBytes.empty())
            return;
        AppendAsGbk(out, runCharset, runBytes);
        runBytes.clear();
    };

    std::size_t done = 0;   // s[0, done) is in out or in the run
    bool afterWord = false;
    Finders find(s);
    for (; at != std::string::npos; at = s.find("=?", at + 1)) {
        TDecodedWord w;
        if (!ReadEncodedWord(s, at, find, scope, own, w))
            continue;
        std::string_view gap(s.data() + done, at - done);
        if (!(afterWord && OnlyLinearWhiteSpace(gap))) {
            flush();
            out += gap;
        }
        if (!SameLetters(w.charset, runCharset))
            flush();
        runCharset = std::move(w.charset);
        runBytes += w.bytes;
        done = w.end;
        afterWord = true;
        if (done >= s.size())
            break;
        at = done - 1;
    }
    flush();
    if (done < s.size())
        out.append(s, done, std::string::npos);
    return out;
}

std::string DecodeEncodedWords(const std::string& value)
{
    std::string v = DecodeWordsToGbk(value, TWordScope::IsoAndWindows);
    // A line break or NUL inside a header value would start a header line or
    // cut the value short wherever the value is written again.
    BlankLineBreaks(v);
    return v;
}

bool ExtendedParameter(const std::string& value, std::string_view name, std::string& text)
{
    // Sections by number; a section written "name*N*=" (or the single
    // "name*=") is percent-encoded, and the first one names the charset.
    struct Section {
        bool present = false;
        bool encoded = false;
        std::string value;
    };
    std::vector<Section> sections;
    bool single = false;
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t semi = i;
        bool quoted = false;
        while (semi < value.size() && (quoted || value[semi] != ';')) {
            if (value[semi] == '"')
                quoted = !quoted;
            else if (value[semi] == '\\' && quoted)
                ++semi;
            ++semi;
        }
        std::string_view param(value.data() + i, std::min(semi, value.size()) - i);
        i = semi + 1;
        const std::size_t eq = param.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string key = plat::Trim(std::string(param.substr(0, eq)));
        std::string v = plat::Trim(std::string(param.substr(eq + 1)));
        if (!StartsWithLetters(key, name) || key.size() <= name.size() || key[name.size()] != '*')
            continue;
        std::string_view rest = std::string_view(key).substr(name.size() + 1);
        Section sec;
        sec.present = true;
        if (rest.empty()) {
            single = true;
            sec.encoded = true;
            rest = "0";
        } else if (rest.back() == '*') {
            sec.encoded = true;
            rest.remove_suffix(1);
        }
        if (rest.empty() || rest.size() > 3 || rest.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const std::size_t n = static_cast<std::size_t>(std::stoi(std::string(rest)));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            std::string unq;
            for (std::size_t k = 1; k + 1 < v.size(); ++k) {
                if (v[k] == '\\' && k + 2 < v.size())
                    ++k;
                unq += v[k];
            }
            v = unq;
        }
        sec.value = std::move(v);
        if (sections.size() <= n)
            sections.resize(n + 1);
        if (!sections[n].present)
            sections[n] = std::move(sec);
        if (single)
            break;
    }
    if (sections.empty() || !sections[0].present)
        return false;
    std::string charset;
    std::string bytes;
    for (std::size_t n = 0; n < sections.size() && sections[n].present; ++n) {
        std::string_view v = sections[n].value;
        if (sections[n].encoded) {
            if (n == 0) {
                const std::size_t q1 = v.find('\'');
                const std::size_t q2 = q1 == std::string_view::npos ? q1 : v.find('\'', q1 + 1);
                if (q2 != std::string_view::npos) {
                    charset = std::string(v.substr(0, q1));
                    v.remove_prefix(q2 + 1);
                }
            }
            bytes += PercentDecoded(v);
        } else {
            bytes += v;
        }
    }
    text.clear();
    AppendAsGbk(text, charset, bytes);
    return true;
}

// Leaves folds (CR LF followed by a space or tab) alone and turns every other CR, LF and NUL into
// a space. The length never changes: "a\r\nb" becomes "a", two spaces, "b". A CR LF at the very
// end is no fold, as nothing follows it.
std::string KeepInField(std::string value)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        char& c = value[i];
        const bool fold =
            c == '\r' && i + 2 < value.size() && value[i + 1] == '\n' && (value[i + 2] == ' ' || value[i + 2] == '\t');
        if (fold) {
            i += 2;
        } else if (c == '\r' || c == '\n' || c == '\0') {
            c = ' ';
        }
    }
    return value;
}

std::string JisToShiftJis(std::string_view text)
{
    std::string out;
    bool dbcs = false;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == ESC) {
            if (i + 2 < text.size()) {
                if (text[i + 1] == '$' && text[i + 2] == 'B')
                    dbcs = true;
                else if (text[i + 1] == '(' && text[i + 2] == 'B')
                    dbcs = false;
                // Other three-byte escapes are skipped too, without changing the mode. An ESC with
                // fewer than two bytes after it is dropped alone.
                i += 3;
            } else {
                i += 1;
            }
            continue;
        }
        if (!dbcs) {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            break;   // half a pair at the end
        unsigned j1 = static_cast<unsigned char>(text[i]);
        unsigned j2 = static_cast<unsigned char>(text[i + 1]);
        // Two JIS rows share one lead byte, the odd row in the lower half of the second byte's
        // range. For 0x24 0x22 the lead is 35 / 2 + 113 = 0x82 and the second byte 34 + 126 =
        // 0xA0. The larger offset from row 95 on skips the half-width katakana range, and 32 in
        // place of 31 skips 0x7F.
        unsigned s1 = (j1 - 1) / 2 + (j1 < 95 ? 113 : 177);
        unsigned s2;
        if (j1 % 2 == 1)
            s2 = j2 + (j2 < 96 ? 31 : 32);
        else
            s2 = j2 + 126;
        out += static_cast<char>(s1 & 0xFF);
        out += static_cast<char>(s2 & 0xFF);
        i += 2;
    }
    return out;
}

std::string ShiftJisToJis(std::string_view text)
{
    std::string out;
    bool dbcs = false;
    // Writes the escape only on a change of mode, so consecutive double-byte characters share one.
    auto enter = [&] {
        if (!dbcs) {
            out += ESC;
            out += "$B";
            dbcs = true;
        }
    };
    auto put = [&](std::uint16_t code) {
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    };
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (dbcs) {
                out += ESC;
                out += "(B";
                dbcs = false;
            }
            out += static_cast<char>(b);
            // The three single bytes dropped in the next branch have no JIS code here and leave
            // the mode as it is.
            ++i;
        } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            enter();
            std::uint16_t code = kHalfWidthToJis[b - 0xA1];
            std::uint16_t voiced = VoicedForm(b);
            unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            // Half-width text writes the voiced mark as a byte of its own, while JIS has one code
            // for both: 0xB6 0xDE becomes 0x252C and uses up two bytes.
            if (next == 0xDE && voiced != 0) {
                put(voiced);
                i += 2;
            } else if (next == 0xDF && voiced >= 0x2550 && voiced <= 0x255C) {
                // Only 0xCA to 0xCE have voiced codes in this range, and their half-voiced form
                // comes next: 0xCA 0xDF gives 0x2550 + 1 = 0x2551.
                put(static_cast<std::uint16_t>(voiced + 1));
                i += 2;
            } else {
                put(code);
                i += 1;
            }
        } else if (b >= 0xF0) {
            i += 2;   // user-defined area: no JIS code
        } else {
            // 0x81..0x9F and 0xE0..0xEF: a double-byte character.
            if (i + 1 >= text.size()) {
                // A lead byte with nothing after it is dropped.
                ++i;
                continue;
            }
            unsigned s1 = b;
            unsigned s2 = static_cast<unsigned char>(text[i + 1]);
            // Moves on before the check, so a pair with an invalid second byte is dropped whole.
            i += 2;
            if (!((s2 >= 0x40 && s2 <= 0x7E) || (s2 >= 0x80 && s2 <= 0xFC)))
                continue;
            // The reverse of JisToShiftJis: for 0x82 0xA0, j1 is 2 * 1 + 0x21 = 0x23, raised to
            // 0x24 because the second byte is at least 0x9F, and j2 is 0xA0 - 0x7E = 0x22.
            unsigned j1 = s1 <= 0x9F ? 2 * (s1 - 0x81) + 0x21 : 2 * (s1 - 0xE0) + 0x5F;
            unsigned j2;
            if (s2 >= 0x9F) {
                j1 += 1;
                j2 = s2 - 0x7E;
            } else if (s2 >= 0x80) {
                j2 = s2 - 0x20;
            } else {
                j2 = s2 - 0x1F;
            }
            enter();
            put(static_cast<std::uint16_t>((j1 << 8) | j2));
        }
    }
    // Text must end in ASCII mode, or whatever follows it would be read as double-byte characters.
    if (dbcs) {
        out += ESC;
        out += "(B";
    }
    return out;
}

// Pairs a charset with its encoding letter and transfer mode. Only ISO-2022-JP asks
// EncodeWordsIfNeeded to convert from Shift-JIS; a code outside 0 to 3 gets ISO-8859-1 with Q.
THeaderCharset HeaderCharsetForCode(int code)
{
    switch (code) {
    case 0:
        return {"GB2312", 'B', TTransfer::bit8};
    case 1:
        return {"Big5", 'B', TTransfer::bit8};
    case 2:
        return {"ISO-2022-JP", 'B', TTransfer::iso2022jp};
    case 3:
        return {"EUC-KR", 'B', TTransfer::bit8};
    default:
        return {"ISO-8859-1", 'Q', TTransfer::bit8};
    }
}

THeaderCharset DefaultHeaderCharset() { return HeaderCharsetForCode(LocaleCharsetCode()); }

// Words without a byte to encode are copied unchanged, with their white space. In "Re: été là ok"
// the run is "été là": its inner space is encoded too, because a reader would drop a space between
// two encoded words.
std::string EncodeWordsIfNeeded(std::string_view text, const TByteSet& extraSet, char headerEncoding,
                                const std::string& charSet, TTransfer transfer)
{
    std::string s = transfer == TTransfer::iso2022jp ? ShiftJisToJis(text) : std::string(text);
    const TByteSet needSet = EncodeAlwaysSet() | extraSet;
    const TByteSet qSet = needSet | QExtrasSet();
    const TByteSet& delims = WordDelimitersSet();
    // WriteEncodedRun compares with a capital "Q", so a small letter must be raised first.
    const char letter = headerEncoding == 'q' ? 'Q' : (headerEncoding == 'b' ? 'B' : headerEncoding);
    const std::string start = "=?" + charSet + "?" + std::string(1, letter) + "?";

    std::string out;
    std::size_t runStart = std::string::npos;   // first byte of the open run
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t pieceStart = i;
        while (i < s.size() && delims.test(static_cast<unsigned char>(s[i])))
            ++i;
        std::size_t wordStart = i;
        bool needs = false;
        while (i < s.size() && !delims.test(static_cast<unsigned char>(s[i]))) {
            if (needSet.test(static_cast<unsigned char>(s[i])))
                needs = true;
            ++i;
        }
        if (needs) {
            if (runStart == std::string::npos) {
                // White space before a run stays outside it, unencoded.
                out.append(s, pieceStart, wordStart - pieceStart);
                runStart = wordStart;
            }
            continue;   // the run grows up to the end of this word
        }
        if (runStart != std::string::npos) {
            // The run stops before the white space that leads to this plain word; that space is
            // copied below along with the word.
            WriteEncodedRun(out, std::string_view(s).substr(runStart, pieceStart - runStart), qSet, letter, start);
            runStart = std::string::npos;
        }
        out.append(s, pieceStart, i - pieceStart);
    }
    // The text ended on a word that needed encoding, so the open run reaches to the end.
    if (runStart != std::string::npos)
        WriteEncodedRun(out, std::string_view(s).substr(runStart), qSet, letter, start);
    return out;
}
