// An accepted close ends the process within a bound, wherever its thread waits.
#pragma once

#include <windows.h>

namespace service {

// How long the loop has to come round and end the process as it always does, once
// it has been asked to end. A thread that waits in a send to a window that never
// answers (another program's) still handles what it is sent, a close among it, but
// its loop never comes round: then the process ends here, with exit code 0, and the
// system releases the guard as the process goes.
inline constexpr DWORD EndBoundMs = 1000;

// Starts the thread that ends the process after EndBoundMs, once: at the first close
// accepted (a close request, WM_CLOSE, the end of the session). The loop's own end
// ends the process, and that thread with it, before then.
void EndWithinBound() noexcept;

} // namespace service
