/*
 * Reads the real-time clock once, so the seconds and the milliseconds belong to the same instant.
 */
#include "localclock.h"

#include <ctime>

namespace platform {

timecalc::TLocalDateTime LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int32_t>(now.tv_nsec / 1000000)};
}

} // namespace platform
