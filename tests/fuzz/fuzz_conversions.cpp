// Decoding then encoding gives every value back; nothing out of range is undefined.
#include "timecalc/secondsclock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace timecalc;

// The blocks are chosen by size alone and read overlapping bytes, so an input of 24 bytes runs all
// three and one under 4 bytes checks nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 4) {
        TimeSeconds s;
        std::memcpy(&s, data, 4);
        int32_t month, day, year, hour, minute, second;
        SecondsToParts(s, month, day, year, hour, minute, second);
        if (!IsValidDateTime(month, day, year, hour, minute, second)) std::abort();
        if (PartsToSeconds(month, day, year, hour, minute, second) != s) std::abort();
        TimeSeconds checked = 0;
        if (!TryPartsToSeconds(month, day, year, hour, minute, second, checked) || checked != s)
            std::abort();
    }
    if (size >= 24) {
        // Arbitrary parts: defined results; valid ones that fit agree with the checked form.
        int32_t p[6];
        std::memcpy(p, data, 24);
        const TimeSeconds wrapped = PartsToSeconds(p[0], p[1], p[2], p[3], p[4], p[5]);
        TimeSeconds checked = 0;
        // When the checked form refuses the parts, the wrapped value is compared with nothing;
        // that PartsToSeconds returned at all is then the test.
        if (TryPartsToSeconds(p[0], p[1], p[2], p[3], p[4], p[5], checked) && checked != wrapped)
            std::abort();
    }
    if (size >= 12) {
        double x;
        int32_t month, year;
        std::memcpy(&x, data + 4, 8);
        double day = 0;
        DateOfDayNumber(x, month, day, year);
        (void)DayNumber(month, year, day);
        // Casting a double outside the int32_t range is undefined, so the test itself must avoid
        // it: NaN, negatives and values from 1e6 up become 1.
        int32_t m, d;
        (void)MonthDayOf(year, static_cast<int32_t>(x > 0 && x < 1e6 ? x : 1), m, d);
        (void)DayNumber(year, month, x);
    }
    return 0;
}
