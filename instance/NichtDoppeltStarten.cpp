#include "NichtDoppeltStarten.h"

#include "protocol/protocol.h"

namespace instance {

NichtDoppeltStarten::NichtDoppeltStarten() {
    FHandle = CreateMutexA(nullptr, TRUE, protocol::MutexName);
    const DWORD error = GetLastError();
    // A name this copy may not open is held by a copy of another integrity level or
    // account: running beside it would put two service windows on one desktop.
    FAnotherCopyRuns = error == ERROR_ALREADY_EXISTS || (!FHandle && error == ERROR_ACCESS_DENIED);
}

NichtDoppeltStarten::~NichtDoppeltStarten() {
    if (FHandle) CloseHandle(FHandle);
}

} // namespace instance
