#include "platform/localclock.h"
#include "timecalc/secondsclock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// The local clock reads local time, not UTC: its value agrees with the C library's
// own local time read around it.
TEST(LocalClock, ReadsLocalTime) {
    auto local = [] {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return timecalc::PartsToSeconds(t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour,
                                        t.tm_min, t.tm_sec);
    };
    const auto before = local();
    const auto value = timecalc::DateTimeToSeconds(platform::LocalNow());
    const auto after = local();
    EXPECT_LE(before, value);
    EXPECT_LE(value, after);
}
