// Between the platform's SYSTEMTIME and our local date-time.
#pragma once

#include "timecalc/localdatetime.h"

#include <windows.h>

namespace platform {

// The values go in by position, so their order must match the members of TLocalDateTime; the day
// of the week is dropped.
inline timecalc::TLocalDateTime FromSystemTime(const SYSTEMTIME& st) {
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

inline SYSTEMTIME ToSystemTime(const timecalc::TLocalDateTime& t) {
    // Zeroed first, since wDayOfWeek is not set below.
    SYSTEMTIME st{};
    // WORD holds 0 to 65535; a value outside that range wraps.
    st.wYear = static_cast<WORD>(t.Year);
    st.wMonth = static_cast<WORD>(t.Month);
    st.wDay = static_cast<WORD>(t.Day);
    st.wHour = static_cast<WORD>(t.Hour);
    st.wMinute = static_cast<WORD>(t.Minute);
    st.wSecond = static_cast<WORD>(t.Second);
    st.wMilliseconds = static_cast<WORD>(t.Millisecond);
    return st;
}

} // namespace platform
