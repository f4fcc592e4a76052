// The local time zone as the system keeps it: its offset and name now, and the
// local wall-clock time of any instant by its rules.
#pragma once

#include "timecalc/localdatetime.h"

#include <cstdint>
#include <string>

namespace platform {

struct TZoneNow {
    int32_t offsetSeconds = 0; // east of UTC
    std::string name;          // UTF-8, as the system names the zone's present time
};

TZoneNow CurrentZone();

// unixSeconds from 1970-01-01 00:00:00 UTC. False when the system cannot tell; why
// then says why, in a text that lasts as long as the program. Safe on several
// threads at once.
bool LocalAt(int64_t unixSeconds, timecalc::TLocalDateTime& local, const char*& why) noexcept;

} // namespace platform
