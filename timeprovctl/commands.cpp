#include "commands.h"

#include "client/timeservice.h"
#include "convert/batch.h"
#include "protocol/protocol.h"
#include "timecalc/secondsclock.h"

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <utility>

namespace ctl {
namespace {

// The help text, made from the tables of commands, options and exit statuses below.
std::string UsageText();

// How long wait waits when it is not told, and the most it may be told: a day.
constexpr int32_t DefaultWaitSeconds = 10;
constexpr int32_t MaxWaitSeconds = timecalc::SecondsPerDay;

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
    int32_t seconds = DefaultWaitSeconds;
    if (c.arguments.size() > 1 ||
        (c.arguments.size() == 1 && (!convert::ParseInt32(c.arguments[0], seconds) || seconds < 0 ||
                                     seconds > MaxWaitSeconds)))
        return Fail(c.err, "it takes a number of seconds up to " + std::to_string(MaxWaitSeconds));
    if (c.link->WaitFor(static_cast<uint32_t>(seconds) * 1000u)) return Success;
    Report(c.err, "no time service appeared within " + std::to_string(seconds) + " s");
    return NoService;
}

enum class TKind { Service, Conversion, Option };

struct TCommand {
    const char* name;
    TKind kind;
    int (*run)(const TContext&);
    const char* arguments; // after the name, as the help shows them
    const char* help;      // its lines, each after a newline
};

// Each command checks its own arguments.
constexpr TCommand Commands[] = {
    {"time", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_GETTIME, false); }, "",
     "print the service's time value and its local date-time"},
    {"lock", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_LOCK, false); }, "",
     "hold the service open against close requests"},
    {"unlock", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_UNLOCK, false); }, "",
     "release one hold"},
    {"register", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_REGISTER, true); }, "VALUE",
     "record a 32-bit client value with the service"},
    {"close", TKind::Service, Close, "",
     "ask the service to close and wait until it has gone (a locked\n"
     "service does not close: that is reported)"},
    {"stop", TKind::Service, Stop, "[--if-running]",
     "end the service whatever its locks, and wait until it has gone\n"
     "(with --if-running, no service running is a success)"},
    {"status", TKind::Service, Status, "",
     "\"answering (process N)\", \"not answering\", \"not running\",\n"
     "\"running without a window\" or \"running out of reach\""},
    {"wait", TKind::Service, Wait, "[SECONDS]", "wait until a service window exists"},
    {"decode", TKind::Conversion,
     [](const TContext& c) -> int { return Convert(c, convert::TDirection::Decode); }, "VALUE...",
     "print YYYY-MM-DD HH:MM:SS for each value"},
    {"encode", TKind::Conversion,
     [](const TContext& c) -> int { return Convert(c, convert::TDirection::Encode); },
     "DATETIME...",
     "print the value of each YYYY-MM-DD HH:MM:SS, YYYY-MM-DDTHH:MM:SS\n"
     "or YYYY-MM-DD (midnight); quote a date-time with a space"},
    {"--help", TKind::Option,
     [](const TContext& c) -> int { return (c.out << UsageText(), Success); }, "", "this text"},
    {"--version", TKind::Option,
     [](const TContext& c) -> int { return (c.out << "timeprovctl " << Version << "\n", Success); },
     "", "the version"},
};

// What each exit status says.
constexpr std::pair<ExitStatus, const char*> ExitStatuses[] = {
    {Success, "success"},
    {NoService, "no service, no answer or no end in time"},
    {BadUsage, "bad usage or a bad value"},
    {WriteFailed, "the output could not be written"},
    {ReadFailed, "the input could not be read"},
    {NoWindow, "a copy runs without a window"},
    {AccessDenied, "a copy runs that this program may not reach"},
};

// Words joined into lines of at most Width characters.
std::string Wrapped(const std::string& text, std::size_t width) {
    std::string lines, line;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::string word =
            text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        start = space == std::string::npos ? text.size() : space + 1;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines += line + "\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    return lines + line + "\n";
}

// "  NAME ARGUMENTS     its help", the help's further lines under its first.
std::string HelpEntry(const std::string& synopsis, const std::string& help) {
    constexpr std::size_t Column = 23;
    std::string entry(2, ' ');
    entry += synopsis;
    entry += entry.size() < Column - 1 ? std::string(Column - entry.size(), ' ') : "  ";
    for (std::size_t start = 0; start <= help.size();) {
        const std::size_t end = std::min(help.find('\n', start), help.size());
        if (start > 0) entry += std::string(Column, ' ');
        entry += help.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return entry;
}

std::string UsageText() {
    std::string text = "usage: timeprovctl [--timeout MS] COMMAND [ARGUMENTS]\n\n";
    std::string about = "Asks the time service for the local time as seconds from 2060-01-01 "
                        "00:00:00 (negative before), and converts such values. A value counts "
                        "wall-clock seconds, as if every day had ";
    about.append(std::to_string(timecalc::SecondsPerDay))
        .append(": a time in a spring-forward gap has one, a repeated hour gives the same "
                "values twice, and values differ by the elapsed time only when no clock "
                "change lies between them.");
    text += Wrapped(about, 84);
    const auto section = [&text](const char* title, TKind kind) {
        text.append("\n").append(title).append(":\n");
        for (const TCommand& command : Commands) {
            if (command.kind != kind) continue;
            std::string synopsis = command.name, help = command.help;
            if (*command.arguments) synopsis.append(" ").append(command.arguments);
            if (command.run == Wait)
                help.append(" (default ")
                    .append(std::to_string(DefaultWaitSeconds))
                    .append(" seconds)");
            text += HelpEntry(synopsis, help);
        }
    };
    section("Commands that talk to the service (Windows)", TKind::Service);
    section("Commands that need no service", TKind::Conversion);
    text += "  With the single argument -, decode and encode read one item a line from standard\n"
            "  input as it arrives. A bad item gets a message and the others still convert.\n";
    std::string timeout = "how long to wait for an answer or an end (default ";
    timeout.append(std::to_string(TIMESERVICE_DEFAULT_TIMEOUT_MS)).append(")");
    text.append("\nOptions:\n").append(HelpEntry("--timeout MS", timeout));
    for (const TCommand& command : Commands)
        if (command.kind == TKind::Option) text += HelpEntry(command.name, command.help);
    std::string statuses = "Exit status:";
    for (const auto& [status, meaning] : ExitStatuses)
        statuses.append(" ")
            .append(std::to_string(status))
            .append(" ")
            .append(meaning)
            .append(&status == &std::end(ExitStatuses)[-1].first ? "." : ",");
    return text.append("\n").append(Wrapped(statuses, 84));
}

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
        err << UsageText();
        return BadUsage;
    }
    std::string name = arguments[next];
    if (name == "-h" || name == "help") name = "--help";
    const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                        arguments.end());
    for (const TCommand& command : Commands) {
        if (name != command.name) continue;
        if (command.kind == TKind::Service && !link)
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
