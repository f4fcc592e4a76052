// Calendar arithmetic without the platform's calendar: the Julian rule before
// 1582, the Gregorian rule from 1582 on, and 5 to 14 October 1582 left out.
//
// One integer path does every conversion: DaysFromCivil and CivilFromDays, between
// a date and its day index, the days counted from 1 January 1992 (index 0). The day
// numbers of the year-table calendar are thin real-valued wrappers over it: whole
// numbers at noon, so midnight starting 1 January 1992 is -0.5.
//
// Every function is total: arguments outside the usual ranges give defined results
// by carrying the same calendar rules on, never a read outside a table.
#pragma once

#include <array>
#include <cstdint>

namespace timecalc {

// Entry 0 is never a month; indexed by month 1 to 12.
inline constexpr std::array<int32_t, 13> MonthLengths{0,  31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};

// The reform: Thursday 4 October 1582 (Julian) was followed by Friday 15 October
// (Gregorian).
inline constexpr int32_t ReformYear = 1582;
inline constexpr int32_t ReformMonth = 10;
inline constexpr int32_t FirstGregorianDay = 15;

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
    if (year == ReformYear && month == ReformMonth) return 21;
    return MonthLengths[month];
}

constexpr int32_t YearLength(int32_t year) noexcept {
    if (year == ReformYear) return 355;
    return YearIsLeap(year) ? 366 : 365;
}

namespace detail {

// Days from 1 March of year 0 to a date, by the Gregorian or the Julian rule run
// proleptically (H. Hinnant's days_from_civil). Counting from March puts the leap day
// last; month 13 is January of the next year, so a day of the year past December
// carries on.
constexpr int64_t DaysFromMarch(int64_t year, int32_t month, int64_t day, bool gregorian) noexcept {
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const auto fromMarch = static_cast<uint32_t>((month + 9) % 12); // March 0, ..., February 11
    const uint32_t monthStart = (153 * fromMarch + 2) / 5;
    const int64_t cycle = gregorian ? 400 : 4; // years in which the rule repeats
    const int64_t cycleDays = gregorian ? 146097 : 1461;
    const int64_t era = (y >= 0 ? y : y - (cycle - 1)) / cycle; // floored
    const auto yearOfEra = static_cast<uint32_t>(y - era * cycle);
    uint32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 + monthStart;
    if (gregorian) dayOfEra -= yearOfEra / 100;
    return era * cycleDays + dayOfEra + (day - 1);
}

// Day 0 of the index, and the distance between the two counts at the reform: the
// Julian 5 October 1582 is the Gregorian 15 October.
inline constexpr int64_t GregorianFirstDay = DaysFromMarch(FirstTableYear, 1, 1, true);
inline constexpr int64_t JulianToGregorian =
    DaysFromMarch(ReformYear, ReformMonth, FirstGregorianDay, true) -
    DaysFromMarch(ReformYear, ReformMonth, 5, false);

} // namespace detail

// Day index of 15 October 1582, the first Gregorian day.
inline constexpr int64_t ReformDayIndex =
    detail::DaysFromMarch(ReformYear, ReformMonth, FirstGregorianDay, true) -
    detail::GregorianFirstDay;

// The day index of a date: days from 1 January 1992. The day is not checked, so
// day 0 is the last of the month before and day 32 a day of the month after; a
// month below 1 counts as January and one above 13 as 13, the January after. The
// missing days 5 to 14 October 1582 fall onto 15 to 24 October.
constexpr int64_t DaysFromCivil(int32_t year, int32_t month, int32_t day) noexcept {
    const int32_t m = month < 1 ? 1 : (month > 13 ? 13 : month);
    const bool gregorian =
        year > ReformYear ||
        (year == ReformYear && (m > ReformMonth || (m == ReformMonth && day >= FirstGregorianDay)));
    if (gregorian) {
        // Years of a million or so: the same count in 32 bits, in the form of Neri and
        // Schneider ("Euclidean affine functions and applications to calendar
        // algorithms", 2021), which <chrono> also has.
        if (year < (1 << 20)) {
            const uint32_t beforeMarch = m <= 2 ? 1u : 0u;
            const uint32_t y = static_cast<uint32_t>(year) - beforeMarch;
            const uint32_t m0 =
                static_cast<uint32_t>(m) + 12 * beforeMarch; // March 3, ..., February 14
            const uint32_t centuries = y / 100;
            const uint32_t days = 1461 * y / 4 - centuries + centuries / 4 + (979 * m0 - 2919) / 32;
            return int64_t{days} + (int64_t{day} - 1) - detail::GregorianFirstDay;
        }
        return detail::DaysFromMarch(year, m, day, true) - detail::GregorianFirstDay;
    }
    return detail::DaysFromMarch(year, m, day, false) + detail::JulianToGregorian -
           detail::GregorianFirstDay;
}

// The date of a day index (H. Hinnant's civil_from_days, with the Julian rule before
// the reform). Exact for every index whose year fits in 32 bits.
constexpr void CivilFromDays(int64_t index, int32_t& year, int32_t& month, int32_t& day) noexcept {
    int64_t y = 0;
    uint32_t dayOfYear = 0; // counted from 1 March
    if (index >= ReformDayIndex) {
        // After the reform, so counted from 1 March of year 0 the day is positive.
        const auto z = static_cast<uint64_t>(index + detail::GregorianFirstDay);
        if (z < (1u << 30)) {
            // Some 2.9 million years: in 32 bits, in Neri and Schneider's form (see
            // DaysFromCivil).
            const auto n1 = 4 * static_cast<uint32_t>(z) + 3;
            const uint32_t centuries = n1 / 146097;
            const uint32_t n2 = n1 % 146097 / 4 * 4 + 3;
            const uint64_t u2 = uint64_t{2939745} * n2;
            const auto yearOfCentury = static_cast<uint32_t>(u2 >> 32);
            const uint32_t fromMarch = static_cast<uint32_t>(u2) / 2939745 / 4;
            const uint32_t n3 = 2141 * fromMarch + 197913;
            const uint32_t m0 = n3 >> 16; // March 3, ..., February 14
            const bool january = fromMarch >= 306;
            day = static_cast<int32_t>((n3 & 0xFFFF) / 2141 + 1);
            month = static_cast<int32_t>(january ? m0 - 12 : m0);
            year = static_cast<int32_t>(100 * centuries + yearOfCentury + (january ? 1 : 0));
            return;
        }
        const uint64_t era = z / 146097; // 400 years
        const auto dayOfEra = static_cast<uint32_t>(z - era * 146097);
        const uint32_t yearOfEra =
            (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        y = static_cast<int64_t>(era * 400 + yearOfEra);
        dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    } else {
        const int64_t z = index + detail::GregorianFirstDay - detail::JulianToGregorian;
        const int64_t era = (z >= 0 ? z : z - 1460) / 1461; // 4 years, floored
        const auto dayOfEra = static_cast<uint32_t>(z - era * 1461);
        const uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460) / 365;
        y = era * 4 + yearOfEra;
        dayOfYear = dayOfEra - 365 * yearOfEra;
    }
    const uint32_t fromMarch = (5 * dayOfYear + 2) / 153;
    day = static_cast<int32_t>(dayOfYear - (153 * fromMarch + 2) / 5 + 1);
    month = static_cast<int32_t>(fromMarch < 10 ? fromMarch + 3 : fromMarch - 9);
    year = static_cast<int32_t>(y + (month <= 2 ? 1 : 0));
}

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
    return static_cast<double>(DaysFromCivil(year, month, whole)) - 0.5 + frac;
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
