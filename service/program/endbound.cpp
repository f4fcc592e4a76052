#include "endbound.h"

#include "platform/handle.h"

#include <utility>

namespace service {
namespace {

DWORD WINAPI EndAfterBound(void*) {
    Sleep(EndBoundMs);
    // Not ExitProcess: the thread that holds the loop may hold the loader's lock too.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

} // namespace

void EndWithinBound() noexcept {
    // Only the service's thread asks, and the first bound is the one that counts.
    static bool started = false;
    if (std::exchange(started, true)) return;
    // Without the thread, the loop's own end is the only one.
    const platform::THandle thread(CreateThread(nullptr, 0, &EndAfterBound, nullptr, 0, nullptr));
}

} // namespace service
