// The service's one window message and its request codes (carried in WPARAM).
#pragma once

#include <cstdint>

namespace service {

inline constexpr uint32_t WmUser = 0x0400;
inline constexpr uint32_t WM_TIMESERVICE = WmUser + 2000; // 3024, 0x0BD0

inline constexpr uint16_t TS_CLOSE = 1;    // close, unless locked
inline constexpr uint16_t TS_GETTIME = 2;  // reply: the local time as TimeSeconds
inline constexpr uint16_t TS_REGISTER = 3; // record LPARAM as the client value
inline constexpr uint16_t TS_LOCK = 5;     // hold open against close requests
inline constexpr uint16_t TS_UNLOCK = 6;   // release one hold

// The window other programs find the service by.
inline constexpr const char* ServiceClassName = "TfrmZentibTimeProvider";
inline constexpr const char* ServiceCaption = "Timeprovider";

} // namespace service
