/*
 * Takes the local time from Windows and converts it with FromSystemTime.
 */
#include "localclock.h"
#include "win32time.h"

namespace platform {

timecalc::TLocalDateTime LocalNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return FromSystemTime(st);
}

} // namespace platform
