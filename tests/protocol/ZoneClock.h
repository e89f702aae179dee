#pragma once
// Pins the process clock to one zone for the length of a test.
#include <cstdint>

#include "platform/DateTime.h"

class ZoneClock {
public:
    // offsetMinutes east of UTC; now is a fixed Unix time in milliseconds
    // (by default 15 Dec 2026 01:03:54 UTC).
    explicit ZoneClock(int offsetMinutes, std::int64_t nowUnixMillis = 1797296634000LL)
    {
        plat::SetClock(plat::Clock{[nowUnixMillis] { return nowUnixMillis; },
                                   [offsetMinutes](std::int64_t) { return offsetMinutes; }});
    }
    ~ZoneClock() { plat::ResetClock(); }
    ZoneClock(const ZoneClock&) = delete;
    ZoneClock& operator=(const ZoneClock&) = delete;
};
