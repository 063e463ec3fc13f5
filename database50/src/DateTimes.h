// Date-times as the stored tables hold them (days since 30 December 1899,
// local time, the time of day as the fraction) and the project id stamp.
#pragma once

#include <cstdint>

namespace db50 {

// The current local date and time.
double NowDateTime();

// A new random project id: the current date-time as a packed file date-time
// stamp, XOR the milliseconds since the system started.
std::int32_t NewDatabaseId();

} // namespace db50
