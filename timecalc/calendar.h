// Calendar arithmetic without the platform's calendar: the Julian rule before
// 1582, the Gregorian rule from 1582 on, and 5 to 14 October 1582 left out.
//
// The integer path that every conversion of the product runs: DaysFromCivil and
// CivilFromDays, between a date and its day index, the days counted from 1 January
// 1992 (index 0). The year table and the real-valued day numbers (whole numbers at
// noon) are thin wrappers over it, in daynumbers.h.
// It takes (year, month, day); the day numbers and the seconds clock keep their own orders.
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
inline constexpr int32_t LastJulianDay = 4;
inline constexpr int32_t ReformMonthLength = 21; // 1 to 4, 15 to 31
inline constexpr int32_t ReformYearLength = 355; // ten days short

// Day 0 of the day index: 1 January 1992, the first day of the year table.
inline constexpr int32_t FirstTableYear = 1992;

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
    if (year == ReformYear && month == ReformMonth) return ReformMonthLength;
    return MonthLengths[month];
}

constexpr int32_t YearLength(int32_t year) noexcept {
    if (year == ReformYear) return ReformYearLength;
    return YearIsLeap(year) ? 366 : 365;
}

namespace detail {

// The reaches of the 32-bit forms (Neri and Schneider, "Euclidean affine functions and
// applications to calendar algorithms", 2021, which <chrono> also has): a year below
// 2^20 keeps 1461 * y / 4 under 2^31 and 979 * m0 under 2^14; a day below 2^30 from 1
// March of year 0 (about 2.9 million years) keeps 4 * z + 3 under 2^32. Every 32-bit
// time value lies within both, by far: the 64-bit forms serve the rest of the int32
// dates the functions take. The 64-bit form alone, one formula a direction, costs
// 1.6 times <chrono> to encode and 1.35 times to decode (bench/conversion_bench),
// past the goal of 1.2: the 32-bit lanes stay.
inline constexpr int32_t Year32Reach = 1 << 20;
inline constexpr uint64_t Day32Reach = uint64_t{1} << 30;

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
// 1 March to 31 December: a day from March at or past this lies in the next year.
inline constexpr uint32_t DaysMarchToDecember = 306;
inline constexpr int64_t JulianToGregorian =
    DaysFromMarch(ReformYear, ReformMonth, FirstGregorianDay, true) -
    DaysFromMarch(ReformYear, ReformMonth, LastJulianDay + 1, false);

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
        // In 32 bits up to detail::Year32Reach.
        if (year < detail::Year32Reach) {
            const uint32_t beforeMarch = m <= 2 ? 1u : 0u;
            const uint32_t y = static_cast<uint32_t>(year) - beforeMarch; // [1582, 2^20)
            const uint32_t m0 =
                static_cast<uint32_t>(m) + 12 * beforeMarch; // [3, 14]: March 3, ..., February 14
            const uint32_t centuries = y / 100;              // [15, 10486)
            // 1461 * y / 4: the Julian days of y years, [577k, 383M); then the century
            // rule. (979 * m0 - 2919) / 32, [0, 337]: the days of the months from March
            // before m0, 30.6 a month as a 32nd-based line through their lengths.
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
        if (z < detail::Day32Reach) {
            // In 32 bits up to detail::Day32Reach.
            const auto n1 = 4 * static_cast<uint32_t>(z) + 3; // [2.3M, 2^32)
            const uint32_t centuries = n1 / 146097;           // of 36524.25 days, [15, 29400)
            const uint32_t n2 = n1 % 146097 / 4 * 4 + 3; // 4 * day of the century + 3, [3, 146099]
            // 2939745 / 2^32 is 4 / 1461 to within the century's days: the product's
            // high half is the year of the century, [0, 99], its low half a remainder
            // whose division gives the day from 1 March, [0, 365].
            const uint64_t u2 = uint64_t{2939745} * n2;
            const auto yearOfCentury = static_cast<uint32_t>(u2 >> 32);
            const uint32_t fromMarch = static_cast<uint32_t>(u2) / 2939745 / 4;
            // 2141 / 2^16 is 1 / 30.6: n3's high half is the month (March 3, ...,
            // February 14), its low half over 2141 the day of the month less one.
            const uint32_t n3 = 2141 * fromMarch + 197913; // [197913, 979378]
            const uint32_t m0 = n3 >> 16;                  // [3, 14]
            const bool january = fromMarch >= detail::DaysMarchToDecember;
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

} // namespace timecalc
