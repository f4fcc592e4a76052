// The service with its diagnostic panel in view and its button pressed, for the
// screenshot of the documentation (scripts/panel-screenshot.sh). The service's
// windows keep the place this program gives them, so the panel is shown from inside:
// this is the service form itself, placed on the screen. Started with /C /I, it
// serves until it is closed, as the service does. Normal use never shows the panel.
#include "service/program/timeprov.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    forms::TApplication application;
    if (!application.Initialize()) return 1;
    auto* form = application.CreateForm<service::TfrmZentibTimeProvider>();
    if (!form) return 1;
    // Its panel (the client area) at the top left of the screen, as large as designed
    // at its DPI; the frame and caption around it lie off the screen.
    const forms::TBounds size = form->Scaled(form->DesignBounds());
    RECT frame{0, 0, size.Width, size.Height};
    const HWND window = form->Handle();
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    form->SetBounds(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
    // Sent from the form's own thread: a click posted to a control is refused.
    SendMessageA(form->Button1.Handle(), BM_CLICK, 0, 0);
    application.Run();
    return 0;
}
