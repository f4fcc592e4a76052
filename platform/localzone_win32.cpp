#include "localzone.h"
#include "win32text.h"
#include "win32time.h"
#include "yearrules.h"

namespace platform {
namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC.
constexpr int64_t UnixEpochIn1601 = 11644473600, TicksPerSecond = 10000000;

} // namespace

TZoneNow CurrentZone() {
    TIME_ZONE_INFORMATION zone{};
    const DWORD id = GetTimeZoneInformation(&zone);
    if (id == TIME_ZONE_ID_INVALID) return {};
    const bool daylight = id == TIME_ZONE_ID_DAYLIGHT;
    const LONG bias = zone.Bias + (daylight                      ? zone.DaylightBias
                                   : id == TIME_ZONE_ID_STANDARD ? zone.StandardBias
                                                                 : 0);
    return {-bias * 60, Utf8(daylight ? zone.DaylightName : zone.StandardName)};
}

bool LocalAt(int64_t unixSeconds, timecalc::TLocalDateTime& local) noexcept {
    const uint64_t ticks = static_cast<uint64_t>((unixSeconds + UnixEpochIn1601) * TicksPerSecond);
    const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal{};
    if (!FileTimeToSystemTime(&utc, &universal)) return false;
    // The zone's rules of each year, where the system keeps them.
    const auto byRulesOf = [&universal](int32_t year, timecalc::TLocalDateTime& wall) {
        TIME_ZONE_INFORMATION zone{};
        SYSTEMTIME converted{};
        if (!GetTimeZoneInformationForYear(static_cast<USHORT>(year), nullptr, &zone) ||
            !SystemTimeToTzSpecificLocalTime(&zone, &universal, &converted))
            return false;
        wall = FromSystemTime(converted);
        return true;
    };
    if (!LocalByTheRulesOfItsYear(universal.wYear, byRulesOf, local)) return false;
    local.Millisecond = 0;
    return true;
}

} // namespace platform
