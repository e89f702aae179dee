/*
 * Checks the conversions between calendar parts and a serial day number, a double whose whole part
 * counts days and whose fraction is the time of day, and the functions that read the current time.
 * The encoding tests compare against fixed serials and a calendar stepped by hand, the decoding
 * tests concentrate on rounding and negative values. The clock tests replace the library's clock
 * and zone through SetClock and put them back with ResetClock, while the last test uses the real
 * clock and changes TZ for the whole process, so it has to restore it.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace plat;

namespace {

// The field order matters because rows build this by position. The defaulted comparison lets one
// EXPECT_EQ check all seven fields together.
struct Parts {
    int y, mo, d, h, mi, s, ms;
    bool operator==(const Parts&) const = default;
};

Parts Decode(TDateTime dt)
{
    Parts p{};
    DecodeDate(dt, p.y, p.mo, p.d);
    DecodeTime(dt, p.h, p.mi, p.s, p.ms);
    return p;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Parts. Without it a failed comparison would print raw bytes.
void PrintTo(const Parts& p, std::ostream* os)
{
    *os << p.y << "-" << p.mo << "-" << p.d << " " << p.h << ":" << p.mi << ":" << p.s << "." << p.ms;
}

} // namespace

TEST(DateTime, EncodeDateCountsDaysFrom18991230)
{
    // Day 0 is 1899-12-30, which makes 1900-01-01 day 2. The last two rows are the ends of the
    // range, years 1 and 9999.
    struct Row { int y, m, d; double serial; } rows[] = {
        {1899, 12, 30, 0},     {1899, 12, 31, 1},        {1900, 1, 1, 2},        {1970, 1, 1, 25569},
        {2024, 2, 29, 45351},  {2026, 12, 15, 46371},    {1, 1, 1, -693593},     {9999, 12, 31, 2958465},
    };
    for (auto& r : rows) {
        EXPECT_EQ(EncodeDate(r.y, r.m, r.d), r.serial) << r.y << "-" << r.m << "-" << r.d;
        int y, m, d;
        DecodeDate(r.serial, y, m, d);
        EXPECT_EQ((Parts{y, m, d, 0, 0, 0, 0}), (Parts{r.y, r.m, r.d, 0, 0, 0, 0}));
    }
}

TEST(DateTime, DecodeMatchesADayByDayCalendarOverTheWholeRange)
{
    int y = 1, m = 1, d = 1;
    // Whole numbers of this size are exact in a double, so counting up by one does not drift over
    // the 3652059 days.
    for (double serial = -693593; serial <= 2958465; ++serial) {
        int yy, mm, dd;
        DecodeDate(serial, yy, mm, dd);
        if (yy != y || mm != m || dd != d) {
            ADD_FAILURE() << serial << " gave " << yy << "-" << mm << "-" << dd << ", want " << y << "-" << m << "-" << d;
            // One wrong day would usually put the following days out as well, so the walk ends at
            // the first mismatch instead of logging up to millions.
            return;
        }
        if (++d > DaysInMonth(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    // The step after 9999-12-31 rolls the hand-kept calendar into year 10000, which shows that the
    // serial range ends exactly on a year's end.
    EXPECT_EQ(y, 10000);
}

TEST(DateTime, InvalidPartsRaiseAConversionError)
{
    struct Row { int y, m, d; } dates[] = {
        {0, 1, 1}, {10000, 1, 1}, {2026, 0, 1}, {2026, 13, 1}, {2026, 1, 0}, {2026, 1, 32},
        {2026, 4, 31}, {2026, 2, 29}, {1900, 2, 29}, {2024, 2, 30}, {-5, 1, 1},
    };
    for (auto& r : dates) {
        EXPECT_THROW(EncodeDate(r.y, r.m, r.d), EDateTimeError) << r.y << "-" << r.m << "-" << r.d;
        // 123 is a marker: a refused date must leave the caller's variable as it was.
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeDate(r.y, r.m, r.d, out));
        EXPECT_EQ(out, 123);
    }
    // Leap days that exist.
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
    // 2000 is a leap year because 400 divides it, whereas 1900 in the table above is not.
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));

    struct TRow { int h, m, s, ms; } times[] = {
        {24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1},
    };
    for (auto& r : times)
        EXPECT_THROW(EncodeTime(r.h, r.m, r.s, r.ms), EDateTimeError) << r.h << ":" << r.m << ":" << r.s << "." << r.ms;
    EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
    // Callers written against the class library catch the conversion error.
    EXPECT_THROW(EncodeDate(2026, 2, 30), EConvertError);
}

TEST(DateTime, DecodeRoundsToTheMillisecond)
{
    const TDateTime day = EncodeDate(2026, 12, 15);
    // One millisecond as a fraction of a day. The rows add or subtract parts of it to land on
    // either side of the rounding point: 0.4 falls back, 0.5 and more goes up and may carry into
    // the next second or day.
    const double ms = 1.0 / 86400000.0;
    struct Row { TDateTime dt; Parts want; } rows[] = {
        {day + EncodeTime(9, 3, 54, 500), {2026, 12, 15, 9, 3, 54, 500}},
        {EncodeTime(12, 0, 0, 999) + 0.4 * ms, {1899, 12, 30, 12, 0, 0, 999}},
        {EncodeTime(12, 0, 0, 999) + 0.5 * ms, {1899, 12, 30, 12, 0, 1, 0}},
        // .9995 of the last second of a day belongs to the next day.
        {EncodeTime(23, 59, 59, 999) + 0.5 * ms, {1899, 12, 31, 0, 0, 0, 0}},
        // With a date in front a double holds the time to about a microsecond.
        {day + EncodeTime(23, 59, 59, 999) + 0.6 * ms, {2026, 12, 16, 0, 0, 0, 0}},
        {day + EncodeTime(23, 59, 59, 999) + 0.4 * ms, {2026, 12, 15, 23, 59, 59, 999}},
        {day - 0.4 * ms, {2026, 12, 15, 0, 0, 0, 0}},
        // Negative values: the day is truncated, the time is the fraction's
        // absolute value.
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {-0.5, {1899, 12, 30, 12, 0, 0, 0}},
        // Before 1 January 0001 there is no date.
        {-693594.5, {0, 0, 0, 12, 0, 0, 0}},
    };
    for (auto& r : rows)
        EXPECT_EQ(Decode(r.dt), r.want) << r.dt;
}

TEST(DateTime, DayOfWeekStartsOnSunday)
{
    EXPECT_EQ(DayOfWeek(0), 7);                              // 1899-12-30, a Saturday
    // The added 0.9 of a day shows that the time of day does not move the weekday.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 15) + 0.9), 3); // Tuesday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 5)), 7);
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 6)), 1);
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);            // a Monday
}

// Tests on this fixture install their own clock. TearDown runs even after a failed assertion, so a
// pinned time does not leak into later tests.
class PinnedClock : public ::testing::Test {
protected:
    void TearDown() override { ResetClock(); }
    // 2026-12-15 01:03:54 UTC
    static constexpr std::int64_t kNow = 1797296634;
    static void Pin(int offsetMinutes)
    {
        // The first function gives milliseconds since 1970, the second gets seconds and answers in
        // minutes. The offset is captured by value because the lambda outlives this call.
        SetClock({[] { return kNow * 1000; }, [offsetMinutes](std::int64_t) { return offsetMinutes; }});
    }
};

TEST_F(PinnedClock, NowFollowsThePinnedZone)
{
    // The pinned moment is 01:03:54 UTC. Adding 480 minutes gives 09:03:54, and taking off 300
    // crosses midnight into 20:03:54 of the day before.
    struct Row { int offset; Parts local; } rows[] = {
        {480, {2026, 12, 15, 9, 3, 54, 0}},
        {0, {2026, 12, 15, 1, 3, 54, 0}},
        {-300, {2026, 12, 14, 20, 3, 54, 0}},
    };
    for (auto& r : rows) {
        Pin(r.offset);
        EXPECT_EQ(CurrentUtcOffsetMinutes(), r.offset);
        EXPECT_EQ(Decode(Now()), r.local) << r.offset;
        EXPECT_EQ(Decode(NowUtc()), (Parts{2026, 12, 15, 1, 3, 54, 0}));
    }
}

TEST_F(PinnedClock, TheOffsetIsAskedForTheCurrentMoment)
{
    std::int64_t asked = 0;
    // The clock stands 999 ms into the second. The zone function must be asked with the whole
    // second, yet Now has to keep the milliseconds.
    SetClock({[] { return kNow * 1000 + 999; }, [&asked](std::int64_t s) {
                  asked = s;
                  return 60;
              }});
    EXPECT_EQ(CurrentUtcOffsetMinutes(), 60);
    EXPECT_EQ(asked, kNow);
    EXPECT_EQ(Decode(Now()), (Parts{2026, 12, 15, 2, 3, 54, 999}));
    EXPECT_EQ(UnixToDateTime(kNow), EncodeDate(2026, 12, 15) + EncodeTime(1, 3, 54, 0));
}

TEST(SystemClock, OffsetComesFromTheLocalZone)
{
    const char* old = std::getenv("TZ");
    // Copied before the first setenv, since the pointer from getenv may not survive a change to
    // the variable. Afterwards old only tells whether TZ was set.
    std::string saved = old ? old : "";
    // POSIX zone strings count hours west of UTC as positive, so CST-8 lies eight hours east,
    // which is +480 minutes, and <-05>5 is -300.
    struct Row { const char* tz; int offset; } rows[] = {{"CST-8", 480}, {"UTC0", 0}, {"<-05>5", -300}};
    for (auto& r : rows) {
        setenv("TZ", r.tz, 1);
        // The C library picks up the changed variable here.
        tzset();
        EXPECT_EQ(CurrentUtcOffsetMinutes(), r.offset) << r.tz;
        double diffMinutes = (Now() - NowUtc()) * 1440.0;
        // The two clock reads happen at slightly different moments, so the difference may be off
        // by up to 0.1 minute, or six seconds.
        EXPECT_NEAR(diffMinutes, r.offset, 0.1) << r.tz;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
