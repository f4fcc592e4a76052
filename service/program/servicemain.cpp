#include "servicemain.h"

#include "instance/NichtDoppeltStarten.h"
#include "timeprov.h"

namespace service {

int RunService(forms::TCreationCalls& calls) noexcept {
    try {
        // Before any window exists, so that a second copy shows nothing.
        const instance::NichtDoppeltStarten guard;
        if (guard.AnotherCopyRuns()) return 0;

        forms::TApplication application(calls);
        if (!application.Initialize()) return 0;
        auto* frmZentibTimeProvider = application.CreateForm<TfrmZentibTimeProvider>();
        if (!frmZentibTimeProvider) return 0;
        application.Run();
    } catch (...) {
        // Outside the window procedures, which catch their own: the forms and the guard
        // have been given up on the way here.
    }
    return 0;
}

} // namespace service
