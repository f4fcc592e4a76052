#include "tests/common/chrono_oracle.h"
#include "timecalc/secondsclock.h"

#include <gtest/gtest.h>

#include <random>

using namespace timecalc;
using oracle::TCivil;

namespace {

TimeSeconds OurEncode(const TCivil& c) {
    return PartsToSeconds(c.Month, c.Day, c.Year, c.Hour, c.Minute, c.Second);
}

TCivil OurDecode(TimeSeconds s) {
    TCivil c{};
    SecondsToParts(s, c.Month, c.Day, c.Year, c.Hour, c.Minute, c.Second);
    return c;
}

} // namespace

TEST(SecondsClock, KnownValuesBothWays) {
    struct Case {
        TCivil civil;
        TimeSeconds seconds;
    };
    const Case cases[] = {
        {{2060, 1, 1, 0, 0, 0}, 0},
        {{2060, 1, 1, 0, 0, 1}, 1},
        {{2060, 1, 2, 0, 0, 0}, 86400},
        {{2059, 12, 31, 23, 59, 59}, -1},
        {{2059, 12, 31, 0, 0, 0}, -86400},
        {{2024, 1, 1, 0, 0, 0}, -1136073600},
        {{2024, 1, 1, 12, 0, 0}, -1136030400},
        {{2023, 12, 31, 23, 59, 59}, -1136073601},
        {{2024, 3, 1, 0, 0, 0}, -1130889600},
        {{2000, 2, 29, 12, 0, 0}, -1888315200},
        {{2100, 3, 1, 0, 0, 0}, 1267401600},
        {{2128, 1, 1, 0, 0, 0}, 2145830400},
        // The first day of the table counts exactly, like every other day.
        {{1992, 1, 1, 0, 0, 0}, -2145916800},
        {{1992, 1, 1, 0, 0, 1}, -2145916799},
        {{1992, 1, 1, 23, 59, 59}, -2145830401},
        {{1992, 1, 2, 0, 0, 0}, -2145830400},
        // The ends of the 32-bit range.
        {{2128, 1, 20, 3, 14, 7}, INT32_MAX},
        {{1991, 12, 13, 20, 45, 52}, INT32_MIN},
    };
    for (const auto& [civil, seconds] : cases) {
        EXPECT_EQ(OurEncode(civil), seconds)
            << civil.Year << "-" << civil.Month << "-" << civil.Day;
        EXPECT_EQ(OurDecode(seconds), civil) << seconds;
    }
}

TEST(SecondsClock, WrapsPastTheRange) {
    EXPECT_EQ(OurEncode({2128, 1, 20, 3, 14, 8}), INT32_MIN);
    EXPECT_EQ(OurEncode({1991, 12, 13, 20, 45, 51}), INT32_MAX);
}

TEST(SecondsClock, DateTimeDropsMilliseconds) {
    const TLocalDateTime t{2024, 1, 1, 12, 0, 0, 999};
    EXPECT_EQ(DateTimeToSeconds(t), -1136030400);
    EXPECT_EQ(SecondsToDateTime(-1136030400), (TLocalDateTime{2024, 1, 1, 12, 0, 0, 0}));
}

// The plain split within a day; below 0, each part the magnitude of the truncated
// quotient, the rest less that part (worked out by hand: -3661 gives 1 hour, then
// -7261 gives 121 minutes, then -14521 gives 14521 seconds).
TEST(SecondsClock, SplitSecondsOfDay) {
    struct Case {
        int32_t r, hour, minute, second;
    };
    for (auto [r, hour, minute, second] : {Case{0, 0, 0, 0},
                                           {59, 0, 0, 59},
                                           {3600, 1, 0, 0},
                                           {43261, 12, 1, 1},
                                           {86399, 23, 59, 59},
                                           {-1, 0, 0, 1},
                                           {-59, 0, 0, 59},
                                           {-3661, 1, 121, 14521},
                                           {-86399, 23, 2819, 338339}}) {
        int32_t h = -1, m = -1, s = -1;
        SplitSecondsOfDay(r, h, m, s);
        EXPECT_EQ((TCivil{0, 0, 0, h, m, s}), (TCivil{0, 0, 0, hour, minute, second})) << r;
    }
}

// Every day of the 32-bit range at the ends and the middle of the day, both ways.
TEST(SecondsClock, EveryDayMatchesStandardCalendar) {
    const int64_t firstMidnight = oracle::Encode({1991, 12, 14, 0, 0, 0});
    for (int64_t midnight = firstMidnight; midnight <= INT32_MAX; midnight += 86400) {
        for (int64_t offset : {0, 1, 43200, 86399}) {
            const int64_t s = midnight + offset;
            if (s > INT32_MAX) break;
            const TCivil civil = oracle::Decode(s);
            ASSERT_EQ(OurDecode(static_cast<TimeSeconds>(s)), civil) << s;
            ASSERT_EQ(OurEncode(civil), s) << s;
        }
    }
}

TEST(SecondsClock, RandomValuesMatchStandardCalendar) {
    std::mt19937 random(20600101);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 1'000'000; ++i) {
        const TimeSeconds s = any(random);
        const TCivil civil = oracle::Decode(s);
        ASSERT_EQ(OurDecode(s), civil) << s;
        ASSERT_EQ(OurEncode(civil), s) << s;
    }
}

// Dates far outside the range still give defined, wrapped values: the exact count
// of seconds taken modulo 2^32, by the same calendar rules.
TEST(SecondsClock, FarDatesWrapTheExactCount) {
    for (TCivil c : {TCivil{1900, 1, 1, 0, 0, 0},
                     {2200, 6, 15, 1, 2, 3},
                     {1583, 1, 1, 0, 0, 0},
                     {9999, 12, 31, 23, 59, 59}}) {
        const auto exact = static_cast<uint32_t>(oracle::Encode(c));
        EXPECT_EQ(static_cast<uint32_t>(OurEncode(c)), exact) << c.Year;
    }
    // Nothing here may overflow a signed type or read outside a table.
    (void)PartsToSeconds(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    (void)PartsToSeconds(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN);
}

// What encode accepts: every part at its limits, and the days of the 1582 reform.
TEST(SecondsClock, ValidDateTimes) {
    struct Case {
        int32_t month, day, year, hour, minute, second;
        bool valid;
    };
    const Case cases[] = {
        {1, 1, 2024, 0, 0, 0, true},    {12, 31, 2024, 23, 59, 59, true},
        {2, 29, 2024, 12, 0, 0, true},  {2, 29, 2023, 12, 0, 0, false},
        {2, 29, 1500, 0, 0, 0, true},   {2, 29, 1900, 0, 0, 0, false},
        {0, 1, 2024, 0, 0, 0, false},   {13, 1, 2024, 0, 0, 0, false},
        {4, 31, 2024, 0, 0, 0, false},  {1, 0, 2024, 0, 0, 0, false},
        {1, 1, 2024, 24, 0, 0, false},  {1, 1, 2024, -1, 0, 0, false},
        {1, 1, 2024, 0, 60, 0, false},  {1, 1, 2024, 0, -1, 0, false},
        {1, 1, 2024, 0, 0, 60, false},  {1, 1, 2024, 0, 0, -1, false},
        {10, 4, 1582, 0, 0, 0, true},   {10, 5, 1582, 0, 0, 0, false},
        {10, 14, 1582, 0, 0, 0, false}, {10, 15, 1582, 0, 0, 0, true},
        {10, 31, 1582, 0, 0, 0, true},  {10, 32, 1582, 0, 0, 0, false},
        {10, 10, 1583, 0, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDateTime(c.month, c.day, c.year, c.hour, c.minute, c.second), c.valid)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
            << c.second;
}
