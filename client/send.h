// The send every request of the client library makes. A test program linking the
// static library exchanges it, to meet the failures that Windows gives and Wine
// never does (a copy at a higher integrity level refusing a send).
#pragma once

#ifdef _WIN32
#include "timeservice.h"

#include <windows.h>

namespace timeservice_detail {

using TSend = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR);

// Sets the send, SendMessageTimeoutA unless exchanged; returns the one before.
TSend ExchangeSend(TSend send) noexcept;

// The time-out a send is given for timeoutMs: 0 is the shortest wait there is, 1 ms,
// since a send given 0 waits for ever under Wine. Every send of the library and of
// timeprovctl goes through it.
constexpr UINT Bounded(DWORD timeoutMs) noexcept {
    return timeoutMs ? timeoutMs : 1;
}

// One request to this window, as TimeServiceRequest makes it to the window it found:
// TIMESERVICE_NOT_RUNNING when the window has gone or is going. For a program that
// finds the service by more than the protocol's class and caption (timeprovctl).
TimeServiceStatus RequestTo(HWND window, WPARAM code, LPARAM lParam, DWORD timeoutMs,
                            LRESULT* reply) noexcept;

} // namespace timeservice_detail
#endif
