// The floor to compare the service against: one plain window that answers the same
// message number with the local time of day, and nothing else.
#include "protocol/protocol.h"

#include <windows.h>

static LRESULT CALLBACK BareProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == protocol::WM_TIMESERVICE) {
        if (wParam != protocol::TS_GETTIME) return 0;
        SYSTEMTIME st;
        GetLocalTime(&st);
        return st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = BareProc;
    wc.hInstance = instance;
    wc.lpszClassName = "BareTimeWindow";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "BareTimeWindow", "BareTime", WS_OVERLAPPEDWINDOW, -100, -100, 20,
                             20, nullptr, nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0)
        DispatchMessageA(&m);
    return 0;
}
