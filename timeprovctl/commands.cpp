#include "commands.h"

#include "client/timeservice.h"
#include "convert/batch.h"
#include "protocol/protocol.h"

#include <cerrno>
#include <ostream>

namespace ctl {
namespace {

constexpr const char* Usage = R"usage(usage: timeprovctl [--timeout MS] COMMAND [ARGUMENTS]

Asks the time service for the local time as seconds from 2060-01-01 00:00:00
(negative before), and converts such values. A value counts wall-clock seconds, as
if every day had 86400: a time in a spring-forward gap has one, a repeated hour
gives the same values twice, and values differ by the elapsed time only when no
clock change lies between them.

Commands that talk to the service (Windows):
  time                 print the service's time value and its local date-time
  lock | unlock        hold the service open against close requests, or release one hold
  register VALUE       record a 32-bit client value with the service
  close                ask the service to close and wait until it has gone (a locked
                       service does not close: that is reported)
  stop [--if-running]  end the service whatever its locks, and wait until it has gone
                       (with --if-running, no service running is a success)
  status               "answering (process N)", "not answering", "not running",
                       "running without a window" or "running out of reach"
  wait [SECONDS]       wait until a service window exists (default 10 seconds)

Commands that need no service:
  decode VALUE...      print YYYY-MM-DD HH:MM:SS for each value
  encode DATETIME...   print the value of each YYYY-MM-DD HH:MM:SS, YYYY-MM-DDTHH:MM:SS
                       or YYYY-MM-DD (midnight); quote a date-time with a space
  With the single argument -, decode and encode read one item a line from standard
  input as it arrives. A bad item gets a message and the others still convert.

Options:
  --timeout MS         how long to wait for an answer or an end (default 5000)
  --help               this text
  --version            the version

Exit status: 0 success, 1 no service, no answer or no end in time, 2 bad usage or a
bad value, 3 the output could not be written, 4 the input could not be read, 5 a copy
runs without a window, 6 a copy runs that this program may not reach.
)usage";

// A message as it is written, appended to text: whole, in one piece.
void AppendMessageLine(std::string& text, std::string_view message) {
    text.append("timeprovctl: ").append(message).append("\n");
}

// The one writer of messages.
void Report(std::ostream& err, std::string_view message) {
    std::string line;
    AppendMessageLine(line, message);
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
}

int Fail(std::ostream& err, const std::string& message) {
    Report(err, message);
    return BadUsage;
}

int WriteFailure(std::ostream& err, const std::string& reason) {
    Report(err, "cannot write output: " + reason);
    return WriteFailed;
}

// Whether out took everything so far (errno is cleared before each command, so it
// tells of the write that failed).
bool Written(std::ostream& out, std::string& reason) {
    if (out.flush()) return true;
    reason = convert::WriteError();
    return false;
}

struct TContext {
    const std::vector<std::string>& arguments; // after the command's name
    convert::TInput& in;
    std::ostream& out;
    std::ostream& err;
    TServiceLink* link;
    uint32_t timeoutMs;
    bool errSharesOut;
};

int Convert(const TContext& c, convert::TDirection way) {
    if (c.arguments.empty()) return Fail(c.err, "nothing to convert; see --help");
    // Where both go to one file, a bad item's message goes into the output itself, in
    // its place: in order, and written with the output in large pieces. Otherwise the
    // messages are gathered and written once the output before them is out.
    std::string gathered, line;
    const convert::TReport report{
        [&](std::string_view message) {
            if (!c.errSharesOut) return AppendMessageLine(gathered, message);
            // Whole, in its place, from a text kept for every message.
            line.clear();
            AppendMessageLine(line, message);
            c.out.write(line.data(), static_cast<std::streamsize>(line.size()));
        },
        [&] {
            if (gathered.empty()) return;
            c.err.write(gathered.data(), static_cast<std::streamsize>(gathered.size()));
            c.err.flush();
            gathered.clear();
        }};
    const convert::TBatchResult result =
        c.arguments.size() == 1 && c.arguments[0] == "-"
            ? convert::ConvertStream(way, c.in, c.out, report)
            : convert::ConvertList(way, c.arguments, c.out, report);
    // A batch that ended at a failed write still owes the messages it gathered.
    report.Flush();
    switch (result.status) {
    case convert::TBatchResult::Converted: return Success;
    case convert::TBatchResult::BadItems: return BadUsage;
    case convert::TBatchResult::WriteFailed: return WriteFailure(c.err, result.reason);
    case convert::TBatchResult::ReadFailed: break;
    }
    Report(c.err, "cannot read input: " + result.reason);
    return ReadFailed;
}

// What a status other than Ok tells the user, and its exit status.
int ServiceFailure(TServiceLink::Status status, std::ostream& err, const char* notEnded) {
    switch (status) {
    case TServiceLink::Ok: return Success;
    case TServiceLink::NotRunning: Report(err, "the time service is not running"); break;
    case TServiceLink::NoAnswer: Report(err, "the time service did not answer in time"); break;
    case TServiceLink::NotEnded: Report(err, notEnded); break;
    case TServiceLink::NoWindow:
        Report(err, "a copy of the time service runs without a window (it holds the "
                    "single-instance guard): it cannot be asked; end its process");
        return NoWindow;
    case TServiceLink::AccessDenied:
        Report(err, "a copy runs that this program may not reach: it runs at a higher "
                    "integrity level or as another account");
        return AccessDenied;
    }
    return NoService;
}

int ServiceFailure(TServiceLink::Status status, std::ostream& err) {
    return ServiceFailure(status, err, "the time service did not end in time");
}

// A request to the service with no argument or one 32-bit value.
int SendRequest(const TContext& c, uint32_t code, bool takesValue) {
    if (c.arguments.size() != (takesValue ? 1u : 0u))
        return Fail(c.err, takesValue ? "it takes one value" : "it takes no value");
    int32_t lParam = 0;
    if (takesValue && !convert::ParseInt32(c.arguments[0], lParam))
        return Fail(c.err, "not a 32-bit value: " + convert::Excerpt(c.arguments[0]));
    int32_t reply = 0;
    if (const int status = ServiceFailure(c.link->Request(code, lParam, c.timeoutMs, reply), c.err))
        return status;
    if (code == protocol::TS_GETTIME)
        c.out << reply << " " << convert::FormatDateTime(convert::Decode(reply)) << "\n";
    return Success;
}

int NoArguments(const TContext& c) {
    return c.arguments.empty() ? Success : Fail(c.err, "it takes no arguments");
}

int Status(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    uint32_t processId = 0;
    const TServiceLink::Status status = c.link->Probe(c.timeoutMs, processId);
    switch (status) {
    case TServiceLink::Ok: c.out << "answering (process " << processId << ")\n"; return Success;
    case TServiceLink::NoAnswer: c.out << "not answering\n"; return NoService;
    case TServiceLink::NoWindow: c.out << "running without a window\n"; return NoWindow;
    case TServiceLink::AccessDenied: c.out << "running out of reach\n"; return AccessDenied;
    case TServiceLink::NotRunning:
    case TServiceLink::NotEnded: break;
    }
    c.out << "not running\n";
    return NoService;
}

int End(const TContext& c, bool forced, bool ifRunning) {
    std::string failure;
    const TServiceLink::Status status = c.link->End(forced, c.timeoutMs, failure);
    if (!failure.empty()) {
        Report(c.err, failure);
        return NoService;
    }
    if (status == TServiceLink::NotRunning && ifRunning) return Success;
    if (forced) return ServiceFailure(status, c.err);
    return ServiceFailure(
        status, c.err, "the service did not close: it is held open by a lock, or did not answer");
}

int Stop(const TContext& c) {
    // --if-running: no service is no failure (for installers: it has ended either way).
    const bool ifRunning = c.arguments.size() == 1 && c.arguments[0] == "--if-running";
    if (!ifRunning && !c.arguments.empty()) return Fail(c.err, "it takes only --if-running");
    return End(c, true, ifRunning);
}

int Close(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    return End(c, false, false);
}

int Wait(const TContext& c) {
    int32_t seconds = 10;
    if (c.arguments.size() > 1 ||
        (c.arguments.size() == 1 &&
         (!convert::ParseInt32(c.arguments[0], seconds) || seconds < 0 || seconds > 86400)))
        return Fail(c.err, "it takes a number of seconds up to 86400");
    if (c.link->WaitFor(static_cast<uint32_t>(seconds) * 1000u)) return Success;
    Report(c.err, "no time service appeared within " + std::to_string(seconds) + " s");
    return NoService;
}

struct TCommand {
    const char* name;
    bool talksToService;
    int (*run)(const TContext&);
};

// Each command checks its own arguments.
constexpr TCommand Commands[] = {
    {"--help", false, [](const TContext& c) -> int { return (c.out << Usage, Success); }},
    {"--version", false,
     [](const TContext& c) -> int {
         return (c.out << "timeprovctl " << Version << "\n", Success);
     }},
    {"decode", false,
     [](const TContext& c) -> int { return Convert(c, convert::TDirection::Decode); }},
    {"encode", false,
     [](const TContext& c) -> int { return Convert(c, convert::TDirection::Encode); }},
    {"time", true,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_GETTIME, false); }},
    {"lock", true,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_LOCK, false); }},
    {"unlock", true,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_UNLOCK, false); }},
    {"register", true,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_REGISTER, true); }},
    {"close", true, Close},
    {"stop", true, Stop},
    {"status", true, Status},
    {"wait", true, Wait},
};

} // namespace

int Run(const std::vector<std::string>& arguments, convert::TInput& in, std::ostream& out,
        std::ostream& err, TServiceLink* link, bool errSharesOut) {
    std::size_t next = 0;
    uint32_t timeoutMs = TIMESERVICE_DEFAULT_TIMEOUT_MS;
    if (next < arguments.size() && arguments[next] == "--timeout") {
        int32_t ms = 0;
        if (next + 1 >= arguments.size() || !convert::ParseInt32(arguments[next + 1], ms) || ms < 0)
            return Fail(err, "--timeout takes milliseconds");
        timeoutMs = static_cast<uint32_t>(ms);
        next += 2;
    }
    if (next >= arguments.size()) {
        err << Usage;
        return BadUsage;
    }
    std::string name = arguments[next];
    if (name == "-h" || name == "help") name = "--help";
    const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                        arguments.end());
    for (const TCommand& command : Commands) {
        if (name != command.name) continue;
        if (command.talksToService && !link)
            return Fail(err,
                        convert::Excerpt(name) + " talks to the service: use the Windows build");
        errno = 0;
        const int status = command.run({rest, in, out, err, link, timeoutMs, errSharesOut});
        if (std::string reason; status != WriteFailed && !Written(out, reason))
            return WriteFailure(err, reason);
        return status;
    }
    return Fail(err, "unknown command " + convert::Excerpt(name) + "; see --help");
}

} // namespace ctl
