#include "platform/localzonecache.h"
#include "tests/common/chrono_oracle.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

using namespace std::chrono;

// The zones a fake system may have, their offsets from the test's own clock arithmetic.
enum class TKind { North, SouthHalfHour, Fixed, Blinking };

seconds OffsetOf(TKind kind, sys_seconds t) {
    const year y = year_month_day{floor<days>(t)}.year();
    const auto within = [&](sys_seconds from, sys_seconds to) { return from <= t && t < to; };
    switch (kind) {
    case TKind::North: // the last Sundays of March and October, 01:00 UTC
        return within(sys_days{y / March / Sunday[last]} + 1h,
                      sys_days{y / October / Sunday[last]} + 1h)
                   ? 2h
                   : 1h;
    case TKind::SouthHalfHour: // half an hour more from October's first Sunday to April's
        return within(sys_days{y / April / Sunday[1]} - 9h, sys_days{y / October / Sunday[1]} - 9h)
                   ? 10h + 30min
                   : 11h + 0min;
    case TKind::Fixed: return -(3h + 30min);
    case TKind::Blinking: // a change every other day: more than a year's offsets hold
        return floor<days>(t).time_since_epoch().count() % 2 ? 1h : 0h;
    }
    return 0s;
}

// A system's zone the test sets: its clock, the zone it has now (its kind and a
// number that names it), whether it has rules by the year and present rules, and how
// often each was asked.
struct TFakeSystem {
    uint64_t now = 0;
    TKind kind = TKind::North;
    int zone = 1;
    bool byYear = true, present = true;
    uint32_t yearError = 2, presentError = 1450;
    int identities = 0, presentAsked = 0;
    std::map<int32_t, int> yearsAsked;
};

struct TFakeSource {
    // The rules of a year: the zone's kind, and its number, negative for present rules.
    struct TRules {
        TKind kind;
        int zone;
    };
    using TIdentity = int;
    TFakeSystem* system = nullptr;

    uint64_t Milliseconds() const { return system->now; }
    TIdentity Identity() const { return ++system->identities, system->zone; }
    bool RulesOfYear(int32_t year, TRules& rules, uint32_t& error) const {
        ++system->yearsAsked[year];
        if (!system->byYear) return error = system->yearError, false;
        return rules = {system->kind, system->zone}, true;
    }
    bool PresentRules(TRules& rules, uint32_t& error) const {
        ++system->presentAsked;
        if (!system->present) return error = system->presentError, false;
        return rules = {system->kind, -system->zone}, true;
    }
    bool OffsetAt(const TRules& rules, int64_t unixSeconds, int32_t& offset, uint32_t&) const {
        // The zone's number, an hour each, on top: which rules gave it shows.
        offset = static_cast<int32_t>(
            (OffsetOf(rules.kind, sys_seconds{seconds{unixSeconds}}) + hours{rules.zone}).count());
        return true;
    }
};

using TCache = platform::TZoneRulesCache<TFakeSource>;

// The offset of a year's rules, at the middle of the year, in hours beyond the
// zone's own; or the error as a negative number.
int64_t Ask(TCache& cache, int32_t year) {
    uint32_t error = 0;
    const platform::TYearOffsets* offsets = cache.OffsetsOf(year, error);
    if (!offsets) return -int64_t{error} - 1000000;
    const sys_seconds middle = sys_days{std::chrono::year{year} / July / 1};
    return (seconds{offsets->At(middle.time_since_epoch().count())} -
            OffsetOf(TKind::North, middle)) /
           1h;
}

constexpr int64_t Unix2060 = int64_t{oracle::Epoch2060.time_since_epoch().count()} * 86400;

} // namespace

// The local time of every instant is the one its zone's rules give, to the second:
// either side of every change from 2024 to 2030, at the ends of the values' range
// and at random instants over it, in zones north and south, with changes by the hour
// and by half an hour, and in one without changes.
TEST(ZoneRulesCache, GivesTheLocalTimeOfTheRules) {
    std::vector<sys_seconds> instants;
    for (int y = 2024; y <= 2030; ++y)
        for (const sys_seconds change :
             std::initializer_list<sys_seconds>{sys_days{year{y} / March / Sunday[last]} + 1h,
                                                sys_days{year{y} / October / Sunday[last]} + 1h,
                                                sys_days{year{y} / April / Sunday[1]} - 9h,
                                                sys_days{year{y} / October / Sunday[1]} - 9h,
                                                sys_seconds{sys_days{year{y} / 1 / 1}}})
            for (int d = -2; d <= 2; ++d)
                instants.push_back(change + seconds{d});
    std::mt19937 random(2060);
    std::uniform_int_distribution<int64_t> values(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 20000; ++i)
        instants.push_back(sys_seconds{seconds{values(random) + Unix2060}});
    for (const int64_t end : {int64_t{INT32_MIN}, int64_t{INT32_MAX}})
        for (const int64_t d : {-86400, -1, 0, 1, 86400})
            instants.push_back(sys_seconds{seconds{end + Unix2060 + d}});
    for (const TKind kind : {TKind::North, TKind::SouthHalfHour, TKind::Fixed}) {
        TFakeSystem system;
        system.kind = kind;
        system.zone = 0;
        TCache cache(TFakeSource{&system});
        for (const sys_seconds t : instants) {
            const oracle::TCivil c =
                oracle::Decode((t + OffsetOf(kind, t)).time_since_epoch().count() - Unix2060);
            timecalc::TLocalDateTime local;
            int32_t failedYear = 0;
            uint32_t error = 0;
            ASSERT_TRUE(cache.LocalAt(t.time_since_epoch().count(), local, failedYear, error));
            EXPECT_EQ(local, (timecalc::TLocalDateTime{c.Year, c.Month, c.Day, c.Hour, c.Minute,
                                                       c.Second, 0}))
                << static_cast<int>(kind) << " at " << t.time_since_epoch().count();
        }
    }
}

// Every year a value can fall in is read from the system once, however often and in
// whatever order it is asked for; a year beyond them is kept until another is.
TEST(ZoneRulesCache, ReadsEachYearOnce) {
    TFakeSystem system;
    TCache cache(TFakeSource{&system});
    for (int round = 0; round < 3; ++round)
        for (int32_t year = TCache::LastYear; year >= TCache::FirstYear; year -= 7)
            EXPECT_EQ(Ask(cache, year), 1);
    for (int32_t year = TCache::LastYear; year >= TCache::FirstYear; year -= 7)
        EXPECT_EQ(system.yearsAsked[year], 1) << year;
    for (const int32_t year : {1900, 1900, 2200, 1900})
        EXPECT_EQ(Ask(cache, year), 1);
    EXPECT_EQ(system.yearsAsked[1900], 2);
    EXPECT_EQ(system.yearsAsked[2200], 1);
    EXPECT_EQ(system.presentAsked, 0);
    EXPECT_EQ(system.identities, 1);
}

// A zone the system keeps no rules for by name goes by its present rules, in every
// year, read once a year too; with neither, the system's error of the present rules,
// tried again only once a check has come. So are rules whose offset changes more
// often than a year's offsets hold.
TEST(ZoneRulesCache, AZoneWithoutRulesByTheYearTakesItsPresentOnes) {
    TFakeSystem system;
    system.byYear = false;
    TCache cache(TFakeSource{&system});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Ask(cache, 2026), -1);
        EXPECT_EQ(Ask(cache, 1992), -1);
    }
    EXPECT_EQ(system.presentAsked, 2);
    system.present = false;
    system.now = 1000; // the next check drops nothing that was read
    EXPECT_EQ(Ask(cache, 2026), -1);
    EXPECT_EQ(Ask(cache, 2027), -1000000 - 1450);
    system.present = true;
    EXPECT_EQ(Ask(cache, 2027), -1000000 - 1450);
    EXPECT_EQ(system.yearsAsked[2027], 1);
    system.now = 1999;
    EXPECT_EQ(Ask(cache, 2027), -1000000 - 1450);
    system.now = 2000;
    EXPECT_EQ(Ask(cache, 2027), -1);
    EXPECT_EQ(system.yearsAsked[2027], 2);
    // The local time of an instant in a year not read before then names that year.
    system.byYear = system.present = false;
    system.now = 3000;
    timecalc::TLocalDateTime local;
    int32_t failedYear = 0;
    uint32_t error = 0;
    EXPECT_FALSE(cache.LocalAt(sys_seconds{sys_days{2030y / July / 1}}.time_since_epoch().count(),
                               local, failedYear, error));
    EXPECT_EQ(failedYear, 2030);
    EXPECT_EQ(error, 1450u);
    system.byYear = true;
    system.kind = TKind::Blinking;
    system.zone = 5;
    system.now = 4000;
    EXPECT_EQ(Ask(cache, 2026), -1000000 - int64_t{TCache::TooManyChanges});
}

// A change of the system's zone is seen at the first request a second or more after
// the last check, and its rules are read anew; in between, the zone is not asked.
TEST(ZoneRulesCache, SeesAChangeOfZoneWithinASecond) {
    struct Step {
        uint64_t now;
        int zone;
        int64_t offset; // in 2026
        int identities;
    };
    const Step steps[] = {
        {5000, 1, 1, 1}, {5500, 2, 1, 1}, {5999, 2, 1, 1}, {6000, 2, 2, 2}, {6900, 2, 2, 2},
        {7100, 2, 2, 3}, {7100, 1, 2, 3}, {8099, 1, 2, 3}, {8100, 1, 1, 4}, {100000, 1, 1, 5},
    };
    TFakeSystem system;
    TCache cache(TFakeSource{&system});
    for (const Step& step : steps) {
        system.now = step.now;
        system.zone = step.zone;
        EXPECT_EQ(Ask(cache, 2026), step.offset) << step.now;
        EXPECT_EQ(system.identities, step.identities) << step.now;
    }
    EXPECT_EQ(system.yearsAsked[2026], 3);
}

// The words for a year whose rules cannot be had name the year, the system's reason
// and what still converts; a text is kept once, and stays.
TEST(ZoneRulesCache, AFailureHasWordsOfItsOwn) {
    EXPECT_EQ(platform::ZoneRulesFailure(2026, "The system cannot find the file specified (2)"),
              "the local zone's rules for 2026 cannot be read: The system cannot find the file "
              "specified (2); a local date-time without an offset still converts");
    const char* kept = platform::KeptText(platform::ZoneRulesFailure(2026, "x"));
    EXPECT_EQ(platform::KeptText(platform::ZoneRulesFailure(2026, "x")), kept);
    EXPECT_NE(platform::KeptText(platform::ZoneRulesFailure(2027, "x")), kept);
    EXPECT_EQ(std::string(kept), platform::ZoneRulesFailure(2026, "x"));
}
