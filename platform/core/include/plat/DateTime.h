// Date-times as the system keeps them: days since 30 December 1899 with the
// local time of day as the fraction.
#pragma once

namespace plat {

// The current local date and time, to the millisecond.
double LocalDateTimeNow();

} // namespace plat
