#include "calendar.h"
#include "secondsclock.h"

// The year table and the epoch are fixed at compile time; these pin them down.
namespace timecalc {
namespace {

constexpr bool TableMatchesRules() {
    for (int32_t k = 0; k < YearStartTableSize; ++k)
        if (YearStartTable[k] != detail::DaysBeforeYearByRule(FirstTableYear + k)) return false;
    return true;
}

static_assert(YearStartTable[0] == 0 && YearStartTable[1] == 366 && YearStartTable[8] == 2922);
static_assert(YearStartTable[2024 - 1992] == 11688 && YearStartTable[2060 - 1992] == 24837);
static_assert(YearStartTable[2100 - 1992] == 39447 && YearStartTable[136] == 49673);
static_assert(TableMatchesRules());
static_assert(detail::DaysBeforeYearByRule(1583) - detail::DaysBeforeYearByRule(1582) == 355);
static_assert(EpochDayNumber == 24836);
static_assert(DayNumber(1, 1992, 1.0) == -0.5 && DayNumber(1, 2060, 1.0) == 24836.5);

} // namespace
} // namespace timecalc
