// One command's run as every command sees it (its command line, streams and link),
// and how a command speaks to people: its messages, and what each failure to reach
// the service says and gives.
#pragma once

#include "commandline.h"
#include "convert/input.h"
#include "servicelink.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ctl {

struct TContext {
    const TCommandLine& line;
    convert::TInput& in;
    std::ostream& out;
    std::ostream& err;
    TServiceLink* link;
    bool errSharesOut;
    std::string prefix; // "timeprovctl COMMAND: "
    // For --json's object of a failure: the messages said, and the process they are
    // about; whether an object was written already.
    mutable std::string said;
    mutable TProcess about;
    mutable bool wroteJson = false;

    const std::vector<std::string>& arguments() const { return line.arguments; }
};

// A message as it is written, appended to text: whole, in one piece.
void AppendMessageLine(std::string& text, std::string_view prefix, std::string_view message);

// The one writer of messages.
void Report(const TContext& c, std::string_view message);

// A message of bad usage, and its exit status.
int Fail(const TContext& c, const std::string& message);

int WriteFailure(const TContext& c, const std::string& reason, bool readerGone);

// "5 s", "250 ms".
std::string Seconds(uint32_t ms);

// " (process 812, C:\...)", or nothing.
std::string InParentheses(const TProcess& process);

inline constexpr const char* StartIt = "start it with `timeprovctl start`";

// The one writer of the status shape of --json: the state (as status names it, or a
// failure's), the process and its program where known, the exit status, what was
// said where it failed, and for start and restart whether this run started it; the
// version of the service its program's record gives, where it is the service's.
void WriteStatusJson(const TContext& c, const char* state, const TProcess& process, int exit,
                     const std::string* message = nullptr,
                     std::optional<bool> started = std::nullopt);

// Who holds a window of the service's class and caption that is not the service's
// program's: "the time service 1.3.0 from another folder" where its program's version
// record says so, else "another program".
std::string OtherHolder(const TProcess& process);

// "end it with `taskkill /pid 812 /f`": what ends a copy that no message reaches.
std::string HowToKill(const TProcess& process);

// A status other than Ok: its message and its exit status.
int ServiceFailure(const TContext& c, TServiceLink::Status status, const TProcess& process);

// Success for a command given no arguments, else its message of bad usage.
int NoArguments(const TContext& c);

} // namespace ctl
