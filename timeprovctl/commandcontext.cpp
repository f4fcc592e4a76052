/*
 * Turns the outcome of a command into what the user and calling scripts get: a line on the error
 * stream, a JSON status object on the output stream, and an exit code. ServiceFailure maps a link
 * status to a message and a code, building the text from the small wording helpers and sending it
 * through Report. Fail, WriteFailure and NoArguments end in Report too when they have something to
 * say. The context is passed as const, yet it carries shared state: said gathers the messages,
 * about holds the process concerned, and wroteJson records that a status object was begun.
 */
#include "commandcontext.h"

#include "commands.h"
#include "convert/items.h"
#include "scripttext.h"
#include "standardoutput.h"

namespace ctl {
namespace {

// "process 812, C:\...\timeprov.exe", or as much of it as is known.
std::string ProcessText(const TProcess& process) {
    // Id 0 means the process is not known, so even a known path is dropped; InParentheses relies
    // on the empty text to leave out its brackets.
    if (!process.id) return "";
    std::string text = "process " + std::to_string(process.id);
    if (!process.path.empty()) text += ", " + convert::Shown(process.path);
    return text;
}

} // namespace

std::string OtherHolder(const TProcess& process) {
    return process.serviceVersion.empty()
               ? "another program"
               : "the time service " + process.serviceVersion + " from another folder";
}

// Without an id the advice falls back to the image name, which matches every process of that name,
// not just one.
std::string HowToKill(const TProcess& process) {
    return process.id ? "end it with `taskkill /pid " + std::to_string(process.id) + " /f`"
                      : "end its process (`taskkill /im timeprov.exe /f`)";
}

// Unknown process fields are written as null so their keys stay present, while started and message
// are left out altogether when not given. With id 0, an empty path and exit 3 the object holds
// "process":null,"program":null and "exit":3.
void WriteStatusJson(const TContext& c, const char* state, const TProcess& process, int exit,
                     const std::string* message, std::optional<bool> started) {
    c.wroteJson = true;
    c.out << "{\"state\":" << Json(state)
          << ",\"process\":" << (process.id ? std::to_string(process.id) : "null")
          << ",\"program\":" << (process.path.empty() ? "null" : Json(process.path))
          << ",\"version\":"
          << (process.serviceVersion.empty() ? "null" : Json(process.serviceVersion))
          << ",\"exit\":" << exit;
    if (started) c.out << ",\"started\":" << (*started ? "true" : "false");
    if (message) c.out << ",\"message\":" << Json(*message);
    c.out << ",\"kind\":\"status\"}\n";
}

void AppendMessageLine(std::string& text, std::string_view prefix, std::string_view message) {
    text.append(prefix).append(message).append("\n");
}

// The prefix and line end go only to the error stream; said keeps the bare messages, joined by
// single spaces, so two reports "a" and "b" leave "a b".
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
    // A reader that has gone away gets its own exit code and no message.
    if (readerGone) return OutputClosed;
    // Standard output knows the system's own reason, where errno had no words for it.
    const auto* output = dynamic_cast<const TOutputBuffer*>(c.out.rdbuf());
    // The cast gives null when the stream uses another kind of buffer, and then the caller's
    // reason is used.
    Report(c, "cannot write output: " +
                  (output && !output->Failure().empty() ? output->Failure() : reason));
    return WriteFailed;
}

// Only whole, nonzero seconds are shortened: 5000 gives "5 s", 1500 gives "1500 ms" and 0 gives "0
// ms".
std::string Seconds(uint32_t ms) {
    return ms % 1000 == 0 && ms ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string InParentheses(const TProcess& process) {
    const std::string text = ProcessText(process);
    return text.empty() ? text : " (" + text + ")";
}

int ServiceFailure(const TContext& c, TServiceLink::Status status, const TProcess& process) {
    // Set before the switch, so the process is recorded for every status, Ok included.
    c.about = process;
    switch (status) {
    case TServiceLink::Ok: return Success;
    case TServiceLink::NotRunning:
        Report(c, std::string("the time service is not running; ") + StartIt);
        return NotRunning;
    case TServiceLink::NoAnswer:
        // A window that does not answer a request does not answer a close either: stop
        // would be refused the same way, so the next step is the one that works.
        Report(c, "the time service" + InParentheses(process) + " did not answer within " +
                      Seconds(c.line.timeoutMs) + "; " + HowToKill(process) +
                      ", or try a longer --timeout if it is only busy");
        return NotAnswering;
    case TServiceLink::Hung:
        Report(c, "the time service" + InParentheses(process) +
                      " is not answering: the system marks it hung, so no request reaches it; " +
                      HowToKill(process));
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
    case TServiceLink::OtherProgram:
        // A copy from another folder is not the program this one serves (beside it or
        // installed), so its answers are not taken for the service's.
        Report(c, (process.serviceVersion.empty()
                       ? "only another program's window of the time service's class and "
                         "caption is there" +
                             InParentheses(process) + ", not the time service's program"
                       : "only " + OtherHolder(process) + " runs" + InParentheses(process) +
                             ", not the program this timeprovctl serves (beside it or "
                             "installed)") +
                      ": it is not asked; " + HowToKill(process) + ", then " + StartIt);
        return OtherProgram;
    case TServiceLink::AccessDenied:
        Report(c, "a copy runs that this program may not reach" + InParentheses(process) +
                      ": it runs at a higher integrity level or as another account; run "
                      "timeprovctl there (elevated, or as that account)");
        return AccessDenied;
    }
    // Reached only by a status value outside the cases above; it returns a failure code without
    // reporting anything.
    return NotRunning;
}

int NoArguments(const TContext& c) {
    if (c.arguments().empty()) return Success;
    // Only the first argument is quoted, however many were given.
    return Fail(c, "it takes no arguments, not " + convert::Excerpt(c.arguments()[0]) +
                       "; see `timeprovctl " + c.line.command + " --help`");
}

} // namespace ctl
