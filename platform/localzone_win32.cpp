#include "localzone.h"
#include "win32text.h"
#include "win32time.h"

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
    SYSTEMTIME universal{}, wall{};
    if (!FileTimeToSystemTime(&utc, &universal)) return false;
    // The zone's rules of the year, where the system keeps them. A local time in
    // another year than the universal one (around New Year) takes that year's rules.
    WORD year = universal.wYear;
    for (int pass = 0; pass < 2; ++pass) {
        TIME_ZONE_INFORMATION zone{};
        if (!GetTimeZoneInformationForYear(year, nullptr, &zone) ||
            !SystemTimeToTzSpecificLocalTime(&zone, &universal, &wall))
            return false;
        if (wall.wYear == year) break;
        year = wall.wYear;
    }
    local = FromSystemTime(wall);
    local.Millisecond = 0;
    return true;
}

} // namespace platform
