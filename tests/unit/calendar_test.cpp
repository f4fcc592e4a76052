/*
 * Checks calendar arithmetic that counts days from 1 January 1992 and turns counts back into
 * dates, with the Julian leap rule before the October 1582 reform and the Gregorian one after it.
 * Small tables pin worked values and the answers to bad input; long loops then walk consecutive
 * days, passing a result through the inverse conversion, which must return the start. Two
 * conversions that were wrong in the same way would still agree, so the loops also compare with
 * the standard library's calendar or require a date to follow the one before it.
 */
#include "timecalc/calendar.h"
#include "timecalc/daynumbers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace timecalc;

// 1500 is leap because 4 divides it, while 1700, 1900 and 2100 are not, being later centuries that
// 400 does not divide. Year 0 and negative years count as plain integers: 4 divides -4 but not -1.
TEST(Calendar, LeapYearsAcrossTheReform) {
    struct Case {
        int32_t year;
        bool leap;
    };
    // Naming Case in the first element gives the braced list its type, so the elements after it
    // can be bare braces.
    for (auto [year, leap] : {Case{1500, true},
                              {1580, true},
                              {1582, false},
                              {1584, true},
                              {1600, true},
                              {1700, false},
                              {1900, false},
                              {2000, true},
                              {2100, false},
                              {2128, true},
                              {-4, true},
                              {-1, false},
                              {0, true}})
        EXPECT_EQ(YearIsLeap(year), leap) << year;
}

TEST(Calendar, MonthAndYearLengths) {
    struct Case {
        int32_t month, year, length;
    };
    // October 1582 lacks the 5th to the 14th, so its length is 31 - 10 = 21. A month outside 1 to
    // 12 has length 0.
    for (auto [month, year, length] : {Case{10, 1582, 21},
                                       {2, 1500, 29},
                                       {2, 1900, 28},
                                       {2, 2000, 29},
                                       {2, 2024, 29},
                                       {12, 2023, 31},
                                       {4, 2023, 30},
                                       {0, 2023, 0},
                                       {13, 2023, 0},
                                       {-7, 2023, 0}})
        EXPECT_EQ(MonthLength(month, year), length) << month << "/" << year;
    EXPECT_EQ(YearLength(1582), 355);
    EXPECT_EQ(YearLength(2128), 366);
    EXPECT_EQ(YearLength(2100), 365);
    EXPECT_EQ(YearLength(1500), 366);
}

TEST(Calendar, DayOfYearAndBackAroundTheReformGap) {
    // January to September 1582 hold 273 days, so 4 October is day 277 and the next day, the 15th,
    // is 278.
    EXPECT_EQ(DayOfYearOf(10, 4, 1582), 277);
    EXPECT_EQ(DayOfYearOf(10, 15, 1582), 278);
    EXPECT_EQ(DayOfYearOf(10, 5, 1582), 278); // a missing day lands on 15 October
    EXPECT_EQ(DayOfYearOf(12, 31, 1582), 355);

    struct Case {
        int32_t year, n, month, day;
    };
    // Day 60 is 31 + 29 in a leap year, hence 29 February, and 1 March otherwise. Numbers below 1
    // are not refused: they come back as that same day of January.
    for (auto [year, n, month, day] : {Case{1582, 277, 10, 4},
                                       {1582, 278, 10, 15},
                                       {1582, 355, 12, 31},
                                       {2024, 366, 12, 31},
                                       {2024, 60, 2, 29},
                                       {2023, 60, 3, 1},
                                       {2023, 1, 1, 1},
                                       {2023, 0, 1, 0},
                                       {2023, -5, 1, -5}}) {
        // No row expects -1, so an output left unwritten shows up.
        int32_t m = -1, d = -1;
        ASSERT_TRUE(MonthDayOf(year, n, m, d)) << year << " day " << n;
        EXPECT_EQ(m, month) << year << " day " << n;
        EXPECT_EQ(d, day) << year << " day " << n;
    }
}

TEST(Calendar, MonthDayOfPastTheYearFailsAndWritesNothing) {
    // These day numbers are one more than their years' lengths of 366, 365 and 355.
    for (auto [year, n] : {std::pair{2024, 367}, {2023, 366}, {1582, 356}}) {
        int32_t m = 77, d = 88;
        EXPECT_FALSE(MonthDayOf(year, n, m, d));
        EXPECT_EQ(m, 77);
        EXPECT_EQ(d, 88);
    }
}

// Every day of every month from the reform to well past the table, both ways,
// against the standard library's Gregorian calendar.
TEST(Calendar, DayOfYearMatchesStandardCalendar) {
    using namespace std::chrono;
    // 1583 is the first year wholly after the gap. The standard calendar applies Gregorian rules
    // backwards without a gap, so its day of the year for late 1582 would be ten higher.
    for (int32_t y = 1583; y <= 2400; ++y) {
        const sys_days jan1{year{y} / January / 1};
        for (sys_days d = jan1; d < sys_days{year{y + 1} / January / 1}; d += days{1}) {
            const year_month_day ymd{d};
            const auto n = static_cast<int32_t>((d - jan1).count() + 1);
            const auto month = static_cast<int32_t>(unsigned(ymd.month()));
            const auto day = static_cast<int32_t>(unsigned(ymd.day()));
            // ASSERT ends the test at the first mismatch; with EXPECT a single wrong rule could
            // report thousands of the nearly 300,000 days.
            ASSERT_EQ(DayOfYearOf(month, day, y), n);
            int32_t m = 0, dd = 0;
            ASSERT_TRUE(MonthDayOf(y, n, m, dd));
            ASSERT_EQ(m, month);
            ASSERT_EQ(dd, day);
        }
    }
}

TEST(Calendar, DayNumbers) {
    // Whole day numbers fall at noon, so the midnight that begins 1 January 1992 is -0.5. Halves
    // are exact in a double, which makes comparing with == sound.
    EXPECT_EQ(DayNumber(1, 1992, 1.0), -0.5);
    EXPECT_EQ(DayNumber(1, 2060, 1.0), 24836.5);
    // 1 January 2000 is 2922 days after the start and 1 March another 60, so noon on 1 March is
    // 2982.
    EXPECT_EQ(DayNumber(3, 2000, 1.5), 2982.0);
    EXPECT_EQ(DayNumber(12, 1991, 31.0), -1.5); // before the table, by the same rules
    EXPECT_EQ(DayNumber(1, 2129, 1.0), 49673 + 366 - 0.5);
    constexpr double inf = std::numeric_limits<double>::infinity();
    // NaN, the infinities and days beyond 32 bits give 0.0, which is also the number of noon on 1
    // January 1992.
    for (double bad : {std::nan(""), inf, -inf, 3e9, -3e9})
        EXPECT_EQ(DayNumber(1, 2000, bad), 0.0) << bad;
}

TEST(Calendar, DatesOfDayNumbers) {
    struct Case {
        double x;
        int32_t month;
        double day;
        int32_t year;
    };
    // The day's fraction runs from midnight, so the whole number 24837 is noon, day 1.5. NaN gives
    // the start of 1 January 1992.
    for (auto [x, month, day, year] :
         {Case{24837.0, 1, 1.5, 2060},
          {-0.5, 1, 1.0, 1992},
          {0.0, 1, 1.5, 1992},
          {49673.0 + 365.0, 12, 31.5, 2128}, // last day of the table's last year
          {49673.0 + 366.0, 1, 1.5, 2129},   // and past it
          {-1.0, 12, 31.5, 1991},
          {std::nan(""), 1, 1.0, 1992}}) {
        int32_t m = 0, y = 0;
        double d = 0;
        DateOfDayNumber(x, m, d, y);
        EXPECT_EQ(m, month) << x;
        EXPECT_EQ(d, day) << x;
        EXPECT_EQ(y, year) << x;
    }
}

// Day numbers and dates agree both ways far beyond the table, across the reform
// (where 4 October 1582 is followed by 15 October) and into negative years.
TEST(Calendar, DayNumbersRoundTripFarOut) {
    int32_t prevYear = 0, prevMonth = 0;
    double prevDay = 0;
    // The day before the loop's first one seeds the comparison with the previous date.
    DateOfDayNumber(-800000.0, prevMonth, prevDay, prevYear);
    for (double x = -800000.0 + 1; x <= 800000.0; x += 1.0) {
        int32_t month = 0, year = 0;
        double day = 0;
        DateOfDayNumber(x, month, day, year);
        ASSERT_EQ(DayNumber(month, year, day), x);
        const bool nextDay = month == prevMonth && year == prevYear && day == prevDay + 1;
        const bool nextMonth = (month == prevMonth + 1 && year == prevYear) ||
                               (month == 1 && prevMonth == 12 && year == prevYear + 1);
        // Noon on the 15th after noon on the 4th is the one jump allowed inside a month.
        const bool reformGap = year == 1582 && month == 10 && day == 15.5 && prevDay == 4.5;
        ASSERT_TRUE(nextDay || (nextMonth && day == 1.5) || reformGap)
            << year << "-" << month << "-" << day;
        if (nextMonth) {
            // October 1582 has 21 days but ends on the 31st.
            const int32_t lastDay = MonthLength(prevMonth, prevYear) +
                                    (prevYear == ReformYear && prevMonth == 10 ? 10 : 0);
            // For October 1582 this is 21 + 10 + 0.5 = 31.5, noon on the 31st.
            ASSERT_EQ(prevDay, lastDay + 0.5) << prevYear << "-" << prevMonth;
        }
        prevYear = year, prevMonth = month, prevDay = day;
    }
}

TEST(Calendar, FloorModulo) {
    struct Case {
        int32_t a, b, r;
    };
    // The remainder takes the divisor's sign, unlike C++'s %: -1 gives 86399. INT32_MIN is -24856
    // * 86400 + 74752. A zero or negative divisor gives 0.
    for (auto [a, b, r] : {Case{-1, 86400, 86399},
                           {-86400, 86400, 0},
                           {86400, 86400, 0},
                           {5, 86400, 5},
                           {INT32_MIN, 86400, 74752},
                           {INT32_MAX, 86400, 11647},
                           {7, 0, 0},
                           {7, -3, 0}}) {
        EXPECT_EQ(FloorModulo(a, b), r) << a << " mod " << b;
    }
}

// The day index both ways, around the edges of its 32-bit lanes and out to the ends
// of the 32-bit years: every index comes back, and the next index is the next date.
TEST(Calendar, DayIndexRoundTripsOverTheWholeYearRange) {
    // The loop below reads from edge - 1001 to edge + 1000. The offsets -1000 and +1001 therefore
    // make it end exactly on the last day of INT32_MAX and begin on the first of INT32_MIN, so no
    // year leaves int32_t.
    const int64_t edges[] = {ReformDayIndex,
                             (int64_t{1} << 30) - detail::GregorianFirstDay,
                             DaysFromCivil(1 << 20, 1, 1),
                             DaysFromCivil(1 << 20, 3, 1),
                             DaysFromCivil(INT32_MAX, 12, 31) - 1000,
                             DaysFromCivil(INT32_MIN, 1, 1) + 1001,
                             DaysFromCivil(-4713, 1, 1)};
    for (const int64_t edge : edges) {
        int32_t year = 0, month = 0, day = 0;
        CivilFromDays(edge - 1001, year, month, day);
        for (int64_t index = edge - 1000; index <= edge + 1000; ++index) {
            int32_t y = 0, m = 0, d = 0;
            CivilFromDays(index, y, m, d);
            ASSERT_EQ(DaysFromCivil(y, m, d), index) << y << "-" << m << "-" << d;
            const bool nextDay = y == year && m == month && d == day + 1;
            const bool nextMonth = d == 1 && ((y == year && m == month + 1) ||
                                              (y == year + 1 && m == 1 && month == 12));
            const bool reform = y == ReformYear && m == ReformMonth && d == FirstGregorianDay;
            ASSERT_TRUE(nextDay || nextMonth || reform) << y << "-" << m << "-" << d;
            year = y, month = m, day = d;
        }
    }
}

// Every Gregorian day <chrono> can name, both ways.
TEST(Calendar, DayIndexMatchesStandardCalendar) {
    using namespace std::chrono;
    // Index 0 is 1 January 1992; earlier days have negative indexes.
    const sys_days first{year{1992} / January / 1};
    for (sys_days d{year{ReformYear} / October / FirstGregorianDay};
         d <= sys_days{year{32767} / December / 31}; d += days{1}) {
        const year_month_day ymd{d};
        const auto y = static_cast<int32_t>(ymd.year());
        const auto m = static_cast<int32_t>(unsigned(ymd.month()));
        const auto dd = static_cast<int32_t>(unsigned(ymd.day()));
        const int64_t index = (d - first).count();
        ASSERT_EQ(DaysFromCivil(y, m, dd), index) << y << "-" << m << "-" << dd;
        int32_t y2 = 0, m2 = 0, d2 = 0;
        CivilFromDays(index, y2, m2, d2);
        ASSERT_EQ(y2, y);
        ASSERT_EQ(m2, m);
        ASSERT_EQ(d2, dd);
    }
}
