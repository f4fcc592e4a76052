#include "servicecommands.h"

#include "commands.h"
#include "convert/datetime.h"
#include "convert/items.h"
#include "platform/localzone.h"
#include "protocol/protocol.h"
#include "scripttext.h"
#include "timecalc/secondsclock.h"

#include <optional>
#include <ostream>

namespace ctl {
namespace {

constexpr uint32_t MaxWaitMs = uint32_t{timecalc::SecondsPerDay} * 1000;

} // namespace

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
        const bool found = status == TServiceLink::NoAnswer ||
                           status == TServiceLink::AccessDenied ||
                           status == TServiceLink::OtherProgram;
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
          << ",\"utc\":" << Json(IsoDateTime(int64_t{reply} - zone.offsetSeconds) + "Z")
          << ",\"kind\":\"time\"}\n";
    return Success;
}

namespace {

struct TState {
    TServiceLink::Status status;
    ExitStatus exit;
    const char* words; // as status prints them
    const char* name;  // as --json gives it
};

constexpr TState States[] = {
    {TServiceLink::Ok, Success, "answering", "answering"},
    {TServiceLink::NoAnswer, NotAnswering, "not answering", "not-answering"},
    {TServiceLink::Hung, NotAnswering, "not answering (the system marks it hung)", "not-answering"},
    {TServiceLink::NoWindow, NoWindow, "running without a window", "no-window"},
    {TServiceLink::AccessDenied, AccessDenied, "running out of reach", "out-of-reach"},
    {TServiceLink::OtherProgram, OtherProgram, "not running; another program's window has its name",
     "other-program"},
    {TServiceLink::NotRunning, NotRunning, "not running", "not-running"},
};

const TState& StateOf(TServiceLink::Status status) {
    for (const TState& state : States)
        if (state.status == status) return state;
    return std::end(States)[-1];
}

// The status line: "answering (process 812, C:\...\timeprov.exe)", or the JSON object;
// start and restart say whether they started it ("already answering" when not).
int PrintState(const TContext& c, TServiceLink::Status status, const TProcess& process,
               std::optional<bool> started = std::nullopt) {
    const TState& state = StateOf(status);
    if (c.line.Has(OptionJson))
        WriteStatusJson(c, state.name, process, state.exit, nullptr, started);
    else if (status == TServiceLink::OtherProgram && !process.serviceVersion.empty())
        c.out << "not running; " << OtherHolder(process) << " runs" << InParentheses(process)
              << "\n";
    else
        c.out << (started == false ? "already " : "") << state.words << InParentheses(process)
              << "\n";
    return state.exit;
}

} // namespace

int Status(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    TProcess process;
    const TServiceLink::Status status = c.link->Probe(c.line.timeoutMs, process);
    return PrintState(c, status, process);
}

namespace {

// "process 812 (C:\...\timeprov.exe), process 900 (...)"
std::string ProcessList(const std::vector<TProcess>& processes) {
    std::string list;
    for (const TProcess& p : processes)
        list += (list.empty() ? "process " : ", process ") + std::to_string(p.id) +
                (p.path.empty() ? "" : " (" + convert::Shown(p.path) + ")");
    return list;
}

int End(const TContext& c, bool forced, bool ifRunning) {
    std::string failure;
    TProcess process;
    std::vector<TProcess> ended;
    const TServiceLink::Status status =
        c.link->End(forced, c.line.timeoutMs, process, ended, failure);
    // Another program's window of the service's name is never ended nor counted: named.
    for (const TProcess& other : c.link->Others())
        Report(c, "left " + ProcessList({other}) + ": " +
                      (other.serviceVersion.empty()
                           ? "another program's window of the time service's class and "
                             "caption, not the time service"
                           : OtherHolder(other) + ", not the program this timeprovctl serves"));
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
    if (status == TServiceLink::NotRunning && ended.empty()) {
        Report(c, forced ? "the time service is not running: there is nothing to end "
                           "(with --if-running that is a success)"
                         : "the time service is not running: there is nothing to close");
        return NotRunning;
    }
    if (status == TServiceLink::NotEnded && !forced) {
        // The service does not say how many holds it has: each unlock releases one.
        Report(c, "the time service" + InParentheses(process) + " did not close within " +
                      Seconds(c.line.timeoutMs) +
                      ": it refuses to close while it has holds (each `timeprovctl unlock` "
                      "releases one; an unlock with none held leaves 65535), or it is busy; "
                      "`timeprovctl stop` ends it whatever its holds");
        return NotEnded;
    }
    return ServiceFailure(c, status, process);
}

} // namespace

int Stop(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    // --if-running: no service is no failure (for installers: it has ended either way).
    return End(c, true, c.line.Has(OptionIfRunning));
}

int Close(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    return End(c, false, false);
}

namespace {

// The program to start, by which the service is known too.
std::string ProgramToStart(const TContext& c) {
    std::string program = c.line.program.empty() ? c.link->DefaultProgram() : c.line.program;
    c.link->KnowServiceBy(program);
    return program;
}

// A start that cannot be made, and what to do.
int CannotStart(const TContext& c, const std::string& program, const std::string& failure,
                const char* after = "") {
    Report(c, "cannot start " + convert::Shown(program) + ": " + failure + after +
                  (c.line.program.empty() ? "; name the program with --program PATH" : ""));
    return StartFailed;
}

// The program checked before anything runs or ends: what cannot be started says so,
// never that something else answers.
int CheckProgram(const TContext& c, const std::string& program) {
    std::string failure;
    if (c.link->Startable(program, failure)) return Success;
    // Whatever runs is left as it is, and named.
    c.about = c.link->Found();
    return CannotStart(c, program, failure,
                       c.about.id ? "; the running service was left alone" : "");
}

// Starts the service unless one answers, then waits until it does.
int StartService(const TContext& c) {
    const std::string program = ProgramToStart(c);
    TProcess process;
    const TServiceLink::Status found = c.link->Probe(c.line.timeoutMs, process);
    // Any program may make a window of the service's class and caption: one that
    // answers is this start's service only if it runs the program this start runs.
    // Where its program cannot be read, nothing tells it apart.
    if (found == TServiceLink::Ok && !process.path.empty() &&
        !c.link->SameProgram(process.path, program)) {
        c.about = process;
        Report(c, (process.serviceVersion.empty() ? "another program answers as the time service"
                                                  : OtherHolder(process) + " answers") +
                      InParentheses(process) + ", not " + convert::Shown(program) +
                      "; end it with `timeprovctl stop`, then start again");
        return OtherProgram;
    }
    if (found == TServiceLink::OtherProgram) {
        c.about = process;
        Report(c, (process.serviceVersion.empty()
                       ? "another program has a window of the time service's class and caption"
                       : OtherHolder(process) + " runs") +
                      InParentheses(process) + ", not " + convert::Shown(program) + "; " +
                      HowToKill(process) + ", then start again");
        return OtherProgram;
    }
    if (found == TServiceLink::Ok) return PrintState(c, found, process, false);
    if (found != TServiceLink::NotRunning) return ServiceFailure(c, found, process);
    if (std::string failure; !c.link->Launch(program, failure))
        return CannotStart(c, program, failure);
    if (!c.link->WaitFor(c.line.timeoutMs)) {
        // A program that is not the service, or a copy that cannot serve, is not left
        // running behind a failure.
        const bool ended = c.link->EndLaunched();
        Report(c, "started " + convert::Shown(program) +
                      ", but no service window appeared within " + Seconds(c.line.timeoutMs) +
                      (ended ? "; it was ended" : "; it had ended by itself") +
                      (c.line.program.empty() ? "; see `timeprovctl status`"
                                              : "; is --program the time service?"));
        return NotRunning;
    }
    const TServiceLink::Status status = c.link->Probe(c.line.timeoutMs, process);
    if (status != TServiceLink::Ok) return ServiceFailure(c, status, process);
    return PrintState(c, status, process, true);
}

} // namespace

int Start(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    if (const int bad = CheckProgram(c, ProgramToStart(c))) return bad;
    return StartService(c);
}

int Restart(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    // A restart that cannot start ends nothing.
    if (const int bad = CheckProgram(c, ProgramToStart(c))) return bad;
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
    // A copy that holds the guard without a window keeps any start from serving: it is
    // what has to go.
    if (TProcess process; c.link->Probe(c.line.timeoutMs, process) == TServiceLink::NoWindow)
        return ServiceFailure(c, TServiceLink::NoWindow, process);
    Report(c, "no time service appeared within " + Seconds(ms) + "; " + StartIt);
    return NotRunning;
}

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

} // namespace ctl
