// TimeSeconds: local wall-clock seconds from 1 January 2060 00:00:00, negative
// before, in 32-bit two's complement. The 32-bit range runs from 1991-12-13
// 20:45:52 to 2128-01-20 03:14:07; every value decodes to exactly one local
// date-time in it and encodes back to itself. Dates further out wrap around.
#pragma once

#include "calendar.h"
#include "localdatetime.h"
#include "protocol/protocol.h"

#include <cstdint>

namespace timecalc {

using TimeSeconds = protocol::TimeSeconds;

inline constexpr int32_t SecondsPerHour = 3600;
inline constexpr int32_t SecondsPerMinute = 60;
inline constexpr int32_t SecondsPerDay = 86400;

// Day number of 1 January 2060 truncated toward zero.
inline constexpr int32_t EpochDayNumber = static_cast<int32_t>(DayNumber(1, 2060, 1.0));

// Splits seconds of a day; for 0 <= r < 86400 the plain hour, minute and second.
constexpr void SplitSecondsOfDay(int32_t r, int32_t& hour, int32_t& minute,
                                 int32_t& second) noexcept {
    // 64 bits so that no magnitude overflows, whatever r is.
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

// Seconds of a local date-time. Parts are not checked; the day count is the day
// number floored, so midnight starts each day, and the sum wraps in 32 bits.
constexpr TimeSeconds PartsToSeconds(int32_t month, int32_t day, int32_t year, int32_t hour,
                                     int32_t minute, int32_t second) noexcept {
    // floor(DayNumber(month, year, day)) is the day's index from 1 January 1992 minus one.
    int64_t dayNumber;
    if (detail::InTable(year) && static_cast<uint32_t>(month) - 1u < 12u) {
        // The common case, without the general rules: one table read and an addition.
        dayNumber = int64_t{detail::TableMonthStarts[year - FirstTableYear][month - 1]} + day - 2;
    } else {
        dayNumber = detail::DaysBeforeYear(year) + DayOfYearOf(month, day, year) - 2;
    }
    const uint32_t sum = static_cast<uint32_t>(hour) * SecondsPerHour +
                         static_cast<uint32_t>(minute) * SecondsPerMinute +
                         static_cast<uint32_t>(second) +
                         static_cast<uint32_t>(dayNumber - EpochDayNumber) * SecondsPerDay;
    return static_cast<TimeSeconds>(sum);
}

// A real date-time: a month of 1 to 12, a day that month has (none of 5 to 14
// October 1582), hour 0 to 23, minute and second 0 to 59.
constexpr bool IsValidDateTime(int32_t month, int32_t day, int32_t year, int32_t hour,
                               int32_t minute, int32_t second) noexcept {
    if (month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || day < 1)
        return false;
    if (year == ReformYear && month == 10) return day <= 4 || (day >= 15 && day <= 31);
    return day <= MonthLength(month, year);
}

// PartsToSeconds for a valid date-time whose value fits in 32 bits; false, with s
// untouched, for anything else. It never wraps around.
constexpr bool TryPartsToSeconds(int32_t month, int32_t day, int32_t year, int32_t hour,
                                 int32_t minute, int32_t second, TimeSeconds& s) noexcept {
    if (!IsValidDateTime(month, day, year, hour, minute, second)) return false;
    const int64_t days = detail::DaysBeforeYear(year) + DayOfYearOf(month, day, year) - 1 -
                         (int64_t{EpochDayNumber} + 1);
    const int64_t exact = days * SecondsPerDay + int64_t{hour} * SecondsPerHour +
                          int64_t{minute} * SecondsPerMinute + second;
    if (exact < INT32_MIN || exact > INT32_MAX) return false;
    s = static_cast<TimeSeconds>(exact);
    return true;
}

// Milliseconds are dropped.
constexpr TimeSeconds DateTimeToSeconds(const TLocalDateTime& t) noexcept {
    return PartsToSeconds(t.Month, t.Day, t.Year, t.Hour, t.Minute, t.Second);
}

constexpr void SecondsToParts(TimeSeconds s, int32_t& month, int32_t& day, int32_t& year,
                              int32_t& hour, int32_t& minute, int32_t& second) noexcept {
    // Floored division by a day: the remainder is the time of day, also before 2060.
    int32_t days = s / SecondsPerDay;
    int32_t r = s % SecondsPerDay;
    const int32_t borrow = r < 0 ? 1 : 0;
    r += borrow * SecondsPerDay; // equals FloorModulo(s, SecondsPerDay)
    days -= borrow;
    const auto clock = static_cast<uint32_t>(r);
    hour = static_cast<int32_t>(clock / SecondsPerHour);
    minute = static_cast<int32_t>(clock % SecondsPerHour / SecondsPerMinute);
    second = static_cast<int32_t>(clock % SecondsPerMinute);
    // Day index from 1 January 1992 of the day number's whole part plus its midnight half.
    detail::CivilFromDayIndex(int64_t{days} + EpochDayNumber + 1, year, month, day);
}

constexpr TLocalDateTime SecondsToDateTime(TimeSeconds s) noexcept {
    TLocalDateTime t;
    SecondsToParts(s, t.Month, t.Day, t.Year, t.Hour, t.Minute, t.Second);
    return t;
}

} // namespace timecalc
