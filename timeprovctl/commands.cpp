#include "commands.h"

#include "client/timeservice.h"
#include "commandline.h"
#include "convert/batch.h"
#include "platform/localzone.h"
#include "protocol/protocol.h"
#include "standardoutput.h"
#include "timecalc/secondsclock.h"

#include <algorithm>
#include <cerrno>
#include <ostream>

namespace ctl {
namespace {

// The widest line of the help: a classic console wraps at 80.
constexpr std::size_t HelpWidth = 79;
// Where the help of a command or an option starts.
constexpr std::size_t HelpColumn = 26, StatusColumn = 6;

// How long wait waits when it is not told, and the most it may be told: a day.
constexpr uint32_t DefaultWaitSeconds = 10;
constexpr uint32_t MaxWaitMs = uint32_t{timecalc::SecondsPerDay} * 1000;
constexpr uint32_t MaxTimeoutMs = INT32_MAX;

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
void AppendMessageLine(std::string& text, std::string_view prefix, std::string_view message) {
    text.append(prefix).append(message).append("\n");
}

// The one writer of messages.
void Report(const TContext& c, std::string_view message) {
    std::string line;
    AppendMessageLine(line, c.prefix, message);
    c.err.write(line.data(), static_cast<std::streamsize>(line.size()));
    c.said.append(c.said.empty() ? "" : " ").append(message);
}

int Fail(const TContext& c, const std::string& message) {
    Report(c, message);
    return BadUsage;
}

int WriteFailure(const TContext& c, const std::string& reason, bool readerGone) {
    if (readerGone) return OutputClosed;
    // Standard output knows the system's own reason, where errno had no words for it.
    const auto* output = dynamic_cast<const TOutputBuffer*>(c.out.rdbuf());
    Report(c, "cannot write output: " +
                  (output && !output->Failure().empty() ? output->Failure() : reason));
    return WriteFailed;
}

std::string Seconds(uint32_t ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// "process 812, C:\...\timeprov.exe", or as much of it as is known.
std::string ProcessText(const TProcess& process) {
    if (!process.id) return "";
    std::string text = "process " + std::to_string(process.id);
    if (!process.path.empty()) text += ", " + process.path;
    return text;
}

// " (process 812, C:\...)", or nothing.
std::string InParentheses(const TProcess& process) {
    const std::string text = ProcessText(process);
    return text.empty() ? text : " (" + text + ")";
}

// How to end a process by force, for messages.
std::string HowToKill(const TProcess& process) {
    return process.id ? "end it with `taskkill /pid " + std::to_string(process.id) + " /f`"
                      : "end its process (`taskkill /im timeprov.exe /f`)";
}

constexpr const char* StartIt = "start it with `timeprovctl start`";

// A status other than Ok: its message and its exit status.
int ServiceFailure(const TContext& c, TServiceLink::Status status, const TProcess& process) {
    c.about = process;
    switch (status) {
    case TServiceLink::Ok: return Success;
    case TServiceLink::NotRunning:
        Report(c, std::string("the time service is not running; ") + StartIt);
        return NotRunning;
    case TServiceLink::NoAnswer:
        Report(c, "the time service" + InParentheses(process) + " did not answer within " +
                      Seconds(c.line.timeoutMs) +
                      "; try a longer --timeout, or end it with `timeprovctl stop`");
        return NotAnswering;
    case TServiceLink::NotEnded:
        Report(c, "the time service" + InParentheses(process) + " did not end within " +
                      Seconds(c.line.timeoutMs) + "; " + HowToKill(process));
        return NotEnded;
    case TServiceLink::NoWindow:
        Report(c, "a copy of the time service runs without a window (it holds the "
                  "single-instance guard) and cannot be asked; " +
                      HowToKill(process));
        return NoWindow;
    case TServiceLink::AccessDenied:
        Report(c, "a copy runs that this program may not reach" + InParentheses(process) +
                      ": it runs at a higher integrity level or as another account; run "
                      "timeprovctl there (elevated, or as that account)");
        return AccessDenied;
    }
    return NotRunning;
}

// JSON text of a string: quoted, with what JSON must escape escaped.
std::string Json(std::string_view text) {
    std::string quoted = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += ch;
        } else if (c < 0x20) {
            constexpr char Hex[] = "0123456789abcdef";
            quoted.append("\\u00").append(1, Hex[c >> 4]).append(1, Hex[c & 0xF]);
        } else {
            quoted += ch;
        }
    }
    return quoted + "\"";
}

// A date-time of the values' scale, 64 bits wide, as "YYYY-MM-DDTHH:MM:SS".
std::string IsoDateTime(int64_t seconds) {
    const int64_t days = seconds >= 0 ? seconds / timecalc::SecondsPerDay
                                      : -((-seconds - 1) / timecalc::SecondsPerDay) - 1;
    const auto secondOfDay = static_cast<int32_t>(seconds - days * timecalc::SecondsPerDay);
    convert::TDateTime t{};
    timecalc::CivilFromDays(days + timecalc::EpochDayIndex, t.year, t.month, t.day);
    timecalc::SplitSecondsOfDay(secondOfDay, t.hour, t.minute, t.second);
    return convert::FormatDateTime(t, 'T');
}

// "+01:00", "-05:30".
std::string UtcOffset(int32_t seconds) {
    const int32_t minutes = (seconds < 0 ? -seconds : seconds) / timecalc::SecondsPerMinute;
    char text[8];
    text[0] = seconds < 0 ? '-' : '+';
    convert::WriteTwoDigits(text + 1, minutes / 60);
    text[3] = ':';
    convert::WriteTwoDigits(text + 4, minutes % 60);
    return std::string(text, 6);
}

// The local zone for date-times with an offset, by the system's rules.
class TSystemZone final : public convert::TZone {
  public:
    bool LocalAt(int64_t unixSeconds, convert::TDateTime& local) const noexcept override {
        timecalc::TLocalDateTime t;
        if (!platform::LocalAt(unixSeconds, t)) return false;
        local = {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second};
        return true;
    }
};

int Convert(const TContext& c, convert::TDirection way) {
    if (c.arguments().empty())
        return Fail(c, "nothing to convert; give items, or - to read standard input");
    // Where both go to one file, a bad item's message goes into the output itself, in
    // its place: in order, and written with the output in large pieces. Otherwise the
    // messages are gathered and written once the output before them is out.
    std::string gathered, line;
    const convert::TReport report{
        [&](std::string_view message) {
            if (!c.errSharesOut) return AppendMessageLine(gathered, c.prefix, message);
            // Whole, in its place, from a text kept for every message.
            line.clear();
            AppendMessageLine(line, c.prefix, message);
            c.out.write(line.data(), static_cast<std::streamsize>(line.size()));
        },
        [&] {
            if (gathered.empty()) return;
            c.err.write(gathered.data(), static_cast<std::streamsize>(gathered.size()));
            c.err.flush();
            gathered.clear();
        }};
    const TSystemZone zone;
    const convert::TBatchResult result =
        c.arguments().size() == 1 && c.arguments()[0] == "-"
            ? convert::ConvertStream(way, c.in, c.out, report, &zone)
            : convert::ConvertList(way, c.arguments(), c.out, report, &zone);
    switch (result.status) {
    case convert::TBatchResult::Converted: return Success;
    case convert::TBatchResult::BadItems: return BadUsage;
    case convert::TBatchResult::WriteFailed:
        return WriteFailure(c, result.reason, result.readerGone);
    case convert::TBatchResult::ReadFailed: break;
    }
    Report(c, "cannot read input: " + result.reason);
    return ReadFailed;
}

int NoArguments(const TContext& c) {
    if (c.arguments().empty()) return Success;
    return Fail(c, "it takes no arguments, not " + convert::Excerpt(c.arguments()[0]) +
                       "; see `timeprovctl " + c.line.command + " --help`");
}

// A request to the service with no argument or one 32-bit value.
int SendRequest(const TContext& c, uint32_t code) {
    const bool takesValue = code == protocol::TS_REGISTER;
    if (!takesValue) {
        if (const int bad = NoArguments(c)) return bad;
    } else if (c.arguments().size() != 1) {
        return Fail(c, "it takes one value, a 32-bit integer");
    }
    int32_t lParam = 0;
    if (takesValue && !convert::ParseInt32(c.arguments()[0], lParam))
        return Fail(c, "not a 32-bit value: " + convert::Excerpt(c.arguments()[0]) +
                           " (-2147483648 to 2147483647)");
    int32_t reply = 0;
    if (const auto status = c.link->Request(code, lParam, c.line.timeoutMs, reply);
        status != TServiceLink::Ok) {
        const bool found = status == TServiceLink::NoAnswer || status == TServiceLink::AccessDenied;
        return ServiceFailure(c, status, found ? c.link->Found() : TProcess{});
    }
    if (code != protocol::TS_GETTIME) return Success;
    const convert::TDateTime local = convert::Decode(reply);
    if (!c.line.Has(OptionJson)) {
        c.out << reply << " " << convert::FormatDateTime(local) << "\n";
        return Success;
    }
    const platform::TZoneNow zone = platform::CurrentZone();
    c.wroteJson = true;
    c.out << "{\"value\":" << reply << ",\"local\":"
          << Json(convert::FormatDateTime(local, 'T') + UtcOffset(zone.offsetSeconds))
          << ",\"zone\":" << Json(zone.name)
          << ",\"utc\":" << Json(IsoDateTime(int64_t{reply} - zone.offsetSeconds) + "Z") << "}\n";
    return Success;
}

struct TState {
    TServiceLink::Status status;
    ExitStatus exit;
    const char* words; // as status prints them
    const char* name;  // as --json gives it
};

constexpr TState States[] = {
    {TServiceLink::Ok, Success, "answering", "answering"},
    {TServiceLink::NoAnswer, NotAnswering, "not answering", "not-answering"},
    {TServiceLink::NoWindow, NoWindow, "running without a window", "no-window"},
    {TServiceLink::AccessDenied, AccessDenied, "running out of reach", "out-of-reach"},
    {TServiceLink::NotRunning, NotRunning, "not running", "not-running"},
};

const TState& StateOf(TServiceLink::Status status) {
    for (const TState& state : States)
        if (state.status == status) return state;
    return std::end(States)[-1];
}

// The status line: "answering (process 812, C:\...\timeprov.exe)", or the JSON object.
int PrintState(const TContext& c, TServiceLink::Status status, const TProcess& process,
               const char* before = "") {
    const TState& state = StateOf(status);
    if (c.line.Has(OptionJson)) {
        c.wroteJson = true;
        c.out << "{\"state\":" << Json(state.name)
              << ",\"process\":" << (process.id ? std::to_string(process.id) : "null")
              << ",\"program\":" << (process.path.empty() ? "null" : Json(process.path))
              << ",\"exit\":" << state.exit << "}\n";
    } else {
        c.out << before << state.words << InParentheses(process) << "\n";
    }
    return state.exit;
}

int Status(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    TProcess process;
    const TServiceLink::Status status = c.link->Probe(c.line.timeoutMs, process);
    return PrintState(c, status, process);
}

// "process 812 (C:\...\timeprov.exe), process 900 (...)"
std::string ProcessList(const std::vector<TProcess>& processes) {
    std::string list;
    for (const TProcess& p : processes)
        list += (list.empty() ? "process " : ", process ") + std::to_string(p.id) +
                (p.path.empty() ? "" : " (" + p.path + ")");
    return list;
}

int End(const TContext& c, bool forced, bool ifRunning) {
    std::string failure;
    TProcess process;
    std::vector<TProcess> ended;
    const TServiceLink::Status status =
        c.link->End(forced, c.line.timeoutMs, process, ended, failure);
    // One copy ended is the usual end, said by the exit status alone; more than one, or
    // some before a failure, are named.
    if (status == TServiceLink::Ok && ended.size() > 1)
        c.out << "ended " << ended.size() << " copies of the time service: " << ProcessList(ended)
              << "\n";
    if (status != TServiceLink::Ok && !ended.empty())
        Report(c, "ended " + ProcessList(ended) + "; another is left:");
    if (!failure.empty()) {
        Report(c, failure);
        return NotAnswering;
    }
    if (status == TServiceLink::NotRunning && ifRunning) return Success;
    if (status == TServiceLink::NotEnded && !forced) {
        Report(c, "the time service" + InParentheses(process) + " did not close within " +
                      Seconds(c.line.timeoutMs) +
                      ": it is held open by a lock (`timeprovctl unlock` releases one) or "
                      "busy; `timeprovctl stop` ends it whatever its locks");
        return NotEnded;
    }
    return ServiceFailure(c, status, process);
}

int Stop(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    // --if-running: no service is no failure (for installers: it has ended either way).
    return End(c, true, c.line.Has(OptionIfRunning));
}

int Close(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    return End(c, false, false);
}

std::string ProgramToStart(const TContext& c) {
    return c.line.program.empty() ? c.link->DefaultProgram() : c.line.program;
}

// A start that cannot be made, and what to do.
int CannotStart(const TContext& c, const std::string& program, const std::string& failure,
                const char* after = "") {
    Report(c, "cannot start " + program + ": " + failure + after +
                  (c.line.program.empty() ? "; name the program with --program PATH" : ""));
    return StartFailed;
}

// Starts the service unless one answers, then waits until it does.
int StartService(const TContext& c) {
    TProcess process;
    const TServiceLink::Status found = c.link->Probe(c.line.timeoutMs, process);
    if (found == TServiceLink::Ok) return PrintState(c, found, process, "already ");
    if (found != TServiceLink::NotRunning) return ServiceFailure(c, found, process);
    const std::string program = ProgramToStart(c);
    if (std::string failure; !c.link->Launch(program, failure))
        return CannotStart(c, program, failure);
    if (!c.link->WaitFor(c.line.timeoutMs)) {
        // A program that is not the service, or a copy that cannot serve, is not left
        // running behind a failure.
        const bool ended = c.link->EndLaunched();
        Report(c, "started " + program + ", but no service window appeared within " +
                      Seconds(c.line.timeoutMs) +
                      (ended ? "; it was ended" : "; it had ended by itself") +
                      (c.line.program.empty() ? "; see `timeprovctl status`"
                                              : "; is --program the time service?"));
        return NotRunning;
    }
    const TServiceLink::Status status = c.link->Probe(c.line.timeoutMs, process);
    if (status != TServiceLink::Ok) return ServiceFailure(c, status, process);
    return PrintState(c, status, process);
}

int Start(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    return StartService(c);
}

int Restart(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    // The program checked first: a restart that cannot start ends nothing.
    const std::string program = ProgramToStart(c);
    if (std::string failure; !c.link->Startable(program, failure))
        return CannotStart(c, program, failure, "; the running service was left alone");
    if (const int stopped = End(c, true, true)) return stopped;
    return StartService(c);
}

int Wait(const TContext& c) {
    uint32_t ms = c.line.Has(OptionTimeout) ? c.line.timeoutMs : DefaultWaitSeconds * 1000;
    if (c.line.Has(OptionTimeout) && !c.arguments().empty())
        return Fail(c, "give the duration once: as its argument or as --timeout");
    if (c.arguments().size() > 1 ||
        (c.arguments().size() == 1 && !ParseDuration(c.arguments()[0], 1000, MaxWaitMs, ms)))
        return Fail(c, "it takes a duration up to a day (86400, 5s, 250ms, 2m; a bare number "
                       "counts seconds)");
    if (c.link->WaitFor(ms)) return Success;
    Report(c, "no time service appeared within " + Seconds(ms) + "; " + StartIt);
    return NotRunning;
}

int PrintVersion(const TContext& c) {
    if (c.line.Has(OptionJson)) {
        c.wroteJson = true;
        c.out << "{\"program\":\"timeprovctl\",\"version\":" << Json(Version) << "}\n";
    } else {
        c.out << "timeprovctl " << Version << "\n";
    }
    return Success;
}

enum class TKind { Service, Conversion, Information };

struct TCommand {
    const char* name;
    TKind kind;
    int (*run)(const TContext&);
    const char* arguments;       // after the name, as the help shows them
    const char* help;            // one paragraph, wrapped as it is shown
    unsigned options;            // of TOption's flags: what it takes beside --timeout
    unsigned statuses;           // the exit statuses it can give, a bit each
    uint32_t defaultSeconds = 0; // of its duration argument, shown in its help
};

constexpr unsigned Bit(ExitStatus status) {
    return 1u << status;
}
// What every command can give; what a conversion and a question to the service add.
constexpr unsigned Anyone = Bit(Success) | Bit(BadUsage) | Bit(WriteFailed) | Bit(OutputClosed);
constexpr unsigned Converts = Anyone | Bit(ReadFailed);
constexpr unsigned Asks =
    Anyone | Bit(NotRunning) | Bit(NoWindow) | Bit(AccessDenied) | Bit(NotAnswering);

// Each command checks its own arguments.
const TCommand Commands[] = {
    {"start", TKind::Service, Start, "",
     "start the service (timeprov.exe /C /I from the folder of timeprovctl, or --program PATH), "
     "detached and without a window, and wait until it answers; a service that answers already "
     "is a success",
     OptionProgram | OptionJson, Asks | Bit(StartFailed)},
    {"restart", TKind::Service, Restart, "", "stop, then start", OptionProgram | OptionJson,
     Asks | Bit(NotEnded) | Bit(StartFailed)},
    {"stop", TKind::Service, Stop, "",
     "end the service whatever its locks and wait until it has gone, and any other copy after "
     "it, naming them when there was more than one (--if-running: no service is a success too)",
     OptionIfRunning, Asks | Bit(NotEnded)},
    {"close", TKind::Service, Close, "",
     "ask the service to close and wait until it has gone (a locked service does not close: "
     "that is reported)",
     0, Asks | Bit(NotEnded)},
    {"status", TKind::Service, Status, "",
     "\"answering\", \"not answering\", \"not running\", \"running without a window\" or "
     "\"running out of reach\", with the process and its program",
     OptionJson, Asks},
    {"time", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_GETTIME); }, "",
     "print the service's time value and its local date-time (--json: also the UTC offset, the "
     "zone and the UTC time)",
     OptionJson, Asks},
    {"wait", TKind::Service, Wait, "[DURATION]", "wait until a service window exists", 0,
     Anyone | Bit(NotRunning), DefaultWaitSeconds},
    {"lock", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_LOCK); }, "",
     "hold the service open against close requests", 0, Asks},
    {"unlock", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_UNLOCK); }, "",
     "release one hold", 0, Asks},
    {"register", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_REGISTER); }, "VALUE",
     "record a 32-bit client value with the service", 0, Asks},
    {"decode", TKind::Conversion,
     [](const TContext& c) -> int {
         return Convert(c, c.line.Has(OptionIso) ? convert::TDirection::DecodeIso
                                                 : convert::TDirection::Decode);
     },
     "VALUE...",
     "print YYYY-MM-DD HH:MM:SS for each value (--iso: YYYY-MM-DDTHH:MM:SS); the single "
     "argument - reads one value a line from standard input",
     OptionIso, Converts},
    {"encode", TKind::Conversion,
     [](const TContext& c) -> int { return Convert(c, convert::TDirection::Encode); },
     "DATETIME...",
     "print the value of each local YYYY-MM-DD HH:MM:SS, YYYY-MM-DDTHH:MM:SS or YYYY-MM-DD "
     "(midnight); a fraction of a second is dropped, and a Z or +hh:mm offset names the local "
     "time of that instant; quote a date-time with a space; the single argument - reads one "
     "date-time a line from standard input",
     0, Converts},
    {"help", TKind::Information, nullptr, "[COMMAND]", "this text, or a command's own", 0, Anyone},
    {"version", TKind::Information, PrintVersion, "", "the version (also -V, --version)",
     OptionJson, Anyone},
};

const TCommand* Find(const std::string& name) {
    for (const TCommand& command : Commands)
        if (name == command.name) return &command;
    return nullptr;
}

// Words joined into lines of at most width characters, each further line indented.
std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent = 0,
                    std::size_t firstUsed = 0) {
    std::string lines, line;
    std::size_t used = firstUsed, start = 0;
    while (start < text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::string word =
            text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        start = space == std::string::npos ? text.size() : space + 1;
        if (!line.empty() && used + line.size() + 1 + word.size() > width) {
            lines += line + "\n" + std::string(indent, ' ');
            line.clear();
            used = indent;
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    return lines + line + "\n";
}

// "  SYNOPSIS                its help, wrapped under itself".
std::string HelpEntry(const std::string& synopsis, const std::string& help,
                      std::size_t column = HelpColumn) {
    std::string entry = "  " + synopsis;
    if (entry.size() + 2 > column)
        entry.append("\n").append(column, ' ');
    else
        entry.append(column - entry.size(), ' ');
    return entry + Wrapped(help, HelpWidth, column, column);
}

std::string Synopsis(const TCommand& command) {
    std::string synopsis = command.name;
    for (const TOption& option : Options)
        if (command.options & option.flag && option.flag != OptionJson)
            synopsis.append(" [")
                .append(option.name)
                .append(*option.value ? " " : "")
                .append(option.value)
                .append("]");
    if (*command.arguments) synopsis.append(" ").append(command.arguments);
    return synopsis;
}

std::string CommandHelp(const TCommand& command) {
    std::string help = command.help;
    if (command.defaultSeconds)
        help.append(" (default ").append(std::to_string(command.defaultSeconds)).append(" s)");
    return help;
}

std::string OptionEntry(const TOption& option) {
    std::string synopsis = option.spellings;
    if (*option.value) synopsis.append(" ").append(option.value);
    std::string help = option.help;
    if (option.flag == OptionTimeout)
        help.append(" (default ")
            .append(std::to_string(TIMESERVICE_DEFAULT_TIMEOUT_MS))
            .append(" ms)");
    return HelpEntry(synopsis, help);
}

constexpr const char* Durations =
    "A duration is a number with a unit: 250ms, 5s, 2m or 1h; a bare number counts milliseconds "
    "for --timeout and seconds for wait.";

// The exit statuses of the mask given, every one by default.
std::string ExitStatusText(unsigned statuses = ~0u) {
    std::string text = "Exit status:\n";
    for (const auto& [status, meaning] : ExitStatuses)
        if (statuses & Bit(status))
            text += HelpEntry(std::to_string(status), meaning, StatusColumn);
    return text;
}

std::string UsageText() {
    std::string text = "usage: timeprovctl [OPTIONS] COMMAND [ARGUMENTS]\n"
                       "       timeprovctl COMMAND --help\n\n";
    std::string about = "Asks the time service for the local time as seconds from 2060-01-01 "
                        "00:00:00 (negative before), and converts such values. A value counts "
                        "wall-clock seconds, as if every day had ";
    about.append(std::to_string(timecalc::SecondsPerDay))
        .append(": a time in a spring-forward gap has one, a repeated hour gives the same "
                "values twice, and values differ by the elapsed time only when no clock "
                "change lies between them.");
    text += Wrapped(about, HelpWidth);
    const auto section = [&text](const char* title, TKind kind) {
        text.append("\n").append(title).append(":\n");
        for (const TCommand& command : Commands)
            if (command.kind == kind) text += HelpEntry(Synopsis(command), CommandHelp(command));
    };
    section("Commands that talk to the service (Windows)", TKind::Service);
    section("Commands that need no service", TKind::Conversion);
    text.append("\n").append(
        Wrapped("With the single argument -, decode and encode read one item a line "
                "from standard input as it arrives (UTF-8, or UTF-16 with its "
                "byte-order mark). A bad item gets a message and the others still "
                "convert.",
                HelpWidth));
    section("Other commands", TKind::Information);
    text += "\nOptions, before or after the command (any letter case; --opt=value too):\n";
    for (const TOption& option : Options)
        text += OptionEntry(option);
    text.append("\n").append(Wrapped(Durations, HelpWidth));
    return text.append("\n").append(ExitStatusText());
}

std::string UsageText(const TCommand& command) {
    std::string text = "usage: timeprovctl [OPTIONS] " + Synopsis(command) + "\n\n";
    std::string help = CommandHelp(command);
    if (help[0] >= 'a' && help[0] <= 'z') help[0] = static_cast<char>(help[0] - 'a' + 'A');
    text += Wrapped(help + ".", HelpWidth);
    text += "\nOptions:\n";
    for (const TOption& option : Options)
        if (option.flag & (command.options | OptionHelp | OptionVersion) ||
            (option.flag == OptionTimeout && command.kind == TKind::Service))
            text += OptionEntry(option);
    if (command.kind == TKind::Service) text.append("\n").append(Wrapped(Durations, HelpWidth));
    return text.append("\n").append(ExitStatusText(command.statuses));
}

// The state a failure's exit status names, as --json gives it.
const char* FailureState(int status) {
    for (const TState& state : States)
        if (state.exit == status) return state.name;
    switch (status) {
    case BadUsage: return "bad-usage";
    case ReadFailed: return "read-failed";
    case NotEnded: return "not-ended";
    case StartFailed: return "start-failed";
    default: return "failed";
    }
}

// With --json, a failure that printed no object of its own gets one, as status's:
// its state, process and program where known, exit status, and what was said.
int WithJsonFailure(const TContext& c, bool json, int status) {
    if (!json || status == Success || status == WriteFailed || status == OutputClosed ||
        c.wroteJson)
        return status;
    c.out << "{\"state\":" << Json(FailureState(status))
          << ",\"process\":" << (c.about.id ? std::to_string(c.about.id) : "null")
          << ",\"program\":" << (c.about.path.empty() ? "null" : Json(c.about.path))
          << ",\"exit\":" << status << ",\"message\":" << Json(c.said) << "}\n";
    return status;
}

// What an option given where it does not belong gets.
std::string NotTakenHere(unsigned given) {
    std::string names;
    for (const TOption& option : Options)
        if (given & option.flag) names += (names.empty() ? "" : ", ") + std::string(option.name);
    return names + (names.find(',') == std::string::npos ? " is" : " are") + " not taken here";
}

// Help, the version, or the command; options already checked.
int RunCommand(const TContext& c, const TCommand* command) {
    if (c.line.Has(OptionHelp) || (command && command->name == std::string("help"))) {
        const TCommand* about = command;
        if (!c.line.Has(OptionHelp) && command) {
            if (c.arguments().size() > 1) return Fail(c, "it takes one command's name");
            about = c.arguments().empty() ? nullptr : Find(Lower(c.arguments()[0]));
            if (!c.arguments().empty() && !about)
                return Fail(c, "no such command: " + convert::Excerpt(c.arguments()[0]) +
                                   "; `timeprovctl --help` lists them");
        }
        c.out << (about && about->run != nullptr ? UsageText(*about) : UsageText());
        return Success;
    }
    if (c.line.Has(OptionVersion)) return PrintVersion(c);
    if (!command) {
        c.err << "usage: timeprovctl [OPTIONS] COMMAND [ARGUMENTS]\n"
                 "`timeprovctl --help` lists the commands and options\n";
        return BadUsage;
    }
    if (command->kind == TKind::Service && !c.link)
        return Fail(c, "it talks to the service: use the Windows build");
    return command->run(c);
}

} // namespace

int Run(const std::vector<std::string>& arguments, convert::TInput& in, std::ostream& out,
        std::ostream& err, TServiceLink* link, bool errSharesOut) {
    TCommandLine line;
    line.timeoutMs = TIMESERVICE_DEFAULT_TIMEOUT_MS;
    const std::string problem = ParseCommandLine(arguments, MaxTimeoutMs, line);
    const TCommand* command = line.hasCommand ? Find(line.command) : nullptr;
    TContext c{line, in, out, err, link, errSharesOut, "timeprovctl: ", {}, {}, false};
    if (command) c.prefix = "timeprovctl " + line.command + ": ";
    // A command that takes --json answers it in every outcome.
    const bool json = line.Has(OptionJson) && command && (command->options & OptionJson);
    if (!problem.empty())
        return WithJsonFailure(c, json, Fail(c, problem + "; see `timeprovctl --help`"));
    if (line.hasCommand && !command)
        return Fail(c, "unknown command " + convert::Excerpt(line.commandAsGiven) +
                           "; `timeprovctl --help` lists the commands");
    // --timeout is a service command's, or of no command at all (help, the version).
    const unsigned takesTimeout = !command || command->kind == TKind::Service ? OptionTimeout : 0u;
    const unsigned allowed = OptionHelp | OptionVersion | takesTimeout |
                             (command ? command->options : unsigned{OptionJson});
    if (const unsigned extra = line.given & ~allowed; extra && !line.Has(OptionHelp))
        return WithJsonFailure(c, json,
                               Fail(c, NotTakenHere(extra) + "; see `timeprovctl " +
                                           (command ? line.command + " " : std::string()) +
                                           "--help`"));
    errno = 0;
    const int status = WithJsonFailure(c, json, RunCommand(c, command));
    if (status == WriteFailed || status == OutputClosed) return status;
    if (!out.flush()) return WriteFailure(c, convert::WriteError(), errno == EPIPE);
    return status;
}

} // namespace ctl
