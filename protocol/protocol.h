// The time service's wire protocol, the one place it is written down: the window
// other programs find the service by, the message they send it, the request codes
// it carries in WPARAM, the guard's name, the switches it serves with and the time
// value's type. Everything that speaks the protocol takes it from here;
// client/timeservice.h is checked against it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace protocol {

inline constexpr uint32_t WmUser = 0x0400;
inline constexpr uint32_t WM_TIMESERVICE = WmUser + 2000; // 3024, 0x0BD0

// Compared with the whole WPARAM: only these exact values do anything. Every reply
// but the time is 0.
inline constexpr uint16_t TS_CLOSE = 1;    // close, unless locked; sent or posted
inline constexpr uint16_t TS_GETTIME = 2;  // reply: the local time; sent, a posted reply is lost
inline constexpr uint16_t TS_REGISTER = 3; // record LPARAM as the client value
inline constexpr uint16_t TS_LOCK = 5;     // hold open against close requests (16-bit count)
inline constexpr uint16_t TS_UNLOCK = 6;   // release one hold

// The service's one top-level window: its class (the form's class) and caption.
inline constexpr char ServiceClassName[] = "TfrmZentibTimeProvider";
inline constexpr char ServiceCaption[] = "Timeprovider";

// The single-instance guard's mutex, named after the service's window class; without
// a namespace prefix it holds within one log-on session.
inline constexpr const char* MutexName = ServiceClassName;

// What every start of the service passes after its program's quoted path: it stays
// up only with both switches. The installer's sources, which cannot include this
// header, say the same (scripts/check.sh compares them).
inline constexpr char ServiceSwitches[] = "/C /I";
// The same for the wide calls of Win32 (the switches are ASCII).
inline constexpr std::array<wchar_t, sizeof ServiceSwitches> WideServiceSwitches = [] {
    std::array<wchar_t, sizeof ServiceSwitches> wide{};
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<wchar_t>(ServiceSwitches[i]);
    return wide;
}();

// Local wall-clock seconds from 2060-01-01 00:00:00, negative before.
using TimeSeconds = int32_t;

} // namespace protocol
