#include "DateTimes.h"

#include <chrono>
#include <ctime>

namespace db50 {

namespace {

std::tm LocalNow(std::chrono::system_clock::time_point Now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(Now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

} // namespace

double NowDateTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::tm local = LocalNow(now);
    const sys_days date{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    const sys_days epoch{year{1899} / 12 / 30};
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const double secondsOfDay =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + millis / 1000.0;
    return static_cast<double>((date - epoch).count()) + secondsOfDay / 86400.0;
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
