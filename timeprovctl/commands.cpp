/*
 * Runs one command line from parsing to exit status. Run parses it, finds the command's entry in
 * the Commands table and checks the given options against those the entry takes; RunCommand then
 * shows help or the version, or calls the entry's function. The TContext made in Run is passed
 * along as const, yet its mutable fields gather what WithJsonFailure needs to turn a failure into
 * a JSON object. Output is flushed last, so a write error can still replace the command's own
 * status.
 */
#include "commands.h"

#include "client/timeservice.h"
#include "commandtable.h"
#include "conversions.h"
#include "convert/batch.h"
#include "helptext.h"
#include "protocol/protocol.h"
#include "scripttext.h"
#include "servicecommands.h"

#include <cerrno>
#include <ostream>

namespace ctl {
namespace {

// The upper limit for --timeout, just under 25 days: 596h is 2145600000 ms and passes, 597h is
// 2149200000 ms and is refused.
constexpr uint32_t MaxTimeoutMs = INT32_MAX;

// Serves both --version and the version command. The writes are not checked here: a failed stream
// stays failed, and the flush at the end of Run reports it.
int PrintVersion(const TContext& c) {
    if (c.line.Has(OptionJson)) {
        c.wroteJson = true;
        c.out << "{\"program\":\"timeprovctl\",\"version\":" << Json(Version)
              << ",\"kind\":\"version\"}\n";
    } else {
        c.out << "timeprovctl " << Version << "\n";
    }
    return Success;
}

// Each command checks its own arguments.
const TCommand Commands[] = {
    {"start", TKind::Service, Start, "",
     "start the service (timeprov.exe /C /I from the folder of timeprovctl, or --program PATH), "
     "detached and without a window, and wait until it answers; a service that answers already "
     "is a success, unless it runs another program",
     OptionProgram | OptionJson, Asks | Bit(StartFailed) | Bit(OtherProgram)},
    {"restart", TKind::Service, Restart, "",
     "stop, then start; the program is checked first, and one that cannot be started "
     "ends nothing",
     OptionProgram | OptionJson, Asks | Bit(NotEnded) | Bit(StartFailed) | Bit(OtherProgram)},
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
     Quiet | Bit(NotRunning) | Bit(NoWindow), DefaultWaitSeconds},
    {"lock", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_LOCK); }, "",
     "add a hold: the service refuses close requests while it has any (stop ends it "
     "all the same)",
     0, AsksQuietly},
    {"unlock", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_UNLOCK); }, "",
     "release one hold; the service counts its holds from 0 to 65535 and wraps, so an "
     "unlock with none held leaves 65535 holds, each released by one unlock (stop ends it "
     "whatever its holds)",
     0, AsksQuietly},
    {"register", TKind::Service,
     [](const TContext& c) -> int { return SendRequest(c, protocol::TS_REGISTER); }, "VALUE",
     "record a 32-bit client value with the service", 0, AsksQuietly},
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
    {"version", TKind::Information,
     [](const TContext& c) -> int {
         // NoArguments gives Success, which is 0, when there are none, so only a failure returns
         // here.
         if (const int bad = NoArguments(c)) return bad;
         return PrintVersion(c);
     },
     "", "the version (also -V, --version)", OptionJson, Anyone},
};

} // namespace

std::span<const TCommand> CommandTable() {
    return Commands;
}

// Compares exactly, so the name must be lowered before the call. The entry found belongs to a
// static table: it stays valid and is not to be freed.
const TCommand* Find(const std::string& name) {
    for (const TCommand& command : Commands)
        if (name == command.name) return &command;
    return nullptr;
}

std::string CommandSuggestion(const std::string& typed) {
    std::vector<std::string_view> names;
    for (const TCommand& command : Commands)
        names.emplace_back(command.name);
    return Suggestion(typed, names);
}

namespace {

// With --json, a failure that printed no object of its own gets one, as status's:
// its state, process and program where known, exit status, and what was said.
int WithJsonFailure(const TContext& c, bool json, int status) {
    // After a failed write or a gone reader, an object would go to the same output that just
    // failed, so none is tried. The status passes through unchanged in every case, which lets
    // callers return this call directly.
    if (!json || status == Success || status == WriteFailed || status == OutputClosed ||
        c.wroteJson)
        return status;
    WriteStatusJson(c, FailureState(status), c.about, status, &c.said);
    return status;
}

// What an option given where it does not belong gets.
std::string NotTakenHere(unsigned given) {
    std::string names;
    for (const TOption& option : Options)
        if (given & option.flag) names += (names.empty() ? "" : ", ") + std::string(option.name);
    // A comma appears only once a second name was added, so it decides the verb: OptionIso and
    // OptionJson together give "--json, --iso are not taken here", in the table's order.
    return names + (names.find(',') == std::string::npos ? " is" : " are") + " not taken here";
}

// Help, the version, or the command; options already checked.
int RunCommand(const TContext& c, const TCommand* command) {
    // The help command has to be caught here, since its entry has no function to call. The
    // std::string makes this a comparison of text, not of pointers.
    if (c.line.Has(OptionHelp) || (command && command->name == std::string("help"))) {
        const TCommand* about = command;
        if (!c.line.Has(OptionHelp) && command) {
            if (c.arguments().size() > 1) return Fail(c, "it takes one command's name");
            // "help status" looks up status, while "status --help" skips this and keeps the
            // command itself; both then print the same text.
            about = c.arguments().empty() ? nullptr : Find(Lower(c.arguments()[0]));
            if (!c.arguments().empty() && !about)
                return Fail(c, "no such command: " + convert::Excerpt(c.arguments()[0]) +
                                   CommandSuggestion(c.arguments()[0]) +
                                   "; `timeprovctl --help` lists them");
        }
        // An entry without a function is help itself, so "help help" and "help --help" show the
        // general text, as no command does.
        c.out << (about && about->run != nullptr ? UsageText(*about) : UsageText());
        return Success;
    }
    // Comes before the command is run: "stop --version" prints the version and stops nothing.
    if (c.line.Has(OptionVersion)) return PrintVersion(c);
    if (!command) {
        c.err << "usage: timeprovctl [OPTIONS] COMMAND [ARGUMENTS]\n"
                 "`timeprovctl --help` lists the commands and options\n";
        // The usage text goes straight to err, without the prefix, so the message for the JSON
        // object is set by hand.
        c.said = "no command given; `timeprovctl --help` lists the commands and options";
        return BadUsage;
    }
    // The link may be null; conversions, help and version still work then, and just the commands
    // of the Service kind are refused.
    if (command->kind == TKind::Service && !c.link)
        return Fail(c, "it talks to the service: use the Windows build");
    return command->run(c);
}

} // namespace

int Run(const std::vector<std::string>& arguments, convert::TInput& in, std::ostream& out,
        std::ostream& err, TServiceLink* link, bool errSharesOut) {
    TCommandLine line;
    // Set before parsing, because ParseCommandLine leaves timeoutMs alone when --timeout is not
    // given.
    line.timeoutMs = TIMESERVICE_DEFAULT_TIMEOUT_MS;
    const std::string problem = ParseCommandLine(arguments, MaxTimeoutMs, line);
    // Looked up even when parsing found a problem, as the command decides the prefix of the
    // message and whether the failure is told in JSON.
    const TCommand* command = line.hasCommand ? Find(line.command) : nullptr;
    TContext c{line, in, out, err, link, errSharesOut, "timeprovctl: ", {}, {}, false};
    if (command) c.prefix = "timeprovctl " + line.command + ": ";
    // A command that takes --json answers it in every outcome; so does a line whose
    // command is missing or unknown, which might have been one that takes it.
    const bool json = line.Has(OptionJson) && (!command || (command->options & OptionJson));
    if (!problem.empty())
        return WithJsonFailure(c, json, Fail(c, problem + "; see `timeprovctl --help`"));
    if (line.hasCommand && !command)
        return WithJsonFailure(c, json,
                               Fail(c, "unknown command " + convert::Excerpt(line.commandAsGiven) +
                                           CommandSuggestion(line.command) +
                                           "; `timeprovctl --help` lists the commands"));
    // --timeout is a service command's only. A command's help is shown whatever else
    // was given with it; the general help and the version take nothing but --json.
    const unsigned takesTimeout = command && command->kind == TKind::Service ? OptionTimeout : 0u;
    // For "decode --timeout 5s" takesTimeout is 0 and decode's entry lists OptionIso alone, so
    // OptionTimeout is left in extra and the line is refused. Without a command just --help,
    // --version and --json pass.
    const unsigned allowed = OptionHelp | OptionVersion | takesTimeout |
                             (command ? command->options : unsigned{OptionJson});
    if (const unsigned extra = line.given & ~allowed; extra && !(command && line.Has(OptionHelp)))
        return WithJsonFailure(c, json,
                               Fail(c, NotTakenHere(extra) + "; see `timeprovctl " +
                                           (command ? line.command + " " : std::string()) +
                                           "--help`"));
    // Cleared so that an EPIPE left from earlier work is not taken below for the cause of a failed
    // flush.
    errno = 0;
    const int status = WithJsonFailure(c, json, RunCommand(c, command));
    // These failures were already dealt with where they arose; flushing the same stream again
    // would report them twice.
    if (status == WriteFailed || status == OutputClosed) return status;
    // Buffered output may fail no sooner than here. Such a failure replaces the command's status,
    // even Success, so a caller never takes lost output for a finished run.
    if (!out.flush()) return WriteFailure(c, convert::WriteError(), errno == EPIPE);
    return status;
}

} // namespace ctl
