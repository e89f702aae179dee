/*
 * Searches and splits GBK byte text, reads and writes comma lists, and converts between mail date
 * text and TDateTime. The searches work character by character, so a delimiter is not found inside
 * a double-byte character, and the splitters build on them. The date reader eats its input from
 * the front through a view (day name, date, year, time), and what it leaves over is the zone,
 * which ParseZoneOffset then reads. MailDateToLocal joins both with the machine's own offset, and
 * FormatMailDate goes the other way. Unreadable date text gives 0 or a default, while
 * LocalUtcOffset raises.
 */
#include "protocol/IdGlobal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "protocol/IdException.h"

namespace {

// Sunday comes first, so index + 1 is both the number DayNameNumber returns and the one
// FormatMailDate takes from plat::DayOfWeek.
const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view UpToNul(std::string_view s)
{
    auto n = s.find('\0');
    return n == std::string_view::npos ? s : s.substr(0, n);
}

// Drops the bytes up to blank at the start (the date reader's "drop leading
// blanks").
int IntDef(std::string_view s, int def) { return plat::StrToIntDef(s, def); }

} // namespace

// ---- text search -------------------------------------------------------------

std::size_t BytePos(std::string_view sub, std::string_view text) { return plat::Pos(sub, text); }

std::size_t AnsiCharLength(std::string_view text, std::size_t index) { return plat::GbkCharLength(text, index); }

std::size_t CharPos(std::string_view sub, std::string_view text)
{
    sub = UpToNul(sub);
    text = UpToNul(text);
    if (sub.empty() || sub.size() > text.size())
        return 0;
    // Stepping by whole characters keeps a match off a trail byte: for "|" (7C) in the bytes 81 7C
    // 7C, i goes from 0 to 2 and the result is 3, where BytePos would give 2.
    for (std::size_t i = 0; i + sub.size() <= text.size(); i += AnsiCharLength(text, i)) {
        if (text.compare(i, sub.size(), sub) == 0)
            return i + 1;
    }
    return 0;
}

std::size_t TextPos(std::string_view sub, std::string_view text)
{
    // GBK has lead bytes, so the character-aware search is the one in force.
    return CharPos(sub, text);
}

std::string SplitOff(std::string& input, std::string_view delimiter, bool remove)
{
    std::size_t p = TextPos(delimiter, input);
    if (p == 0) {
        std::string all = input;
        if (remove)
            input.clear();
        return all;
    }
    // p counts from 1, so the head is p - 1 bytes long: "a, b" cut at ", " has p = 2, the head is
    // "a", and erasing 1 + 2 bytes leaves "b".
    std::string head = input.substr(0, p - 1);
    if (remove)
        input.erase(0, p - 1 + delimiter.size());
    return head;
}

int IndexInList(std::string_view text, const std::vector<std::string>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == text)
            return static_cast<int>(i);
    return -1;
}

void SplitCommaList(std::string_view text, std::vector<std::string>& list)
{
    list.clear();
    std::string item;
    // Quotes met in the current item; only the value 1 shields a comma. The text "a,b",c with its
    // quotes gives two items, the first still wearing its quotes. If a quote is never closed, the
    // rest of the text becomes one item.
    int quotes = 0;
    auto flush = [&] {
        std::string t = plat::Trim(item);
        if (!t.empty())
            list.push_back(t);
        item.clear();
        quotes = 0;
    };
    for (char c : text) {
        if (c == ',' && quotes != 1) {
            flush();
            continue;
        }
        if (c == '"')
            ++quotes;
        item += c;
    }
    // The last item has no comma after it and would be lost without this call; after a trailing
    // comma the item is empty and flush drops it.
    flush();
}

std::string CommaText(const std::vector<std::string>& list)
{
    // Without this case a list of one empty item would read the same as an empty list, which gives
    // empty text.
    if (list.size() == 1 && list[0].empty())
        return "\"\"";
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& s = list[i];
        if (i > 0)
            out += ',';
        bool quote = false;
        for (std::size_t k = 0; k < s.size(); k += AnsiCharLength(s, k)) {
            unsigned char b = static_cast<unsigned char>(s[k]);
            if (b <= 0x20 || b == '"' || b == ',') {
                quote = true;
                break;
            }
        }
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        // Going byte by byte is enough here, because a GBK trail byte is 40 hex or above and so
        // cannot be a quote (22 hex). The item a"b comes out as "a""b".
        for (char c : s) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::string WithTrailingDelimiter(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return path;
    return path + "/";
}

std::string TempFolder()
{
    // Read once, like the rest of the start-up state, and kept for the
    // process's lifetime.
    static const std::string folder = WithTrailingDelimiter(plat::TempFolder());
    return folder;
}

std::string NewTempFile() { return plat::NewTempFile("Wdk"); }

int LocaleCharsetCode()
{
    std::string cs = plat::LowerCase(plat::LocaleCharset());
    if (cs == "gb2312" || cs == "gbk" || cs == "gb18030" || cs == "cp936")
        return 0;
    if (cs == "big5" || cs == "big5-hkscs" || cs == "cp950")
        return 1;
    if (cs == "shift_jis" || cs == "sjis" || cs == "cp932" || cs == "euc-jp")
        return 2;
    if (cs == "euc-kr" || cs == "cp949")
        return 3;
    return 4;
}

// ---- dates -----------------------------------------------------------------------

int DayNameNumber(std::string_view token)
{
    for (int i = 0; i < 7; ++i)
        if (plat::SameText(token, kDayNames[i]))
            return i + 1;
    return 0;
}

// TextPos, with the common case found by a plain byte search: when no byte
// before the first plain match is NUL or can start a double-byte character,
// every byte there is a character of its own and the match is the one the
// character-wise search finds; when there is no plain match at all there is
// none either way.
std::size_t QuickTextPos(std::string_view needle, std::string_view text)
{
    // The plain search would differ for these needles: it finds an empty one at once, where
    // CharPos answers 0, and it does not stop at a NUL.
    if (needle.empty() || needle.find('\0') != std::string_view::npos)
        return TextPos(needle, text);
    const std::size_t p = text.find(needle);
    if (p == std::string_view::npos)
        return 0;
    for (std::size_t i = 0; i < p; ++i)
        if (text[i] == '\0' || static_cast<unsigned char>(text[i]) >= 0x80)
            return TextPos(needle, text);
    return p + 1;
}

int MonthNameNumber(std::string_view token)
{
    for (int i = 0; i < 12; ++i)
        if (plat::SameText(token, kMonthNames[i]))
            return i + 1;
    return 0;
}

namespace {


// The date's pieces are taken off a view of the text: every message has a
// date, and splitting it by copies cost more than the rest of reading it.
std::string_view SplitOffView(std::string_view& input, std::string_view delimiter, bool remove)
{
    std::size_t p = QuickTextPos(delimiter, input);
    if (p == 0) {
        std::string_view all = input;
        if (remove)
            input = std::string_view();
        return all;
    }
    // Head and input stay views into the caller's bytes, so that text must outlive both and stay
    // unchanged while they are in use.
    std::string_view head = input.substr(0, p - 1);
    if (remove)
        input.remove_prefix(p - 1 + delimiter.size());
    return head;
}

void DropLeadingBlanks(std::string_view& s)
{
    while (!s.empty() && plat::IsBlankByte(s.front()))
        s.remove_prefix(1);
}

// Takes "Fri, 21 Nov 1997 09:55:06 -0600" apart from the front and leaves "-0600" in text. A
// return of 0 can come after part of the text has already been taken off.
TDateTime ParseMailDateIn(std::string_view& text)
{
    while (!text.empty() && plat::IsBlankByte(text.back()))
        text.remove_suffix(1);
    DropLeadingBlanks(text);
    if (text.empty())
        return 0;

    // Only three bytes are compared, so "Fri," and "Friday," both count, and the split then drops
    // the whole word up to the blank.
    if (DayNameNumber(text.substr(0, 3)) > 0) {
        SplitOffView(text, " ", true);
        DropLeadingBlanks(text);
    }

    const std::size_t dash = QuickTextPos("-", text);
    const std::size_t blank = QuickTextPos(" ", text);
    // A dash separates the date only when it stands before the first blank, as in "21-Nov-1997
    // 09:55:06" (dash 3, blank 12). The dash of a zone such as "-0600" comes later and must not be
    // picked.
    const std::string_view delim = (dash >= 2 && dash < blank) ? "-" : " ";

    int month = 0;
    int day = 1;
    std::string_view peek = text;
    // A month name in front means the asctime order, "Nov 21"; otherwise the day is read first.
    // Dropping blanks after each piece matters because asctime pads a one-digit day with a second
    // blank.
    if (MonthNameNumber(SplitOffView(peek, delim, false)) > 0) {
        month = MonthNameNumber(SplitOffView(text, delim, true));
        DropLeadingBlanks(text);
        day = IntDef(SplitOffView(text, delim, true), 1);
        DropLeadingBlanks(text);
    } else {
        day = IntDef(SplitOffView(text, delim, true), 1);
        DropLeadingBlanks(text);
        month = MonthNameNumber(SplitOffView(text, delim, true));
        DropLeadingBlanks(text);
    }

    std::string_view token = SplitOffView(text, " ", true);
    // 1900 doubles as the mark for "not a number". In "09:55:06 1997" the token is the time, so
    // the year comes from the remaining text, and the swap puts the time back where the code below
    // looks for it.
    auto year = static_cast<std::uint16_t>(IntDef(token, 1900));
    if (year == 1900) {
        // The asctime form puts the time before the year.
        year = static_cast<std::uint16_t>(IntDef(text, 1900));
        std::swap(text, token);
    }
    int y = year;
    // Two-digit years pivot at 80: 79 becomes 2079, 80 becomes 1980 and 99 becomes 1999. Values
    // from 100 up stay as read.
    if (y < 80)
        y += 2000;
    else if (y <= 99)
        y += 1900;

    TDateTime result = 0;
    if (!plat::TryEncodeDate(y, month, day, result))
        return 0;

    // The time is optional: without a colon the result stays at midnight and text is not split
    // further. Seconds may be missing too: "09:55" gives 9, 55 and 0.
    if (QuickTextPos(":", text) > 0) {
        std::string_view t = SplitOffView(text, " ", true);
        int h = IntDef(SplitOffView(t, ":", true), 0);
        int m = IntDef(SplitOffView(t, ":", true), 0);
        int s = IntDef(SplitOffView(t, " ", true), 0);
        TDateTime tod = 0;
        if (!plat::TryEncodeTime(h, m, s, 0, tod))
            return 0;
        result += tod;
    }
    DropLeadingBlanks(text);
    return result;
}

} // namespace

TDateTime ParseMailDate(std::string& text)
{
    std::string_view rest = text;
    const TDateTime result = ParseMailDateIn(rest);
    // rest points into text, so the remainder must be copied out before text is replaced.
    std::string kept(rest);
    text.swap(kept);
    return result;
}

TDateTime ParseZoneOffset(std::string_view zone)
{
    // Five bytes hold the sign, hours and minutes, so a trailing remark is cut off: "+0800 (CST)"
    // is read as "+0800" and gives 8/24 of a day. Zone names such as "GMT" have no sign and give
    // 0.
    std::string z = plat::Copy(plat::Trim(zone), 1, 5);
    if (z.empty() || (z[0] != '+' && z[0] != '-'))
        return 0;
    int minutes = 0;
    int hours = 0;
    if (!plat::TryStrToInt(plat::Copy(z, 4, 2), minutes) || !plat::TryStrToInt(plat::Copy(z, 2, 2), hours))
        return 0;
    TDateTime t = 0;
    if (!plat::TryEncodeTime(hours, minutes, 0, 0, t))
        return 0;
    return z[0] == '-' ? -t : t;
}

TDateTime LocalUtcOffset()
{
    int offsetMinutes = 0;
    try {
        offsetMinutes = plat::CurrentUtcOffsetMinutes();
    } catch (const std::runtime_error&) {
        // Callers see a failed system query and an impossible offset as the same protocol-layer
        // exception.
        throw EIdFailedToRetreiveTimeZoneInfo();
    }
    // A zone a day or more away from UTC is no zone the system can be in.
    if (offsetMinutes <= -24 * 60 || offsetMinutes >= 24 * 60)
        throw EIdFailedToRetreiveTimeZoneInfo();
    int bias = -offsetMinutes;   // UTC minus local, as the system reports it
    // The time is encoded from the magnitude and the sign put on afterwards. For +0800 the offset
    // is 480, bias is -480, a is 480, and the result is plus 8/24; the range check above keeps the
    // hours at 23 or less.
    int a = std::abs(bias);
    TDateTime t = plat::EncodeTime(a / 60, a % 60, 0, 0);
    return bias > 0 ? -t : t;
}

TDateTime MailDateToLocal(const std::string& value)
{
    std::string_view rest = value;
    TDateTime d = ParseMailDateIn(rest);
    TDateTime z = rest.size() >= 5 ? ParseZoneOffset(rest) : 0;
    // Subtracting the zone gives UTC, and adding the local offset gives local time: 09:55:06 -0600
    // is 15:55:06 UTC and 23:55:06 at +0800. A date with no zone is taken as UTC.
    return d - z + LocalUtcOffset();
}

std::string FormatZoneOffset(TDateTime offset)
{
    // A fraction such as 8/24 is not exact in binary, so rounding to whole minutes keeps 480 from
    // being cut to 479. The leading blank in the format holds the place for the sign, and zero
    // gets a plus.
    long long minutes = std::llround(std::fabs(offset) * 1440.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02lld%02lld", minutes / 60, minutes % 60);
    std::string s = buf;
    s[0] = offset >= 0 ? '+' : '-';
    return s;
}

std::string FormatMailDate(TDateTime localDateTime)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    plat::DecodeDate(localDateTime, y, mo, d);
    plat::DecodeTime(localDateTime, h, mi, s, ms);
    int dow = plat::DayOfWeek(localDateTime);
    // LocalUtcOffset can raise, and then no text is produced. The names come from the English
    // tables whatever the locale, giving for example "Fri, 21 Nov 1997 09:55:06 +0800"; the day is
    // not padded and milliseconds are dropped.
    std::string zone = FormatZoneOffset(LocalUtcOffset());
    // A value outside the calendar decodes to month 0; it still formats.
    const char* dayName = kDayNames[dow >= 1 && dow <= 7 ? dow - 1 : 0];
    const char* monthName = kMonthNames[mo >= 1 && mo <= 12 ? mo - 1 : 0];
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %s", dayName, d, monthName, y, h, mi, s,
                  zone.c_str());
    return buf;
}
