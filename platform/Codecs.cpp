/*
 * Encodes and decodes base64, quoted-printable and the two uuencode-style alphabets. The line
 * decoders append to the caller's string, so a body can be gathered line by line, while the
 * encoders return a new string. No decoding state passes from one call to the next: a base64 line
 * must hold whole groups of four, and Base64Decode is the way in for text with line breaks or
 * missing padding. Encoders index the alphabet strings directly, and decoders look bytes up in
 * reverse tables that are built once.
 */
#include "platform/Codecs.h"

#include <array>

#include "platform/ByteText.h"

namespace plat {

namespace {

// The place of a character in its string is its six-bit value, so each string needs exactly 64
// characters in this order. Changing one changes what is written and, for kB64 and kXxe, what is
// read.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kUue[] = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
const char kXxe[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

using Table = std::array<signed char, 256>;

// Bytes outside the alphabet stay at -1, which the decoders test for; signed char holds both that
// and the highest value, 63.
Table MakeTable(const char* alphabet)
{
    Table t;
    t.fill(-1);
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}

const Table& B64Table()
{
    static const Table t = MakeTable(kB64);
    return t;
}

// The Uue table has no -1 entries, so every byte counts as a digit there, whereas Xxe marks
// foreign bytes. Both are built on first use and then shared.
const Table& UuTable(UuAlphabet a)
{
    static const Table uue = [] {
        // Any byte maps by its low six bits above the blank, so that both the
        // blank and the grave accent read as 0.
        Table t;
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<signed char>((i - 0x20) & 0x3F);
        return t;
    }();
    static const Table xxe = MakeTable(kXxe);
    return a == UuAlphabet::Uue ? uue : xxe;
}

} // namespace

void Base64DecodeLine(std::string_view line, std::string& out)
{
    // Thrown before out is touched, so earlier output survives a refused line.
    if (line.size() % 4 != 0)
        throw CodecError("Uneven size in DecodeToStream.");
    const Table& t = B64Table();
    // Written in place, then cut to what was decoded.
    const std::size_t start = out.size();
    // Three bytes for each group is the most that can come out. The pointer taken next stays valid
    // because out is not resized again until the end.
    out.resize(start + line.size() / 4 * 3);
    char* o = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(line.data());
    for (std::size_t i = 0; i < line.size(); i += 4) {
        // A group of four alphabet characters, as nearly all are.
        const int a = t[in[i]], b = t[in[i + 1]], c = t[in[i + 2]], d = t[in[i + 3]];
        // A single -1 among the four makes the OR negative, so one test finds padding and foreign
        // bytes alike and sends the group to the slower path.
        if ((a | b | c | d) >= 0) {
            const unsigned v = static_cast<unsigned>(a) << 18 | static_cast<unsigned>(b) << 12 |
                               static_cast<unsigned>(c) << 6 | static_cast<unsigned>(d);
            o[0] = static_cast<char>(v >> 16);
            o[1] = static_cast<char>(v >> 8);
            o[2] = static_cast<char>(v);
            o += 3;
            continue;
        }
        unsigned v = 0;
        int count = 0;
        // Digits before the first "=" are counted, and a foreign byte counts as a zero digit.
        // "QQ==" has two digits of value 16, making v 0x410000 and giving the single byte 0x41,
        // "A".
        for (int k = 0; k < 4; ++k) {
            char c = line[i + k];
            if (c == '=')
                break;
            int d = t[static_cast<unsigned char>(c)];
            v |= static_cast<unsigned>(d < 0 ? 0 : d) << (18 - 6 * k);
            ++count;
        }
        if (count >= 2)
            *o++ = static_cast<char>((v >> 16) & 0xFF);
        if (count >= 3)
            *o++ = static_cast<char>((v >> 8) & 0xFF);
        if (count == 4)
            *o++ = static_cast<char>(v & 0xFF);
        // Padding ends the data: groups after it are ignored.
        if (count < 4)
            break;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

std::string Base64Decode(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (B64Table()[static_cast<unsigned char>(c)] >= 0 || c == '=')
            clean.push_back(c);
    // Filling up to a multiple of four means the size check in Base64DecodeLine cannot throw. A
    // lone leftover character becomes a group with one digit, which yields no byte.
    while (clean.size() % 4 != 0)
        clean.push_back('=');
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    Base64DecodeLine(clean, out);
    return out;
}

std::string Base64Encode(std::string_view bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.push_back(kB64[(v >> 6) & 63]);
        out.push_back(kB64[v & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        // One leftover byte gives two characters and "==", two give three and "=". The missing
        // bytes count as zero bits, so "A" becomes "QQ==".
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kB64[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

void QuotedPrintableDecodeLine(std::string_view line, std::string& out)
{
    // Split off the line end, then the blanks before it, which RFC 2045
    // tells a decoder to drop (they were added in transport).
    std::size_t end = line.size();
    std::string_view lineEnd;
    if (end >= 2 && line[end - 2] == '\r' && line[end - 1] == '\n') {
        lineEnd = line.substr(end - 2);
        end -= 2;
    } else if (end >= 1 && (line[end - 1] == '\n' || line[end - 1] == '\r')) {
        lineEnd = line.substr(end - 1);
        end -= 1;
    }
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    bool soft = false;
    // Never longer than the line: written in place, then cut.
    const std::size_t start = out.size();
    out.resize(start + end + lineEnd.size());
    char* o = out.data() + start;
    for (std::size_t i = 0; i < end; ++i) {
        char c = line[i];
        if (c != '=') {
            *o++ = c;
            continue;
        }
        // A "=" left at the end once blanks are trimmed is a soft break: it is dropped together
        // with the line end, so "abc= \r\n" gives "abc" and the next line joins on.
        if (i + 1 == end) {
            soft = true;
            break;
        }
        // Both digits must lie before the trimmed end. A "=" without two hexadecimal digits is
        // kept as it stands, and the bytes after it are read as ordinary text.
        if (i + 2 < end) {
            int hi = plat::HexDigitValue(line[i + 1]);
            int lo = plat::HexDigitValue(line[i + 2]);
            if (hi >= 0 && lo >= 0) {
                *o++ = static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        *o++ = c;
    }
    if (!soft)
        for (char c : lineEnd)
            *o++ = c;
    out.resize(static_cast<std::size_t>(o - out.data()));
}

// Takes a line without its end, since a CR or LF inside would be written as =0D or =0A; the
// closing CR LF is added here. A blank in last place is encoded, as decoders drop trailing blanks.
std::string QuotedPrintableEncodeLine(std::string_view line)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t col = 0;
    auto put = [&](std::string_view piece) {
        // Breaking at 75 leaves room for the "=" of the soft break, which makes 76 characters at
        // most. The test covers the whole piece, so an escape such as "=3D" is never split over
        // two lines.
        if (col + piece.size() > 75) {
            out.append("=\r\n");
            col = 0;
        }
        out.append(piece);
        col += piece.size();
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        bool last = i + 1 == line.size();
        bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
        // A leading "." stays encoded so that no transport sees a dot line.
        if (c == '.' && col == 0)
            plain = false;
        if (plain) {
            char s[1] = {static_cast<char>(c)};
            put(std::string_view(s, 1));
        } else {
            char s[3] = {'=', hex[c >> 4], hex[c & 15]};
            put(std::string_view(s, 3));
        }
    }
    out.append("\r\n");
    return out;
}

const char* UuAlphabetTable(UuAlphabet a)
{
    return a == UuAlphabet::Uue ? kUue : kXxe;
}

void UuDecodeLine(UuAlphabet a, std::string_view line, std::string& out)
{
    if (line.empty())
        return;
    const Table& t = UuTable(a);
    // Reading past the end gives 0, so a line whose trailing characters were lost still decodes,
    // with zero bits in their place.
    auto val = [&](std::size_t i) -> unsigned {
        if (i >= line.size())
            return 0;
        int d = t[static_cast<unsigned char>(line[i])];
        return d < 0 ? 0u : static_cast<unsigned>(d);
    };
    // The first character holds the number of bytes in the line. In "#0V%T" the "#" means 3, and
    // the digits 16, 54, 5 and 52 give "Cat".
    std::size_t count = val(0);
    std::size_t pos = 1;
    // Stops when the count is met or the characters run out, so surplus characters are ignored and
    // a count that is too high adds no further groups.
    while (count > 0 && pos < line.size()) {
        unsigned v = val(pos) << 18 | val(pos + 1) << 12 | val(pos + 2) << 6 | val(pos + 3);
        for (int k = 0; k < 3 && count > 0; ++k, --count)
            out.push_back(static_cast<char>((v >> (16 - 8 * k)) & 0xFF));
        pos += 4;
    }
}

std::string UuEncodeLine(UuAlphabet a, std::string_view chunk)
{
    const char* alpha = UuAlphabetTable(a);
    std::string out;
    // The length is stored in six bits, so a chunk may hold at most 63 bytes to be read back
    // whole.
    out.push_back(alpha[chunk.size() & 63]);
    // A short last group is filled with zero bits and still written as four characters; the
    // decoder cuts the extra bytes by the count.
    for (std::size_t i = 0; i < chunk.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(chunk[i]) << 16;
        if (i + 1 < chunk.size())
            v |= static_cast<unsigned char>(chunk[i + 1]) << 8;
        if (i + 2 < chunk.size())
            v |= static_cast<unsigned char>(chunk[i + 2]);
        out.push_back(alpha[(v >> 18) & 63]);
        out.push_back(alpha[(v >> 12) & 63]);
        out.push_back(alpha[(v >> 6) & 63]);
        out.push_back(alpha[v & 63]);
    }
    return out;
}

} // namespace plat
