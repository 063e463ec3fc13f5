// Date-times as the system keeps them: days since 30 December 1899 with the
// local time of day as the fraction.
#pragma once

#include <ctime>

namespace plat {

// One moment in local time: its date-time value and its calendar fields.
struct TLocalDateTime {
    double Value = 0;
    std::tm Fields{};
};

// The current local date and time, to the millisecond.
TLocalDateTime LocalNow();
double LocalDateTimeNow();

} // namespace plat
