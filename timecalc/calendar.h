// Calendar arithmetic without the platform's calendar: the Julian rule before
// 1582, the Gregorian rule from 1582 on, and 5 to 14 October 1582 left out.
// Day numbers count days from 1 January 1992 with whole numbers at noon, so
// midnight starting 1 January 1992 is -0.5.
//
// Every function is total: arguments outside the usual ranges give defined
// results by carrying the same calendar rules on, never a read outside a table.
#pragma once

#include <array>
#include <cstdint>

namespace timecalc {

// Entry 0 is never a month; indexed by month 1 to 12.
inline constexpr std::array<int32_t, 13> MonthLengths{0,  31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};

inline constexpr int32_t ReformYear = 1582;
inline constexpr int32_t FirstTableYear = 1992;
inline constexpr int32_t LastTableYear = 2128;
inline constexpr int32_t YearStartTableSize = LastTableYear - FirstTableYear + 1; // 137

// Julian rule before the reform (the remainder keeps the year's sign, so it holds
// for negative years too), Gregorian from it on. 1582 itself is not leap.
constexpr bool YearIsLeap(int32_t year) noexcept {
    if (year < ReformYear) return year % 4 == 0;
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days in a month of a year; October 1582 has 21. A month outside 1 to 12 has 0 days.
constexpr int32_t MonthLength(int32_t month, int32_t year) noexcept {
    if (month < 1 || month > 12) return 0;
    if (month == 2 && YearIsLeap(year)) return 29;
    if (year == ReformYear && month == 10) return 21;
    return MonthLengths[month];
}

constexpr int32_t YearLength(int32_t year) noexcept {
    if (year == ReformYear) return 355;
    return YearIsLeap(year) ? 366 : 365;
}

namespace detail {

// Days of a common year before each month; index 13 is the whole year, so a month
// past December counts all twelve months and one before January counts none.
inline constexpr std::array<int32_t, 14> DaysBeforeMonth{0,   0,   31,  59,  90,  120, 151,
                                                         181, 212, 243, 273, 304, 334, 365};

constexpr int32_t ClampMonth(int32_t month) noexcept {
    return month < 1 ? 1 : (month > 13 ? 13 : month);
}

// Days before the start of month m (1 to 13) in a year other than 1582.
constexpr int32_t MonthStart(int32_t m, bool leap) noexcept {
    return DaysBeforeMonth[m] + (leap && m > 2 ? 1 : 0);
}

constexpr int64_t FloorDiv(int64_t a, int64_t b) noexcept {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1 January of year 1 to 1 January of year y, each rule run proleptically.
constexpr int64_t GregorianYearStart(int64_t y) noexcept {
    const int64_t p = y - 1;
    return p * 365 + FloorDiv(p, 4) - FloorDiv(p, 100) + FloorDiv(p, 400);
}
constexpr int64_t JulianYearStart(int64_t y) noexcept {
    const int64_t p = y - 1;
    return p * 365 + FloorDiv(p, 4);
}

// Days from 1 January 1992 to 1 January of any year, by the calendar rules alone.
constexpr int64_t DaysBeforeYearByRule(int32_t year) noexcept {
    const int64_t from1583 =
        GregorianYearStart(ReformYear + 1) - GregorianYearStart(FirstTableYear);
    if (year > ReformYear) return GregorianYearStart(year) - GregorianYearStart(FirstTableYear);
    return from1583 - YearLength(ReformYear) + JulianYearStart(year) - JulianYearStart(ReformYear);
}

} // namespace detail

// Entry k: days from 1 January 1992 to 1 January of year 1992 + k.
inline constexpr std::array<int32_t, YearStartTableSize> YearStartTable = [] {
    std::array<int32_t, YearStartTableSize> table{};
    for (int32_t k = 1; k < YearStartTableSize; ++k)
        table[k] = table[k - 1] + YearLength(FirstTableYear + k - 1);
    return table;
}();

namespace detail {

// YearStartTable with the start of the year after the table appended.
inline constexpr std::array<int32_t, YearStartTableSize + 1> YearBounds = [] {
    std::array<int32_t, YearStartTableSize + 1> bounds{};
    for (int32_t k = 0; k < YearStartTableSize; ++k)
        bounds[k] = YearStartTable[k];
    bounds[YearStartTableSize] = YearStartTable[YearStartTableSize - 1] + YearLength(LastTableYear);
    return bounds;
}();

// Days from 1 January 1992 to the first of each month of each table year: a date
// of the table's years converts with one read.
inline constexpr auto TableMonthStarts = [] {
    std::array<std::array<int32_t, 12>, YearStartTableSize> starts{};
    for (int32_t k = 0; k < YearStartTableSize; ++k)
        for (int32_t m = 1; m <= 12; ++m)
            starts[k][m - 1] = YearStartTable[k] + MonthStart(m, YearIsLeap(FirstTableYear + k));
    return starts;
}();

constexpr bool InTable(int32_t year) noexcept {
    return static_cast<uint32_t>(year) - static_cast<uint32_t>(FirstTableYear) <
           static_cast<uint32_t>(YearStartTableSize);
}

// Days from 1 January 1992 to 1 January of a year: the table where it reaches.
constexpr int64_t DaysBeforeYear(int32_t year) noexcept {
    if (InTable(year)) return YearStartTable[year - FirstTableYear];
    return DaysBeforeYearByRule(year);
}

} // namespace detail

// 1-based day of the year. The day is not checked: in October 1582 the missing
// days 5 to 14 fall onto the same values as 15 to 24. The sum wraps in 32 bits.
constexpr int32_t DayOfYearOf(int32_t month, int32_t day, int32_t year) noexcept {
    const int32_t m = detail::ClampMonth(month);
    int64_t result = int64_t{day} + detail::MonthStart(m, YearIsLeap(year));
    if (year == ReformYear && (m > 10 || (m == 10 && day >= 15))) result -= 10;
    return static_cast<int32_t>(result);
}

// Month and day of the n-th day of a year. Fails, writing nothing, when n is past
// the year's end; n <= 0 gives month 1 and day n.
constexpr bool MonthDayOf(int32_t year, int32_t n, int32_t& month, int32_t& day) noexcept {
    if (n > YearLength(year)) return false;
    int32_t m = 1;
    if (year == ReformYear) {
        while (n > MonthLength(m, year))
            n -= MonthLength(m++, year);
        if (m == 10 && n > 4) n += 10;
    } else if (n > 0) {
        // No month is longer than 31 days, so this guess is the month or the one before it.
        const bool leap = YearIsLeap(year);
        m = (n - 1) / 31 + 1;
        if (n > detail::MonthStart(m + 1, leap)) ++m;
        n -= detail::MonthStart(m, leap);
    }
    month = m;
    day = n;
    return true;
}

namespace detail {

// Month (high byte) and day (low byte) of each 0-based day of a common and a leap
// year other than 1582: one read instead of a search.
inline constexpr auto MonthDayOfDay = [] {
    std::array<std::array<uint16_t, 366>, 2> table{};
    for (int leap = 0; leap < 2; ++leap)
        for (int32_t n = 0; n < 365 + leap; ++n) {
            int32_t month = 0, day = 0;
            MonthDayOf(leap ? 2000 : 2001, n + 1, month, day);
            table[leap][n] = static_cast<uint16_t>(month << 8 | day);
        }
    return table;
}();

// Inverse of DaysBeforeYear plus MonthDayOf: the civil date of a day counted from
// 1 January 1992 (day 0).
constexpr void CivilFromDayIndex(int64_t index, int32_t& year, int32_t& month,
                                 int32_t& day) noexcept {
    if (index >= 0 && index < YearBounds[YearStartTableSize]) {
        // Years are at most 366 days long, so index / 366 is the year's offset or one less.
        const auto i = static_cast<uint32_t>(index);
        uint32_t k = i / 366;
        k += i >= static_cast<uint32_t>(YearBounds[k + 1]);
        const auto start = static_cast<uint32_t>(YearBounds[k]);
        const bool leap = YearBounds[k + 1] - YearBounds[k] == 366;
        const uint16_t monthDay = MonthDayOfDay[leap][i - start];
        year = FirstTableYear + static_cast<int32_t>(k);
        month = monthDay >> 8;
        day = monthDay & 0xFF;
        return;
    }
    // An estimate from the mean year length of the rule in force, then exact steps.
    const int64_t reformStart = DaysBeforeYearByRule(ReformYear);
    auto y = static_cast<int32_t>(index >= reformStart
                                      ? FirstTableYear + FloorDiv(index * 400, 146097)
                                      : ReformYear + FloorDiv((index - reformStart) * 4, 1461));
    while (DaysBeforeYear(y) > index)
        --y;
    while (DaysBeforeYear(y + 1) <= index)
        ++y;
    year = y;
    month = day = 1; // MonthDayOf cannot fail here, but the outputs are set on every path
    MonthDayOf(y, static_cast<int32_t>(index - DaysBeforeYear(y)) + 1, month, day);
}

// Day numbers further out than this (about 1.5 billion years) have no 32-bit year.
inline constexpr double DayNumberReach = 549755813888.0; // 2^39

} // namespace detail

// Day number of a date; day is the day of the month plus the part of it gone by.
// A day that is not a finite 32-bit value gives 0.0.
constexpr double DayNumber(int32_t month, int32_t year, double day) noexcept {
    if (!(day > -2147483649.0 && day < 2147483648.0)) return 0.0;
    const auto whole = static_cast<int32_t>(day); // truncates toward zero
    const double frac = day - whole;
    const int64_t index = detail::DaysBeforeYear(year) + DayOfYearOf(month, whole, year) - 1;
    return static_cast<double>(index) - 0.5 + frac;
}

// Date of a day number; day comes back as the day of the month plus the part of it
// gone by. A day number that is not finite or lies beyond 1.5 billion years gives
// 1 January 1992 00:00 (day 1.0).
constexpr void DateOfDayNumber(double x, int32_t& month, double& day, int32_t& year) noexcept {
    double a = x + 0.5;
    if (!(a > -detail::DayNumberReach && a < detail::DayNumberReach)) a = 0.0;
    auto whole = static_cast<int64_t>(a);
    if (static_cast<double>(whole) > a) --whole; // floor, so days before 1992 count back
    int32_t d = 0;
    detail::CivilFromDayIndex(whole, year, month, d);
    day = d + (a - static_cast<double>(whole));
}

// Remainder of a by b in 0 to b - 1, for every 32-bit a; 0 when b is not positive.
constexpr int32_t FloorModulo(int32_t a, int32_t b) noexcept {
    if (b <= 0) return 0;
    int64_t r = int64_t{a} % b;
    if (r < 0) r += b;
    return static_cast<int32_t>(r);
}

} // namespace timecalc
