/*
 * Checks that an instant is turned into local time by the rules of the year it falls in locally,
 * which near New Year can differ from the universal year. A fake zone holds one offset per year
 * and records which years it is asked for, so the tests pin both the result and the number of
 * lookups.
 */
#include "platform/yearrules.h"
#include "tests/common/chrono_oracle.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using namespace std::chrono;

// A zone whose offset goes by the year of the local time, as a zone that moved its
// standard time at New Year keeps it: the instant's local time by the rules of the
// year asked for, and the years asked for.
struct TYearlyZone {
    std::map<int32_t, seconds> offsets;
    std::vector<int32_t> asked;

    // The year is recorded before the lookup, so a failed question counts too. An unknown year
    // returns false and leaves the local time untouched.
    bool operator()(sys_seconds instant, int32_t year, timecalc::TLocalDateTime& local) {
        asked.push_back(year);
        const auto found = offsets.find(year);
        if (found == offsets.end()) return false;
        // Decode counts seconds from Epoch2060, so the shifted instant is first made relative to
        // it.
        const oracle::TCivil c = oracle::Decode(
            (instant + found->second - sys_seconds{oracle::Epoch2060.time_since_epoch()}).count());
        local = {c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, 0};
        return true;
    }
};

} // namespace

TEST(YearRules, EachInstantTakesTheRulesOfItsLocalYear) {
    struct Case {
        const char* name;
        std::map<int32_t, seconds> offsets;
        sys_seconds instant;
        timecalc::TLocalDateTime local;
        std::vector<int32_t> asked;
    };
    const sys_seconds newYear2025 = sys_days{2025y / January / 1};
    const sys_seconds newYear2026 = sys_days{2026y / January / 1};
    const std::map<int32_t, seconds> west{{2024, -3h}, {2025, -2h}}, east{{2025, 14h}, {2026, 13h}};
    // In the west at 01:00 on 1 January 2025, the 2025 offset of -2h gives 23:00 on 31 December
    // 2024; that is another year, so 2024 is asked and its -3h gives 22:00. A second question
    // comes only when the first answer changes the year.
    const Case cases[] = {
        {"midsummer", west, sys_days{2025y / July / 1}, {2025, 6, 30, 22, 0, 0, 0}, {2025}},
        {"west, the universal year begun, the local not",
         west,
         newYear2025 + 1h,
         {2024, 12, 31, 22, 0, 0, 0},
         {2025, 2024}},
        {"west, both years begun", west, newYear2025 + 3h, {2025, 1, 1, 1, 0, 0, 0}, {2025}},
        {"east, the local year begun, the universal not",
         east,
         newYear2026 - 12h,
         {2026, 1, 1, 1, 0, 0, 0},
         {2025, 2026}},
    };
    for (const Case& c : cases) {
        TYearlyZone zone{c.offsets, {}};
        timecalc::TLocalDateTime local;
        const int32_t universalYear = int32_t{year_month_day{floor<days>(c.instant)}.year()};
        ASSERT_TRUE(platform::LocalByTheRulesOfItsYear(
            universalYear,
            [&](int32_t y, timecalc::TLocalDateTime& l) { return zone(c.instant, y, l); }, local))
            << c.name;
        EXPECT_EQ(local, c.local) << c.name;
        EXPECT_EQ(zone.asked, c.asked) << c.name;
    }
}

// With no offsets the first question fails. With 2025 alone, the first answer falls in 2024 and
// the second question fails; the first answer must not be returned instead.
TEST(YearRules, AYearTheSystemCannotTellIsAFailure) {
    for (const std::map<int32_t, seconds>& offsets :
         {std::map<int32_t, seconds>{}, std::map<int32_t, seconds>{{2025, -2h}}}) {
        TYearlyZone zone{offsets, {}};
        timecalc::TLocalDateTime local;
        const sys_seconds instant = sys_days{2025y / January / 1} + 1h;
        EXPECT_FALSE(platform::LocalByTheRulesOfItsYear(
            2025, [&](int32_t y, timecalc::TLocalDateTime& l) { return zone(instant, y, l); },
            local));
    }
}
