#include "servicemain.h"

#include "endbound.h"
#include "instance/NichtDoppeltStarten.h"
#include "platform/dllsearch.h"
#include "service/core/switches.h"
#include "startup.h"
#include "timeprov.h"

#include <windows.h>

namespace service {

int RunService(forms::TCreationCalls& calls) noexcept {
    // Before anything loads a DLL on the service's behalf: it may run elevated (started
    // by an installer, or at an administrator's log-on).
    platform::SearchSystemFolderOnly();
    try {
        // Before the guard: a copy nobody could reach never takes it.
        const bool staysUp = ReadSwitches(GetCommandLineA()).StaysUp();
        if (staysUp) {
            TDesktopShellStart shell;
            if (int exitCode = 0;
                !ServesAfterStart(ReadTokenFacts(), GetCommandLineA(), shell, exitCode))
                return exitCode;
        }
        // Before any window exists, so that a second copy shows nothing.
        instance::NichtDoppeltStarten guard;
        if (guard.AnotherCopyRuns()) return 0;

        forms::TApplication application(calls);
        if (!application.Initialize()) return 0;
        auto* frmZentibTimeProvider = application.CreateForm<TfrmZentibTimeProvider>();
        if (!frmZentibTimeProvider) return 0;
        // At requests, since the service sets no timer: a copy that serves without the
        // guard ends once another copy holds it.
        frmZentibTimeProvider->OnRequest = [&guard] { return guard.HoldWhenFree(); };
        if (staysUp) RegisterForRestart();
        application.OnTerminate = EndWithinBound;
        application.Run();
        // The loop has ended: the process ends here with exit code 0, the guard still
        // held, and no destructor runs. The system destroys the windows as the thread
        // ends and only then closes the process's handles, the guard's among them, so
        // no start finds the guard free while a window of this copy can still be
        // found. Destroying them one by one first would cost a round trip to the
        // display for each under X. The teardown of the objects above serves only the
        // starts that fail before the loop.
        ExitProcess(0);
    } catch (...) {
        // Outside the window procedures, which catch their own: the forms and the guard
        // have been given up on the way here.
    }
    return 0;
}

} // namespace service
