#include "NichtDoppeltStarten.h"

namespace instance {

NichtDoppeltStarten::NichtDoppeltStarten() {
    FHandle = CreateMutexA(nullptr, TRUE, MutexName);
    FAnotherCopyRuns = GetLastError() == ERROR_ALREADY_EXISTS;
}

NichtDoppeltStarten::~NichtDoppeltStarten() {
    if (FHandle) CloseHandle(FHandle);
}

} // namespace instance
