#include "calendar.h"
#include "daynumbers.h"
#include "secondsclock.h"

// The year table and the epoch are fixed at compile time; these pin them down.
namespace timecalc {
namespace {

// The year table, summed from the year lengths, is the integer path's own count.
constexpr bool TableMatchesTheDayIndex() {
    for (int32_t k = 0; k < YearStartTableSize; ++k)
        if (YearStartTable[k] != DaysFromCivil(FirstTableYear + k, 1, 1)) return false;
    return true;
}

// The integer path agrees with the month and year lengths of the rules, across the
// reform and far beyond the table.
constexpr bool LengthsMatchTheDayIndex(int32_t from, int32_t to) {
    for (int32_t y = from; y <= to; ++y) {
        if (DaysFromCivil(y + 1, 1, 1) - DaysFromCivil(y, 1, 1) != YearLength(y)) return false;
        for (int32_t m = 1; m <= 12; ++m) {
            const int64_t length = DaysFromCivil(y, m + 1, 1) - DaysFromCivil(y, m, 1);
            if (length != MonthLength(m, y)) return false;
        }
    }
    return true;
}

static_assert(YearStartTable[0] == 0 && YearStartTable[1] == 366 && YearStartTable[8] == 2922);
static_assert(YearStartTable[2024 - 1992] == 11688 && YearStartTable[2060 - 1992] == 24837);
static_assert(YearStartTable[2100 - 1992] == 39447 && YearStartTable[136] == 49673);
static_assert(TableMatchesTheDayIndex());
static_assert(LengthsMatchTheDayIndex(1500, 1700) && LengthsMatchTheDayIndex(1890, 2410));
static_assert(ReformDayIndex == DaysFromCivil(ReformYear, ReformMonth, 4) + 1);
static_assert(EpochDayIndex == 24837 && EpochDayNumber == EpochDayIndex - 1);
static_assert(DayNumber(1, 1992, 1.0) == -0.5 && DayNumber(1, 2060, 1.0) == 24836.5);

} // namespace
} // namespace timecalc
