#include "NichtDoppeltStarten.h"

#include "protocol/protocol.h"

namespace instance {
namespace {

HWND ServiceWindow() {
    return FindWindowA(protocol::ServiceClassName, protocol::ServiceCaption);
}

// Whether a service window answers a request that does nothing (code 0).
bool ServiceWindowAnswers() {
    const HWND window = ServiceWindow();
    DWORD_PTR ignored = 0;
    return window && SendMessageTimeoutA(window, protocol::WM_TIMESERVICE, 0, 0,
                                         SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                         NichtDoppeltStarten::AnswerWaitMs, &ignored) != 0;
}

// The mutex, owned by this thread, or nullptr: when another copy holds it, or the
// name cannot be had (error set).
HANDLE TakeMutex(DWORD waitMs, DWORD& error) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, protocol::MutexName);
    error = GetLastError();
    if (mutex && error == ERROR_ALREADY_EXISTS) {
        // Not owned: the name was there. Held by a copy, or only open elsewhere?
        const DWORD waited = WaitForSingleObject(mutex, waitMs);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            CloseHandle(mutex);
            return nullptr;
        }
    }
    return mutex;
}

} // namespace

NichtDoppeltStarten::NichtDoppeltStarten() {
    DWORD error = ERROR_SUCCESS;
    FHandle = TakeMutex(HeldWaitMs, error);
    if (FHandle) {
        // Taken: still a copy may serve without it, started while the name was taken.
        FAnotherCopyRuns = ServiceWindowAnswers();
    } else if (error == ERROR_ALREADY_EXISTS) {
        FAnotherCopyRuns = true;
    } else {
        // A name this copy may not open is held by a copy of another integrity level
        // or account: running beside it would put two service windows on one desktop.
        // A name held by an object of another kind tells nothing: then any window of
        // the service's, answering or busy, is another copy.
        FAnotherCopyRuns = error == ERROR_ACCESS_DENIED ||
                           (error == ERROR_INVALID_HANDLE && ServiceWindow() != nullptr);
    }
}

void NichtDoppeltStarten::HoldWhenFree() noexcept {
    if (FHandle || FAnotherCopyRuns) return;
    // At once: a request waits for its answer meanwhile.
    DWORD error = ERROR_SUCCESS;
    FHandle = TakeMutex(0, error);
}

NichtDoppeltStarten::~NichtDoppeltStarten() {
    if (FHandle) CloseHandle(FHandle);
}

} // namespace instance
