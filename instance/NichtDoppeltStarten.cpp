#include "NichtDoppeltStarten.h"

#include "protocol/protocol.h"

namespace instance {

NichtDoppeltStarten::NichtDoppeltStarten() {
    FHandle = CreateMutexA(nullptr, TRUE, protocol::MutexName);
    FAnotherCopyRuns = GetLastError() == ERROR_ALREADY_EXISTS;
}

NichtDoppeltStarten::~NichtDoppeltStarten() {
    if (FHandle) CloseHandle(FHandle);
}

} // namespace instance
