#pragma once
// The class library's date-time: days since 1899-12-30 as a double, the
// fraction being the time of day. 0 means "no date".
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "platform/ByteText.h"

namespace plat {

using TDateTime = double;

// Raised by EncodeDate/EncodeTime; a conversion error, as in the class
// library, so callers that catch EConvertError see it too.
class EDateTimeError : public EConvertError {
public:
    using EConvertError::EConvertError;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Encode/Decode with the class library's validation; Encode* raise
// EDateTimeError (an EConvertError in the class library) for invalid parts.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
// Decoding rounds to the nearest millisecond first. A value whose day lies
// before 1 January 0001 (or that is no number) decodes to 0/0/0; the time of
// a negative value is its fraction's absolute value.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);

// The clock behind Now and the local UTC offset; tests replace it to pin a
// zone. The offset is in minutes east of UTC for the given Unix time.
struct Clock {
    std::function<std::int64_t()> unixMillis;                 // now, UTC
    std::function<int(std::int64_t unixSeconds)> utcOffsetMinutes;
};
Clock& CurrentClock();             // the process-wide clock (valid until the next SetClock)
void SetClock(Clock clock);        // replace it (tests)
void ResetClock();                 // back to the system clock

TDateTime NowUtc();
TDateTime Now();                   // local time of CurrentClock()
// The local zone's offset from UTC at the current moment, in minutes. The
// system clock raises std::runtime_error when the zone cannot be told.
int CurrentUtcOffsetMinutes();

TDateTime UnixToDateTime(std::int64_t unixSeconds);
TDateTime UnixMillisToDateTime(std::int64_t unixMillis);

} // namespace plat
