// The main routine of timeprov.exe, apart from the entry point.
#pragma once

#include "forms/creationcalls.h"

namespace service {

// Guards against a second copy, creates the service form as the main form and runs
// the message loop. Returns the exit code, 0 on every path: a start that cannot
// create its windows ends at once and gives the guard up for the next start. A test
// build passes creation calls that fail.
int RunService(forms::TCreationCalls& calls) noexcept;

} // namespace service
