// timeprovctl's commands, apart from how they reach the service and the console.
#pragma once

#include "convert/input.h"
#include "servicelink.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace ctl {

// One exit status per state; ExitStatuses says what each means, and the help is
// made from it.
enum ExitStatus {
    Success = 0,
    NotRunning = 1, // no service, or none appeared in time
    BadUsage = 2,   // bad usage or a bad value
    WriteFailed = 3,
    ReadFailed = 4,
    NoWindow = 5,      // a copy holds the single-instance guard but has no window
    AccessDenied = 6,  // a copy runs that this program may not reach
    NotAnswering = 7,  // a service window did not answer in time (hung)
    NotEnded = 8,      // asked to end or close, the service was still there in time
    StartFailed = 9,   // the service's program could not be started
    OutputClosed = 10, // the output's reader has gone (| head): no message
    OtherProgram = 11, // only another program's window of the service's name is there
};

struct TExitStatusMeaning {
    ExitStatus status;
    const char* meaning;
};

inline constexpr TExitStatusMeaning ExitStatuses[] = {
    {Success, "success"},
    {NotRunning, "the service is not running (or did not appear in time)"},
    {BadUsage, "bad usage or a bad value"},
    {WriteFailed, "the output could not be written"},
    {ReadFailed, "the input could not be read"},
    {NoWindow, "a copy runs without a window"},
    {AccessDenied, "a copy runs that this program may not reach"},
    {NotAnswering, "the service did not answer in time (hung)"},
    {NotEnded, "the service did not end or close in time"},
    {StartFailed, "the service's program could not be started"},
    {OutputClosed, "the output's reader has gone (nothing is reported)"},
    {OtherProgram, "another program answers as the service"},
};

// The version of the whole project.
inline constexpr const char* Version = TIMEPROVIDER_VERSION;

// Runs one command line (without the program name, in UTF-8) and returns its exit
// status. Output that cannot be written ends the command with WriteFailed, or
// quietly with OutputClosed when its reader has gone. errSharesOut: out and err
// write to one file, so that a conversion's messages go into out in their place.
int Run(const std::vector<std::string>& arguments, convert::TInput& in, std::ostream& out,
        std::ostream& err, TServiceLink* link, bool errSharesOut = false);

} // namespace ctl
