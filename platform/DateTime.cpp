/*
 * Converts between calendar parts and date-time doubles, and reads the current time through a
 * replaceable clock. DecodeDate, DecodeTime and DayOfWeek go through ToTimeStamp, so they agree on
 * rounding and on which day a value belongs to. The Encode functions wrap the Try versions and
 * raise where those return false. The clock sits in one shared slot guarded by ClockMutex; Now
 * takes it once, so that moment and offset come from the same clock even if SetClock runs in
 * between.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>

namespace plat {

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;
// Days from 0001-01-01 (day 1) to 1899-12-30, the zero of the date-time.
constexpr std::int64_t kDateDelta = 693594;
constexpr double kUnixEpoch = 25569.0; // 1970-01-01

constexpr int kMonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// The value as a day number counted from 0001-01-01 (= 1) and the
// milliseconds into that day, rounded to the nearest millisecond first (so
// 23:59:59.9996 belongs to the next day). A negative value keeps its day by
// truncation and counts its fraction's absolute value as the time of day.
bool ToTimeStamp(TDateTime dt, std::int64_t& date, std::int64_t& time)
{
    double ms = std::nearbyint(dt * static_cast<double>(kMSecsPerDay));
    // Far outside the calendar's range (or NaN): nothing to decode.
    if (!(std::fabs(ms) < 9.0e17))
        return false;
    auto total = static_cast<std::int64_t>(ms);
    std::int64_t absMs = total < 0 ? -total : total;
    std::int64_t days = absMs / kMSecsPerDay;
    // -1.25 becomes the day before the zero date with 0.25 of a day, 06:00, as its time.
    date = kDateDelta + (total < 0 ? -days : days);
    time = absMs % kMSecsPerDay;
    return true;
}

std::mutex& ClockMutex()
{
    static std::mutex m;
    return m;
}

Clock SystemClock()
{
    Clock c;
    c.unixMillis = [] {
        using namespace std::chrono;
        return static_cast<std::int64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    };
    c.utcOffsetMinutes = [](std::int64_t unixSeconds) {
        std::time_t t = static_cast<std::time_t>(unixSeconds);
        std::tm tm{};
        // Uses the zone rules in force at the given moment, so the offset can differ between
        // summer and winter.
        if (localtime_r(&t, &tm) == nullptr)
            throw std::runtime_error("Failed attempting to retrieve time zone information.");
        return static_cast<int>(tm.tm_gmtoff / 60);
    };
    return c;
}

// Replaced as a whole, so a thread that has taken the clock keeps a complete
// one while a test swaps it.
std::shared_ptr<Clock>& ClockSlot()
{
    static std::shared_ptr<Clock> slot = std::make_shared<Clock>(SystemClock());
    return slot;
}

// Returns a shared pointer, not a reference: the caller's copy keeps the clock alive after
// SetClock has put another in the slot.
std::shared_ptr<Clock> TakeClock()
{
    std::lock_guard<std::mutex> lock(ClockMutex());
    return ClockSlot();
}

} // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    const int* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
    std::int64_t d = day;
    for (int m = 1; m < month; ++m)
        d += table[m - 1];
    std::int64_t y = year - 1;
    // Whole years before this one, their leap days, then the day of the year. For 1970-01-01:
    // 718685 + 492 - 19 + 4 + 1 = 719163, less 693594 gives 25569, the value of kUnixEpoch.
    out = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + d - kDateDelta);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out)
{
    // 24:00 and second 60 are refused, and out then keeps its old value.
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + min) * 60 + sec) * 1000 + msec;
    out = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EDateTimeError("Invalid argument to date encode");
    return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EDateTimeError("Invalid argument to time encode");
    return r;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    std::int64_t t, ms;
    year = month = day = 0;
    if (!ToTimeStamp(dt, t, ms) || t <= 0)
        return;
    // Days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. The day number is made
    // zero-based and split by these from the largest down.
    constexpr std::int64_t d1 = 365, d4 = d1 * 4 + 1, d100 = d4 * 25 - 1, d400 = d100 * 4 + 1;
    --t;
    std::int64_t y = 1 + (t / d400) * 400;
    t %= d400;
    std::int64_t i = t / d100, d = t % d100;
    // The last day of a cycle would divide into a fifth century or year. 2000-12-31 has t =
    // 730484, leaving 146096 after four cycles; that gives i = 4, d = 0, corrected to 3 and 36524.
    // The same happens below with the year, and d = 365 ends as 31 December.
    if (i == 4) { // the last day of a 400-year cycle
        --i;
        d += d100;
    }
    y += i * 100;
    y += (d / d4) * 4;
    d %= d4;
    i = d / d1;
    d %= d1;
    if (i == 4) { // the last day of a leap year
        --i;
        d += d1;
    }
    y += i;
    year = static_cast<int>(y);
    const int* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
    int m = 1;
    while (d >= table[m - 1]) {
        d -= table[m - 1];
        ++m;
    }
    month = m;
    day = static_cast<int>(d) + 1;
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec)
{
    std::int64_t t, ms;
    if (!ToTimeStamp(dt, t, ms))
        ms = 0;
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime dt)
{
    std::int64_t t, ms;
    if (!ToTimeStamp(dt, t, ms))
        return 0;
    // Day 1 is a Monday and gives 2; the zero date, 693594, leaves 6 and gives 7, Saturday. Adding
    // 7 keeps the remainder from being negative for days before year 1.
    return static_cast<int>(((t % 7) + 7) % 7) + 1;
}

// Only the slot keeps this object alive once the call returns; Now and CurrentUtcOffsetMinutes
// hold the pointer themselves instead.
Clock& CurrentClock() { return *TakeClock(); }

void SetClock(Clock clock)
{
    // Built before the lock is taken, so the lock covers no more than the exchange of pointers.
    auto fresh = std::make_shared<Clock>(std::move(clock));
    std::lock_guard<std::mutex> lock(ClockMutex());
    ClockSlot() = std::move(fresh);
}

void ResetClock() { SetClock(SystemClock()); }

TDateTime UnixToDateTime(std::int64_t unixSeconds) { return kUnixEpoch + static_cast<double>(unixSeconds) / 86400.0; }

TDateTime UnixMillisToDateTime(std::int64_t unixMillis)
{
    return kUnixEpoch + static_cast<double>(unixMillis) / static_cast<double>(kMSecsPerDay);
}

TDateTime NowUtc() { return UnixMillisToDateTime(TakeClock()->unixMillis()); }

TDateTime Now()
{
    auto clock = TakeClock();
    std::int64_t ms = clock->unixMillis();
    // Floor division: the offset of the second that holds this moment.
    std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return UnixMillisToDateTime(ms + static_cast<std::int64_t>(clock->utcOffsetMinutes(secs)) * 60000);
}

int CurrentUtcOffsetMinutes()
{
    auto clock = TakeClock();
    std::int64_t ms = clock->unixMillis();
    std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return clock->utcOffsetMinutes(secs);
}

} // namespace plat
