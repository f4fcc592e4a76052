// The client library's conversions through its C interface, as a client program
// calls them.
#include "client/timeservice.h"

#include <gtest/gtest.h>

#include <climits>

// Pins the result code and the output for each outcome. Seconds count from 2060-01-01 00:00:00, so
// the 32-bit range ends at 1991-12-13 20:45:52 and 2128-01-20 03:14:07; one second past either end
// is out of range, while a date or time that does not exist has its own code.
TEST(ClientLibrary, EncodeTellsEachOutcomeApart) {
    struct Case {
        TimeServiceDateTime t;
        TimeServiceEncodeResult result;
        TimeServiceSeconds seconds; // when encoded
    };
    // No encoded row expects 7, so finding it afterwards shows that a failed call left the output
    // alone.
    constexpr TimeServiceSeconds Untouched = 7;
    const Case cases[] = {
        {{2060, 1, 1, 0, 0, 0}, TIMESERVICE_ENCODED, 0},
        {{2024, 1, 1, 0, 0, 0}, TIMESERVICE_ENCODED, -1136073600},
        {{1991, 12, 13, 20, 45, 52}, TIMESERVICE_ENCODED, INT32_MIN},
        {{2128, 1, 20, 3, 14, 7}, TIMESERVICE_ENCODED, INT32_MAX},
        {{1991, 12, 13, 20, 45, 51}, TIMESERVICE_OUT_OF_RANGE, Untouched},
        {{2128, 1, 20, 3, 14, 8}, TIMESERVICE_OUT_OF_RANGE, Untouched},
        {{1800, 6, 1, 12, 0, 0}, TIMESERVICE_OUT_OF_RANGE, Untouched},
        {{2023, 2, 29, 0, 0, 0}, TIMESERVICE_NO_SUCH_DATETIME, Untouched},
        {{2060, 1, 1, 24, 0, 0}, TIMESERVICE_NO_SUCH_DATETIME, Untouched},
        {{2060, 13, 1, 0, 0, 0}, TIMESERVICE_NO_SUCH_DATETIME, Untouched},
        {{1582, 10, 10, 0, 0, 0}, TIMESERVICE_NO_SUCH_DATETIME, Untouched},
    };
    for (const Case& c : cases) {
        TimeServiceSeconds seconds = Untouched;
        EXPECT_EQ(TimeServiceEncode(&c.t, &seconds), c.result) << c.t.year << "-" << c.t.month;
        EXPECT_EQ(seconds, c.seconds) << c.t.year << "-" << c.t.month << "-" << c.t.day;
        // After a failure seconds holds the marker, not an encoded time, so there is nothing to
        // decode.
        if (c.result != TIMESERVICE_ENCODED) continue;
        TimeServiceDateTime back{};
        TimeServiceDecode(seconds, &back);
        EXPECT_EQ(back.year, c.t.year);
        EXPECT_EQ(back.second, c.t.second);
    }
}
