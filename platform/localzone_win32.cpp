#include "localzone.h"
#include "localzonecache.h"
#include "win32text.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC.
constexpr int64_t UnixEpochIn1601 = 11644473600, TicksPerSecond = 10000000;

// The system's zone. A zone the system keeps no rules for by name (under Wine, one
// its table does not know, such as a POSIX rule string) has no key name, and
// GetTimeZoneInformationForYear then fails.
struct TSystemZoneSource {
    using TRules = TIME_ZONE_INFORMATION;
    // Its rules and names as they stand, its key name and the answer that came with them.
    struct TIdentity {
        DYNAMIC_TIME_ZONE_INFORMATION zone;
        DWORD id;
        bool operator==(const TIdentity& other) const noexcept {
            const DYNAMIC_TIME_ZONE_INFORMATION &a = zone, &b = other.zone;
            const auto same = [](const auto& x, const auto& y) {
                return std::equal(std::begin(x), std::end(x), std::begin(y));
            };
            const auto sameDate = [](const SYSTEMTIME& x, const SYSTEMTIME& y) {
                return x.wYear == y.wYear && x.wMonth == y.wMonth && x.wDayOfWeek == y.wDayOfWeek &&
                       x.wDay == y.wDay && x.wHour == y.wHour && x.wMinute == y.wMinute &&
                       x.wSecond == y.wSecond && x.wMilliseconds == y.wMilliseconds;
            };
            return id == other.id && a.Bias == b.Bias && a.StandardBias == b.StandardBias &&
                   a.DaylightBias == b.DaylightBias &&
                   a.DynamicDaylightTimeDisabled == b.DynamicDaylightTimeDisabled &&
                   sameDate(a.StandardDate, b.StandardDate) &&
                   sameDate(a.DaylightDate, b.DaylightDate) &&
                   same(a.StandardName, b.StandardName) && same(a.DaylightName, b.DaylightName) &&
                   same(a.TimeZoneKeyName, b.TimeZoneKeyName);
        }
    };

    static uint64_t Milliseconds() noexcept { return GetTickCount64(); }
    static TIdentity Identity() noexcept {
        TIdentity identity{};
        identity.id = GetDynamicTimeZoneInformation(&identity.zone);
        return identity;
    }
    static bool RulesOfYear(int32_t year, TRules& rules, uint32_t& error) noexcept {
        if (GetTimeZoneInformationForYear(static_cast<USHORT>(year), nullptr, &rules)) return true;
        error = GetLastError();
        return false;
    }
    static bool PresentRules(TRules& rules, uint32_t& error) noexcept {
        if (GetTimeZoneInformation(&rules) != TIME_ZONE_ID_INVALID) return true;
        error = GetLastError();
        return false;
    }
    static bool OffsetAt(const TRules& rules, int64_t unixSeconds, int32_t& offset,
                         uint32_t& error) noexcept {
        const uint64_t ticks =
            static_cast<uint64_t>((unixSeconds + UnixEpochIn1601) * TicksPerSecond);
        const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        SYSTEMTIME universal{}, converted{};
        if (!FileTimeToSystemTime(&utc, &universal) ||
            !SystemTimeToTzSpecificLocalTime(&rules, &universal, &converted)) {
            error = GetLastError();
            return false;
        }
        const auto seconds = [](const SYSTEMTIME& t) {
            return timecalc::detail::SecondsFromEpoch<int64_t>(
                timecalc::DaysFromCivil(t.wYear, t.wMonth, t.wDay), t.wHour, t.wMinute, t.wSecond);
        };
        offset = static_cast<int32_t>(seconds(converted) - seconds(universal));
        return true;
    }
};

// Each thread keeps its own: the lines of one batch convert on several at once, and a
// shared cache would make them wait on each other for every line.
thread_local TZoneRulesCache<TSystemZoneSource> Rules;

// "Access is denied (5)": the system's words without their full stop.
std::string ErrorText(DWORD error) {
    char text[256] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "system error";
    return message + " (" + std::to_string(error) + ")";
}

} // namespace

TZoneNow CurrentZone() {
    TIME_ZONE_INFORMATION zone{};
    const DWORD id = GetTimeZoneInformation(&zone);
    if (id == TIME_ZONE_ID_INVALID) return {};
    const bool daylight = id == TIME_ZONE_ID_DAYLIGHT;
    // A Windows bias is the minutes to add to local time to reach UTC, so the sign is turned
    // below: Bias -60 with DaylightBias -60 gives -120, which is 7200 seconds east. A zone in
    // neither state uses Bias alone.
    const LONG bias = zone.Bias + (daylight                      ? zone.DaylightBias
                                   : id == TIME_ZONE_ID_STANDARD ? zone.StandardBias
                                                                 : 0);
    return {-bias * 60, Utf8(daylight ? zone.DaylightName : zone.StandardName)};
}

bool LocalAt(int64_t unixSeconds, timecalc::TLocalDateTime& local, const char*& why) noexcept {
    int32_t year = 0;
    uint32_t error = 0;
    if (Rules.LocalAt(unixSeconds, local, year, error)) return true;
    try {
        why = KeptText(ZoneRulesFailure(
            year, error == decltype(Rules)::TooManyChanges
                      ? "its offset changes more often than the rules of a year can"
                      : ErrorText(error)));
    } catch (...) {
        why = "the local zone's rules cannot be read (out of memory)";
    }
    return false;
}

} // namespace platform
