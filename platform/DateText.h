#pragma once
// Date and time as the fixed Chinese (PRC) locale writes them: short date
// "yyyy/M/d", long time "H:mm:ss".
#include <string>

#include "platform/DateTime.h"

namespace plat {

// Short date of the value.
std::string DateToStr(TDateTime value);
// Long time of the value.
std::string TimeToStr(TDateTime value);
// Short date, a blank and the long time; the time is left out when it is
// exactly midnight.
std::string DateTimeToStr(TDateTime value);

} // namespace plat
