// timeprovctl's commands, apart from how they reach the service and the console.
#pragma once

#include "convert/input.h"
#include "servicelink.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace ctl {

enum ExitStatus {
    Success = 0,
    NoService = 1, // not running, no answer in time, or did not end
    BadUsage = 2,  // bad usage or a bad value
    WriteFailed = 3,
    ReadFailed = 4,
    NoWindow = 5,     // a copy holds the single-instance guard but has no window
    AccessDenied = 6, // a copy runs that this program may not reach
};

// The version of the whole project.
inline constexpr const char* Version = TIMEPROVIDER_VERSION;

// Runs one command line (without the program name) and returns its exit status.
// Output that cannot be written ends the command with WriteFailed. errSharesOut: out
// and err write to one file, so that a conversion's messages go into out in their
// place.
int Run(const std::vector<std::string>& arguments, convert::TInput& in, std::ostream& out,
        std::ostream& err, TServiceLink* link, bool errSharesOut = false);

} // namespace ctl
