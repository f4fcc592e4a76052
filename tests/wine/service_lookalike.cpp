// Another program with a window of the service's class and caption, for the tests of
// the tool that must tell it from the service. Its one argument says how its window
// behaves:
//   ends-when-closed   ends its program when it is closed
//   ends-as-it-closes  ends its program as a close reaches it: the sender gets no answer
//   ends-at-a-request  ends its program at the service's close request
//   an-hour-ahead      answers the time an hour ahead of the local time, and ends its
//                      program when closed or asked to close
#include "protocol/protocol.h"
#include "tests/common/chrono_oracle.h"

#include <windows.h>

#include <cstring>

namespace {

LRESULT CALLBACK EndsItsProgramWhenClosed(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK EndsItsProgramAsItCloses(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) ExitProcess(0); // the sender gets no answer
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK EndsItsProgramAtARequest(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == protocol::WM_TIMESERVICE && wParam == protocol::TS_CLOSE) ExitProcess(0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int64_t LocalSecondsNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return oracle::Encode({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond});
}

LRESULT CALLBACK AnswersAnHourAhead(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == protocol::WM_TIMESERVICE && wParam == protocol::TS_GETTIME)
        return static_cast<LRESULT>(LocalSecondsNow() + 3600);
    if (msg == WM_CLOSE || (msg == protocol::WM_TIMESERVICE && wParam == protocol::TS_CLOSE))
        ExitProcess(0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct TBehaviour {
    const char* name;
    WNDPROC procedure;
};

constexpr TBehaviour Behaviours[] = {
    {"ends-when-closed", EndsItsProgramWhenClosed},
    {"ends-as-it-closes", EndsItsProgramAsItCloses},
    {"ends-at-a-request", EndsItsProgramAtARequest},
    {"an-hour-ahead", AnswersAnHourAhead},
};

} // namespace

int main(int argc, char** argv) {
    WNDPROC procedure = nullptr;
    for (const TBehaviour& b : Behaviours)
        if (argc == 2 && std::strcmp(argv[1], b.name) == 0) procedure = b.procedure;
    if (!procedure) return 2;
    WNDCLASSA wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = protocol::ServiceClassName;
    if (!RegisterClassA(&wc)) return 1;
    if (!CreateWindowExA(0, protocol::ServiceClassName, protocol::ServiceCaption, WS_POPUP, -100,
                         -100, 20, 20, nullptr, nullptr, wc.hInstance, nullptr))
        return 1;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0)
        DispatchMessageA(&m);
    return 0;
}
