#include "NichtDoppeltStarten.h"

#include "protocol/protocol.h"

namespace instance {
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
        // A name held by an object of another kind tells nothing: then any window of
        // the service's, answering or busy, is another copy.
        FAnotherCopyRuns =
            error == ERROR_ACCESS_DENIED ||
            (error == ERROR_INVALID_HANDLE &&
             FindWindowA(protocol::ServiceClassName, protocol::ServiceCaption) != nullptr);
    }
}

NichtDoppeltStarten::~NichtDoppeltStarten() {
    if (FHandle) CloseHandle(FHandle);
}

} // namespace instance
