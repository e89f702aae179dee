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
void DropLeadingBlanks(std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && plat::IsBlankByte(s[i]))
        ++i;
    s.erase(0, i);
}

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
    flush();
}

std::string CommaText(const std::vector<std::string>& list)
{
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
    std::string t = plat::UpperCase(token);
    for (int i = 0; i < 7; ++i)
        if (t == plat::UpperCase(kDayNames[i]))
            return i + 1;
    return 0;
}

int MonthNameNumber(std::string_view token)
{
    std::string t = plat::UpperCase(token);
    for (int i = 0; i < 12; ++i)
        if (t == plat::UpperCase(kMonthNames[i]))
            return i + 1;
    return 0;
}

TDateTime ParseMailDate(std::string& text)
{
    text = plat::Trim(text);
    if (text.empty())
        return 0;

    if (DayNameNumber(plat::Copy(text, 1, 3)) > 0) {
        SplitOff(text, " ", true);
        DropLeadingBlanks(text);
    }

    const std::size_t dash = TextPos("-", text);
    const std::size_t blank = TextPos(" ", text);
    const std::string_view delim = (dash >= 2 && dash < blank) ? "-" : " ";

    int month = 0;
    int day = 1;
    std::string peek = text;
    if (MonthNameNumber(SplitOff(peek, delim, false)) > 0) {
        month = MonthNameNumber(SplitOff(text, delim, true));
        DropLeadingBlanks(text);
        day = IntDef(SplitOff(text, delim, true), 1);
        DropLeadingBlanks(text);
    } else {
        day = IntDef(SplitOff(text, delim, true), 1);
        DropLeadingBlanks(text);
        month = MonthNameNumber(SplitOff(text, delim, true));
        DropLeadingBlanks(text);
    }

    std::string token = SplitOff(text, " ", true);
    auto year = static_cast<std::uint16_t>(IntDef(token, 1900));
    if (year == 1900) {
        // The asctime form puts the time before the year.
        year = static_cast<std::uint16_t>(IntDef(text, 1900));
        text.swap(token);
    }
    int y = year;
    if (y < 80)
        y += 2000;
    else if (y <= 99)
        y += 1900;

    TDateTime result = 0;
    if (!plat::TryEncodeDate(y, month, day, result))
        return 0;

    if (TextPos(":", text) > 0) {
        std::string t = SplitOff(text, " ", true);
        int h = IntDef(SplitOff(t, ":", true), 0);
        int m = IntDef(SplitOff(t, ":", true), 0);
        int s = IntDef(SplitOff(t, " ", true), 0);
        TDateTime tod = 0;
        if (!plat::TryEncodeTime(h, m, s, 0, tod))
            return 0;
        result += tod;
    }
    DropLeadingBlanks(text);
    return result;
}

TDateTime ParseZoneOffset(std::string_view zone)
{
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
        throw EIdFailedToRetreiveTimeZoneInfo();
    }
    // A zone a day or more away from UTC is no zone the system can be in.
    if (offsetMinutes <= -24 * 60 || offsetMinutes >= 24 * 60)
        throw EIdFailedToRetreiveTimeZoneInfo();
    int bias = -offsetMinutes;   // UTC minus local, as the system reports it
    int a = std::abs(bias);
    TDateTime t = plat::EncodeTime(a / 60, a % 60, 0, 0);
    return bias > 0 ? -t : t;
}

TDateTime MailDateToLocal(const std::string& value)
{
    std::string rest = value;
    TDateTime d = ParseMailDate(rest);
    TDateTime z = rest.size() >= 5 ? ParseZoneOffset(rest) : 0;
    return d - z + LocalUtcOffset();
}

std::string FormatZoneOffset(TDateTime offset)
{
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
    std::string zone = FormatZoneOffset(LocalUtcOffset());
    // A value outside the calendar decodes to month 0; it still formats.
    const char* dayName = kDayNames[dow >= 1 && dow <= 7 ? dow - 1 : 0];
    const char* monthName = kMonthNames[mo >= 1 && mo <= 12 ? mo - 1 : 0];
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %s", dayName, d, monthName, y, h, mi, s,
                  zone.c_str());
    return buf;
}
