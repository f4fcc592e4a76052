// timeprov.exe: stays up, invisible, when started with both /C and /I, and hands
// other programs the local time through WM_TIMESERVICE.
#include "instance/NichtDoppeltStarten.h"
#include "timeprov.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        // Before any window exists, so that a second copy shows nothing.
        const instance::NichtDoppeltStarten guard;
        if (guard.AnotherCopyRuns()) return 0;

        forms::TApplication application;
        application.Initialize();
        auto* frmZentibTimeProvider = application.CreateForm<service::TfrmZentibTimeProvider>();
        (void)frmZentibTimeProvider;
        application.Run();
    } catch (...) {
        // Failures are absorbed: the exit code is 0 on every path.
    }
    return 0;
}
