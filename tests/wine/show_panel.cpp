// Brings the running service's diagnostic panel into view and presses its button,
// for a screenshot. Normal use never shows the panel.
#include <windows.h>

#include <cstdio>

int main() {
    const HWND w = FindWindowA("TfrmZentibTimeProvider", "Timeprovider");
    if (!w) {
        std::fprintf(stderr, "show_panel: no service window\n");
        return 1;
    }
    SetWindowPos(w, HWND_TOP, 0, 0, 333, 170, SWP_SHOWWINDOW);
    if (HWND button = FindWindowExA(w, nullptr, "Button", "Button1"))
        SendMessageA(button, BM_CLICK, 0, 0);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    return 0;
}
