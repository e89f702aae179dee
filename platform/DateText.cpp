/*
 * Builds date and time text from the numbers that DecodeDate and DecodeTime return, so millisecond
 * rounding is already done.
 */
#include "platform/DateText.h"

namespace plat {

std::string DateToStr(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return std::to_string(y) + "/" + std::to_string(m) + "/" + std::to_string(d);
}

std::string TimeToStr(TDateTime value)
{
    int h = 0, mi = 0, s = 0, ms = 0;
    DecodeTime(value, h, mi, s, ms);
    // Pads minutes and seconds but not the hour: 9:05:07.
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return std::to_string(h) + ":" + two(mi) + ":" + two(s);
}

std::string DateTimeToStr(TDateTime value)
{
    int h = 0, mi = 0, s = 0, ms = 0;
    DecodeTime(value, h, mi, s, ms);
    if (h == 0 && mi == 0 && s == 0 && ms == 0)
        return DateToStr(value);
    return DateToStr(value) + " " + TimeToStr(value);
}

} // namespace plat
