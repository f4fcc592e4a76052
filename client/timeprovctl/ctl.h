// timeprovctl's commands, apart from how they reach the service.
#pragma once

#include "client/timeservice.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace ctl {

enum ExitStatus { Success = 0, NoService = 1, BadUsage = 2, WriteFailed = 3 };

// A signed 32-bit decimal: an optional sign and digits, nothing else.
bool ParseInt32(std::string_view text, int32_t& value);

enum class DateTimeParse { Ok, BadSyntax, NoSuchDate, OutOfRange };

// "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DD" (midnight) to its
// time value; never wraps around.
DateTimeParse ParseDateTime(std::string_view text, int32_t& seconds);

// "YYYY-MM-DD HH:MM:SS"
std::string FormatDateTime(TimeServiceDateTime t);

// Bad input as an error message shows it: quoted, at most a short excerpt, control
// characters and non-ASCII bytes escaped.
std::string Excerpt(std::string_view text);

// The version of the whole project.
inline constexpr const char* Version = TIMEPROVIDER_VERSION;

// How the commands reach the service; absent where there is no service (natively).
class TServiceLink {
  public:
    enum Status { Ok, NotRunning, NoAnswer };
    virtual Status Request(uint32_t code, int32_t lParam, uint32_t timeoutMs, int32_t& reply) = 0;
    // Whether a service answers a request that does nothing, and its process.
    virtual Status Probe(uint32_t timeoutMs, uint32_t& processId) = 0;
    // Ends the service whatever its lock count (WM_CLOSE) and waits until its process
    // has gone: NoAnswer when it is still there after the timeout. A request that
    // could not be made at all sets failure, which is then reported as it stands.
    virtual Status Stop(uint32_t timeoutMs, std::string& failure) = 0;
    virtual bool WaitFor(uint32_t timeoutMs) = 0;

  protected:
    ~TServiceLink() = default;
};

// Runs one command line (without the program name) and returns its exit status.
// Output that cannot be written ends the command with WriteFailed.
int Run(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, TServiceLink* link);

} // namespace ctl
