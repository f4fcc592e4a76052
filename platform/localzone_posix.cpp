#include "localzone.h"

#include <ctime>

namespace platform {

TZoneNow CurrentZone() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // On failure the offset is 0 and the name empty.
    if (!localtime_r(&now, &local)) return {};
    return {static_cast<int32_t>(local.tm_gmtoff), local.tm_zone ? local.tm_zone : ""};
}

bool LocalAt(int64_t unixSeconds, timecalc::TLocalDateTime& local, const char*& why) noexcept {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    if (!localtime_r(&t, &parts)) {
        why = "the C library cannot tell the local time of that instant";
        return false;
    }
    local = {parts.tm_year + 1900,
             parts.tm_mon + 1,
             parts.tm_mday,
             parts.tm_hour,
             parts.tm_min,
             parts.tm_sec,
             0};
    return true;
}

} // namespace platform
