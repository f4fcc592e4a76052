#include "platform/localclock.h"
#include "timecalc/secondsclock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Runs the test body in a zone, with the zone of the process put back afterwards.
class InZone {
  public:
    explicit InZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) FOld = old, FHadOne = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;
    ~InZone() {
        if (FHadOne)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string FOld;
    bool FHadOne = false;
};

// The clock the local clock reads itself: time() may come from a coarser one, a
// tick behind at a second's turn.
int64_t UtcSeconds() {
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    const std::time_t now = precise.tv_sec;
    std::tm t{};
    gmtime_r(&now, &t);
    return timecalc::PartsToSeconds(t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min,
                                    t.tm_sec);
}

} // namespace

// The local clock reads local time, not UTC: in a zone 5 h 30 min ahead of UTC, with
// no daylight-saving time, its value is UTC read around it plus that offset.
TEST(LocalClock, ReadsLocalTime) {
    const InZone kolkata("Asia/Kolkata");
    constexpr int64_t Offset = 19800;
    const int64_t before = UtcSeconds();
    const int64_t value = timecalc::DateTimeToSeconds(platform::LocalNow());
    const int64_t after = UtcSeconds();
    EXPECT_LE(before + Offset, value);
    EXPECT_LE(value, after + Offset);
}
