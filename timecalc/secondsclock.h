// TimeSeconds: local wall-clock seconds from 1 January 2060 00:00:00, negative
// before, in 32-bit two's complement. The 32-bit range runs from 1991-12-13
// 20:45:52 to 2128-01-20 03:14:07; every value decodes to exactly one local
// date-time in it and encodes back to itself. Dates further out wrap around.
#pragma once

#include "calendar.h"
#include "daynumbers.h"
#include "localdatetime.h"
#include "protocol/protocol.h"

#include <cstdint>

namespace timecalc {

using TimeSeconds = protocol::TimeSeconds;

inline constexpr int32_t SecondsPerHour = 3600;
inline constexpr int32_t SecondsPerMinute = 60;
inline constexpr int32_t SecondsPerDay = 86400;

// The day index of 1 January 2060, the epoch, and its day number truncated toward
// zero (24836.5 truncates to one less).
inline constexpr int32_t EpochDayIndex = static_cast<int32_t>(DaysFromCivil(2060, 1, 1)); // 24837
inline constexpr int32_t EpochDayNumber = static_cast<int32_t>(DayNumber(1, 2060, 1.0));  // 24836

namespace detail {

// The seconds from the epoch of a time on a day: exact as int64_t, and as uint32_t
// the same sum modulo 2^32, in 32-bit arithmetic throughout.
template <class T>
constexpr T SecondsFromEpoch(int64_t dayIndex, int32_t hour, int32_t minute,
                             int32_t second) noexcept {
    const auto as = [](int64_t v) { return static_cast<T>(v); };
    return (as(dayIndex) - as(EpochDayIndex)) * as(SecondsPerDay) + as(hour) * as(SecondsPerHour) +
           as(minute) * as(SecondsPerMinute) + as(second);
}

} // namespace detail

// Splits seconds of a day; for 0 <= r < 86400 the plain hour, minute and second.
constexpr void SplitSecondsOfDay(int32_t r, int32_t& hour, int32_t& minute,
                                 int32_t& second) noexcept {
    if (r >= 0) {
        const auto u = static_cast<uint32_t>(r);
        hour = static_cast<int32_t>(u / SecondsPerHour);
        minute = static_cast<int32_t>(u % SecondsPerHour / SecondsPerMinute);
        second = static_cast<int32_t>(u % SecondsPerMinute);
        return;
    }
    // Magnitudes, in 64 bits so that none overflows.
    constexpr auto abs = [](int64_t v) { return v < 0 ? -v : v; };
    int64_t rest = r;
    const int64_t h = abs(rest / SecondsPerHour);
    rest -= h * SecondsPerHour;
    const int64_t m = abs(rest / SecondsPerMinute);
    rest -= m * SecondsPerMinute;
    hour = static_cast<int32_t>(h);
    minute = static_cast<int32_t>(m);
    second = static_cast<int32_t>(abs(rest));
}

// Seconds of a local date-time. Parts are not checked, and the sum wraps in 32 bits.
// Each day starts at its midnight, 1 January 1992 included (the day number's
// truncation would give it the values of 2 January).
constexpr TimeSeconds PartsToSeconds(int32_t month, int32_t day, int32_t year, int32_t hour,
                                     int32_t minute, int32_t second) noexcept {
    return static_cast<TimeSeconds>(
        detail::SecondsFromEpoch<uint32_t>(DaysFromCivil(year, month, day), hour, minute, second));
}

// A real date-time: a month of 1 to 12, a day that month has (none of 5 to 14
// October 1582), hour 0 to 23, minute and second 0 to 59.
constexpr bool IsValidDateTime(int32_t month, int32_t day, int32_t year, int32_t hour,
                               int32_t minute, int32_t second) noexcept {
    if (month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || day < 1)
        return false;
    if (year == ReformYear && month == ReformMonth)
        return day <= LastJulianDay ||
               (day >= FirstGregorianDay && day <= MonthLengths[ReformMonth]);
    return day <= MonthLength(month, year);
}

// PartsToSeconds for a valid date-time whose value fits in 32 bits; false, with s
// untouched, for anything else. It never wraps around.
constexpr bool TryPartsToSeconds(int32_t month, int32_t day, int32_t year, int32_t hour,
                                 int32_t minute, int32_t second, TimeSeconds& s) noexcept {
    if (!IsValidDateTime(month, day, year, hour, minute, second)) return false;
    const int64_t exact =
        detail::SecondsFromEpoch<int64_t>(DaysFromCivil(year, month, day), hour, minute, second);
    if (exact < INT32_MIN || exact > INT32_MAX) return false;
    s = static_cast<TimeSeconds>(exact);
    return true;
}

// Milliseconds are dropped.
constexpr TimeSeconds DateTimeToSeconds(const TLocalDateTime& t) noexcept {
    return PartsToSeconds(t.Month, t.Day, t.Year, t.Hour, t.Minute, t.Second);
}

namespace detail {

// The first value, -2^31, is 24855 days and 11648 seconds before the epoch: 20:45:52.
inline constexpr uint32_t DaysBeforeFirst = 24855;
inline constexpr uint32_t SecondsBeforeFirst = 11648;
static_assert(int64_t{DaysBeforeFirst} * SecondsPerDay + SecondsBeforeFirst == int64_t{1} << 31);

} // namespace detail

// The local date-time of a time value; every 32-bit value has exactly one.
constexpr void SecondsToParts(TimeSeconds s, int32_t& month, int32_t& day, int32_t& year,
                              int32_t& hour, int32_t& minute, int32_t& second) noexcept {
    // Counted up from the first value, unsigned, so that the split has no branch on
    // the sign: batches of random values would mispredict it half the time.
    const uint32_t fromFirst = static_cast<uint32_t>(s) ^ 0x80000000u;
    const uint32_t wholeDays = fromFirst / SecondsPerDay;
    const uint32_t rest = fromFirst % SecondsPerDay;
    const uint32_t dayBefore = rest < detail::SecondsBeforeFirst ? 1u : 0u;
    const uint32_t secondOfDay = rest + SecondsPerDay * dayBefore - detail::SecondsBeforeFirst;
    SplitSecondsOfDay(static_cast<int32_t>(secondOfDay), hour, minute, second);
    CivilFromDays(int64_t{wholeDays} - detail::DaysBeforeFirst - dayBefore + EpochDayIndex, year,
                  month, day);
}

constexpr TLocalDateTime SecondsToDateTime(TimeSeconds s) noexcept {
    TLocalDateTime t;
    SecondsToParts(s, t.Month, t.Day, t.Year, t.Hour, t.Minute, t.Second);
    return t;
}

} // namespace timecalc
