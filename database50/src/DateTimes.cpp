#include "DateTimes.h"

#include "plat/DateTime.h"

#include <chrono>
#include <ctime>

namespace db50 {

namespace {

std::tm LocalNow(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

} // namespace

double NowDateTime() {
    return plat::LocalDateTimeNow();
}

std::int32_t NewDatabaseId() {
    using namespace std::chrono;
    const std::tm local = LocalNow(system_clock::now());
    // Date in the high word (years from 1980, month, day), time in the low
    // word (hours, minutes, seconds in twos).
    const std::uint32_t stamp = (static_cast<std::uint32_t>(local.tm_year - 80) << 25) |
                                (static_cast<std::uint32_t>(local.tm_mon + 1) << 21) |
                                (static_cast<std::uint32_t>(local.tm_mday) << 16) |
                                (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                                (static_cast<std::uint32_t>(local.tm_min) << 5) |
                                (static_cast<std::uint32_t>(local.tm_sec) / 2);
    const auto ticks = static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    return static_cast<std::int32_t>(stamp ^ ticks);
}

} // namespace db50
