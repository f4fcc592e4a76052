// The send every request of the client library makes. A test program linking the
// static library exchanges it, to meet the failures that Windows gives and Wine
// never does (a copy at a higher integrity level refusing a send).
#pragma once

#ifdef _WIN32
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

} // namespace timeservice_detail
#endif
