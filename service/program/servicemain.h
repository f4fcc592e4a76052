// The main routine of timeprov.exe, apart from the entry point.
#pragma once

#include "forms/creationcalls.h"

namespace service {

// Guards against a second copy, creates the service form as the main form and runs
// the message loop. Exit code 0 on every path: a start that cannot create its
// windows returns it at once, having given the guard up for the next start; once the
// loop has run, the process ends in here. A test build passes creation calls that
// fail.
int RunService(forms::TCreationCalls& calls) noexcept;

} // namespace service
