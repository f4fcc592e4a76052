// Day numbers in their real-valued form: the table of the first day of every year
// from 1992 to 2128, the day of the year and back, and day numbers counted from 1
// January 1992 with whole numbers at noon (midnight starting 1 January 1992 is -0.5).
// Thin wrappers over the integer path of calendar.h, which every conversion runs at
// run time. The seconds clock counts from its epoch's day index in that integer path
// (EpochDayIndex); its day number in this form (EpochDayNumber) is checked against
// it at compile time, and the tests check the two forms against each other.
#pragma once

#include "calendar.h"

#include <array>
#include <cstdint>

namespace timecalc {

inline constexpr int32_t LastTableYear = 2128;
inline constexpr int32_t YearStartTableSize = LastTableYear - FirstTableYear + 1; // 137

// Midnight lies half a day before the whole day number of noon.
inline constexpr double MidnightBeforeNoon = 0.5;

// Entry k: days from 1 January 1992 to 1 January of year 1992 + k, summed from the
// year lengths; checked against DaysFromCivil at compile time (calendar.cpp).
inline constexpr std::array<int32_t, YearStartTableSize> YearStartTable = [] {
    std::array<int32_t, YearStartTableSize> table{};
    for (int32_t k = 1; k < YearStartTableSize; ++k)
        table[k] = table[k - 1] + YearLength(FirstTableYear + k - 1);
    return table;
}();

// 1-based day of the year. The day is not checked: in October 1582 the missing
// days 5 to 14 fall onto the same values as 15 to 24.
constexpr int32_t DayOfYearOf(int32_t month, int32_t day, int32_t year) noexcept {
    return static_cast<int32_t>(DaysFromCivil(year, month, day) - DaysFromCivil(year, 1, 1) + 1);
}

// Month and day of the n-th day of a year. Fails, writing nothing, when n is past
// the year's end; n <= 0 gives month 1 and day n.
constexpr bool MonthDayOf(int32_t year, int32_t n, int32_t& month, int32_t& day) noexcept {
    if (n > YearLength(year)) return false;
    if (n <= 0) {
        month = 1;
        day = n;
        return true;
    }
    int32_t y = 0;
    CivilFromDays(DaysFromCivil(year, 1, 1) + n - 1, y, month, day);
    return true;
}

namespace detail {

// Day numbers further out than this (about 1.5 billion years) have no 32-bit year.
inline constexpr double DayNumberReach = 549755813888.0; // 2^39

} // namespace detail

// Day number of a date; day is the day of the month plus the part of it gone by.
// A day that is not a finite 32-bit value gives 0.0.
constexpr double DayNumber(int32_t month, int32_t year, double day) noexcept {
    if (!(day > -2147483649.0 && day < 2147483648.0)) return 0.0;
    const auto whole = static_cast<int32_t>(day); // truncates toward zero
    const double frac = day - whole;
    return static_cast<double>(DaysFromCivil(year, month, whole)) - MidnightBeforeNoon + frac;
}

// Date of a day number; day comes back as the day of the month plus the part of it
// gone by. A day number that is not finite or lies beyond 1.5 billion years gives
// 1 January 1992 00:00 (day 1.0).
constexpr void DateOfDayNumber(double x, int32_t& month, double& day, int32_t& year) noexcept {
    double a = x + MidnightBeforeNoon;
    if (!(a > -detail::DayNumberReach && a < detail::DayNumberReach)) a = 0.0;
    auto whole = static_cast<int64_t>(a);
    if (static_cast<double>(whole) > a) --whole; // floor, so days before 1992 count back
    int32_t d = 0;
    CivilFromDays(whole, year, month, d);
    day = d + (a - static_cast<double>(whole));
}

// Remainder of a by b in 0 to b - 1, for every 32-bit a; 0 when b is not positive.
constexpr int32_t FloorModulo(int32_t a, int32_t b) noexcept {
    if (b <= 0) return 0;
    const int32_t r = a % b; // never overflows for b > 0
    return r < 0 ? r + b : r;
}

} // namespace timecalc
