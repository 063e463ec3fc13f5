#include "plat/DateTime.h"

#include <chrono>

namespace plat {

TLocalDateTime LocalNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    TLocalDateTime moment;
    std::tm& local = moment.Fields;
    localtime_r(&seconds, &local);
    const sys_days date{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    const sys_days epoch{year{1899} / 12 / 30};
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const double secondsOfDay =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + millis / 1000.0;
    moment.Value = static_cast<double>((date - epoch).count()) + secondsOfDay / 86400.0;
    return moment;
}

double LocalDateTimeNow() {
    return LocalNow().Value;
}

} // namespace plat
