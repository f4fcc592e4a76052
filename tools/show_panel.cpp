// Brings the running service's diagnostic panel into view and presses its button,
// for the screenshot of the documentation (scripts/panel-screenshot.sh). Normal use
// never shows the panel.
#include "protocol/protocol.h"

#include <windows.h>

#include <cstdio>

int main() {
    const HWND w = FindWindowA(protocol::ServiceClassName, protocol::ServiceCaption);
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
