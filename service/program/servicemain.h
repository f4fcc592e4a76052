// The main routine of timeprov.exe, apart from the entry point.
#pragma once

#include "forms/creationcalls.h"

namespace service {

// Guards against a second copy, creates the service form as the main form and runs
// the message loop. The exit code is 0, or NoUserToServeExitCode (10) for a copy
// started as the system account or in session 0, which ends at once without the
// guard. A start that cannot create its windows returns 0 at once, having given the
// guard up for the next start; once the loop has run, the process ends in here. A
// test build passes creation calls that fail.
int RunService(forms::TCreationCalls& calls) noexcept;

} // namespace service
