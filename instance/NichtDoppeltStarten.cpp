#include "NichtDoppeltStarten.h"

#include "protocol/protocol.h"

namespace instance {
namespace {

// A service window that answers within a second.
bool AServiceWindowAnswers() {
    const HWND window = FindWindowA(protocol::ServiceClassName, protocol::ServiceCaption);
    DWORD_PTR reply = 0;
    return window && SendMessageTimeoutA(window, protocol::WM_TIMESERVICE, 0, 0,
                                         SMTO_NORMAL | SMTO_ABORTIFHUNG, 1000, &reply);
}

} // namespace

NichtDoppeltStarten::NichtDoppeltStarten() {
    FHandle = CreateMutexA(nullptr, TRUE, protocol::MutexName);
    const DWORD error = GetLastError();
    if (FHandle && error == ERROR_ALREADY_EXISTS) {
        // Not owned: the name was there. Held by a copy, or only open elsewhere?
        const DWORD waited = WaitForSingleObject(FHandle, HeldWaitMs);
        FAnotherCopyRuns = waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED;
    } else if (!FHandle) {
        // A name this copy may not open is held by a copy of another integrity level
        // or account: running beside it would put two service windows on one desktop.
        FAnotherCopyRuns = error == ERROR_ACCESS_DENIED ||
                           (error == ERROR_INVALID_HANDLE && AServiceWindowAnswers());
    }
}

NichtDoppeltStarten::~NichtDoppeltStarten() {
    if (FHandle) CloseHandle(FHandle);
}

} // namespace instance
