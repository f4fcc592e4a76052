// The platform's local date-time as the system uses it: taken apart into its
// parts, built from them, and formatted as text elsewhere.
#pragma once

#include <cstdint>

namespace timecalc {

struct TLocalDateTime {
    int32_t Year = 0;
    int32_t Month = 0; // 1 to 12
    int32_t Day = 0;   // 1 to 31
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
    int32_t Millisecond = 0;

    friend constexpr bool operator==(const TLocalDateTime&, const TLocalDateTime&) = default;
};

} // namespace timecalc
