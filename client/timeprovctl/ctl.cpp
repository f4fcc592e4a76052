#include "ctl.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <istream>
#include <ostream>
#include <system_error>

namespace ctl {
namespace {

constexpr const char* Usage = R"usage(usage: timeprovctl [--timeout MS] COMMAND [ARGUMENTS]

Asks the time service for the local time as seconds from 2060-01-01 00:00:00
(negative before), and converts such values.

Commands that talk to the service (Windows):
  time                 print the service's time value and its local date-time
  lock | unlock        hold the service open against close requests, or release one hold
  register VALUE       record a 32-bit client value with the service
  close                ask the service to close (refused while locked)
  stop                 end the service whatever its locks, and wait until it has gone
  status               "answering (process N)", "not answering" or "not running"
  wait [SECONDS]       wait until a service window exists (default 10 seconds)

Commands that need no service:
  decode VALUE...      print YYYY-MM-DD HH:MM:SS for each value
  encode DATETIME...   print the value of each YYYY-MM-DD HH:MM:SS, YYYY-MM-DDTHH:MM:SS
                       or YYYY-MM-DD (midnight)
  With the single argument -, decode and encode read one item a line from standard
  input. A bad item gets a message and the others still convert.

Options:
  --timeout MS         how long to wait for an answer (default 5000)
  --help               this text
  --version            the version

Exit status: 0 success, 1 no service or no answer in time, 2 bad usage or a bad value,
3 the output could not be written.
)usage";

// What an error message shows of bad input: a short excerpt, with control
// characters and non-ASCII bytes escaped, so that nothing reaches the terminal raw.
constexpr std::size_t ExcerptLength = 40;

bool Digits(std::string_view text, std::size_t from, std::size_t count, int32_t& value) {
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

void Put2(std::string& s, int32_t v) {
    s += static_cast<char>('0' + v / 10);
    s += static_cast<char>('0' + v % 10);
}

int Fail(std::ostream& err, const std::string& message) {
    err << "timeprovctl: " << message << "\n";
    return BadUsage;
}

// Why the last write failed, as the C library saw it.
std::string WriteError() {
    return errno ? std::generic_category().message(errno) : "the output was refused";
}

// Whether out took everything so far; the reason when not (errno is cleared before
// each command, so it tells of the write that failed).
bool Written(std::ostream& out, std::string& reason) {
    if (out.flush()) return true;
    reason = WriteError();
    return false;
}

int WriteFailure(std::ostream& err, const std::string& reason) {
    err << "timeprovctl: cannot write output: " << reason << "\n";
    return WriteFailed;
}

// One item of decode or encode: appends its line to out, or says what is wrong
// with it (the text after "timeprovctl: ", the item named by the caller).
using ItemFunction = bool (*)(std::string_view item, std::string& out, std::string& problem);

bool DecodeItem(std::string_view item, std::string& out, std::string& problem) {
    int32_t value = 0;
    if (!ParseInt32(item, value)) {
        problem = "not a 32-bit time value";
        return false;
    }
    TimeServiceDateTime t;
    TimeServiceDecode(value, &t);
    out += FormatDateTime(t);
    out += '\n';
    return true;
}

bool EncodeItem(std::string_view item, std::string& out, std::string& problem) {
    int32_t value = 0;
    switch (ParseDateTime(item, value)) {
    case DateTimeParse::Ok:
        out += std::to_string(value);
        out += '\n';
        return true;
    case DateTimeParse::BadSyntax: problem = "not a date-time (YYYY-MM-DD[ HH:MM:SS])"; break;
    case DateTimeParse::NoSuchDate: problem = "no such date-time"; break;
    case DateTimeParse::OutOfRange:
        problem = "outside 1991-12-13 20:45:52 to 2128-01-20 03:14:07";
        break;
    }
    return false;
}

// Items from the arguments, or one a line from standard input for "-". A bad item
// gets its message and the rest still convert; the status tells at the end. The
// first output that cannot be written ends the batch: nothing after it would arrive.
int Convert(const std::vector<std::string>& items, ItemFunction convert, std::istream& in,
            std::ostream& out, std::ostream& err) {
    if (items.empty()) return Fail(err, "nothing to convert; see --help");
    std::string buffer;
    bool ok = true;
    std::string writeFailure;
    auto deliver = [&] {
        errno = 0;
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        buffer.clear();
        if (out) return true;
        writeFailure = WriteError();
        return false;
    };
    // line: the item's line on standard input, 0 for an argument. False once the
    // output has failed.
    auto one = [&](std::string_view item, uint64_t line) {
        std::string problem;
        if (convert(item, buffer, problem)) return buffer.size() < 1 << 16 || deliver();
        ok = false;
        // What came before goes out first, so that out and err stay in order.
        if (!deliver() || !Written(out, writeFailure)) return false;
        const std::string where = line ? "line " + std::to_string(line) + ": " : "";
        Fail(err, where + problem + ": " + Excerpt(item));
        return true;
    };
    bool delivering = true;
    if (items.size() == 1 && items[0] == "-") {
        std::string line;
        for (uint64_t number = 1; delivering && std::getline(in, line); ++number) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            delivering = one(line, number);
        }
    } else {
        for (std::size_t i = 0; delivering && i < items.size(); ++i)
            delivering = one(items[i], 0);
    }
    if (delivering && deliver() && Written(out, writeFailure)) return ok ? Success : BadUsage;
    return WriteFailure(err, writeFailure);
}

int ServiceStatus(TServiceLink::Status status, std::ostream& err) {
    if (status == TServiceLink::Ok) return Success;
    err << "timeprovctl: "
        << (status == TServiceLink::NotRunning ? "the time service is not running"
                                               : "the time service did not answer in time")
        << "\n";
    return NoService;
}

struct TContext {
    const std::vector<std::string>& arguments; // after the command's name
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    TServiceLink* link;
    uint32_t timeoutMs;
};

// A request to the service with no argument or one 32-bit value.
int SendRequest(const TContext& c, uint32_t code, bool takesValue) {
    if (c.arguments.size() != (takesValue ? 1u : 0u))
        return Fail(c.err, takesValue ? "it takes one value" : "it takes no value");
    int32_t lParam = 0;
    if (takesValue && !ParseInt32(c.arguments[0], lParam))
        return Fail(c.err, "not a 32-bit value: " + Excerpt(c.arguments[0]));
    int32_t reply = 0;
    if (const int status = ServiceStatus(c.link->Request(code, lParam, c.timeoutMs, reply), c.err))
        return status;
    if (code == TIMESERVICE_GETTIME) {
        TimeServiceDateTime t;
        TimeServiceDecode(reply, &t);
        c.out << reply << " " << FormatDateTime(t) << "\n";
    }
    return Success;
}

int NoArguments(const TContext& c) {
    return c.arguments.empty() ? Success : Fail(c.err, "it takes no arguments");
}

int Status(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    uint32_t processId = 0;
    switch (c.link->Probe(c.timeoutMs, processId)) {
    case TServiceLink::Ok: c.out << "answering (process " << processId << ")\n"; return Success;
    case TServiceLink::NoAnswer: c.out << "not answering\n"; return NoService;
    case TServiceLink::NotRunning: break;
    }
    c.out << "not running\n";
    return NoService;
}

int Stop(const TContext& c) {
    if (const int bad = NoArguments(c)) return bad;
    std::string failure;
    const TServiceLink::Status status = c.link->Stop(c.timeoutMs, failure);
    if (!failure.empty()) {
        c.err << "timeprovctl: " << failure << "\n";
        return NoService;
    }
    switch (status) {
    case TServiceLink::Ok: return Success;
    case TServiceLink::NotRunning: c.err << "timeprovctl: the time service is not running\n"; break;
    case TServiceLink::NoAnswer:
        c.err << "timeprovctl: the time service did not end in time\n";
        break;
    }
    return NoService;
}

int Wait(const TContext& c) {
    int32_t seconds = 10;
    if (c.arguments.size() > 1 ||
        (c.arguments.size() == 1 &&
         (!ParseInt32(c.arguments[0], seconds) || seconds < 0 || seconds > 86400)))
        return Fail(c.err, "it takes a number of seconds up to 86400");
    if (c.link->WaitFor(static_cast<uint32_t>(seconds) * 1000u)) return Success;
    c.err << "timeprovctl: no time service appeared within " << seconds << " s\n";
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
     [](const TContext& c) -> int { return Convert(c.arguments, DecodeItem, c.in, c.out, c.err); }},
    {"encode", false,
     [](const TContext& c) -> int { return Convert(c.arguments, EncodeItem, c.in, c.out, c.err); }},
    {"time", true,
     [](const TContext& c) -> int { return SendRequest(c, TIMESERVICE_GETTIME, false); }},
    {"lock", true,
     [](const TContext& c) -> int { return SendRequest(c, TIMESERVICE_LOCK, false); }},
    {"unlock", true,
     [](const TContext& c) -> int { return SendRequest(c, TIMESERVICE_UNLOCK, false); }},
    {"register", true,
     [](const TContext& c) -> int { return SendRequest(c, TIMESERVICE_REGISTER, true); }},
    {"close", true,
     [](const TContext& c) -> int { return SendRequest(c, TIMESERVICE_CLOSE, false); }},
    {"stop", true, Stop},
    {"status", true, Status},
    {"wait", true, Wait},
};

} // namespace

std::string Excerpt(std::string_view text) {
    std::string shown(1, '"');
    for (std::size_t i = 0; i < text.size() && i < ExcerptLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    shown += '"';
    if (text.size() > ExcerptLength)
        shown += " (" + std::to_string(text.size() - ExcerptLength) + " more bytes)";
    return shown;
}

bool ParseInt32(std::string_view text, int32_t& value) {
    // One optional sign, then digits only.
    const std::size_t sign = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (text.size() == sign || text[sign] < '0' || text[sign] > '9') return false;
    if (text[0] == '+') text.remove_prefix(1);
    int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

DateTimeParse ParseDateTime(std::string_view text, int32_t& seconds) {
    TimeServiceDateTime t{};
    const bool dateOnly = text.size() == 10;
    if (!dateOnly && text.size() != 19) return DateTimeParse::BadSyntax;
    if (text[4] != '-' || text[7] != '-') return DateTimeParse::BadSyntax;
    if (!Digits(text, 0, 4, t.year) || !Digits(text, 5, 2, t.month) || !Digits(text, 8, 2, t.day))
        return DateTimeParse::BadSyntax;
    if (!dateOnly) {
        if ((text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
            return DateTimeParse::BadSyntax;
        if (!Digits(text, 11, 2, t.hour) || !Digits(text, 14, 2, t.minute) ||
            !Digits(text, 17, 2, t.second))
            return DateTimeParse::BadSyntax;
    }
    switch (TimeServiceEncode(&t, &seconds)) {
    case TIMESERVICE_ENCODED: return DateTimeParse::Ok;
    case TIMESERVICE_NO_SUCH_DATETIME: return DateTimeParse::NoSuchDate;
    case TIMESERVICE_OUT_OF_RANGE: break;
    }
    return DateTimeParse::OutOfRange;
}

std::string FormatDateTime(TimeServiceDateTime t) {
    std::string s = std::to_string(t.year);
    s.reserve(19);
    s += '-';
    Put2(s, t.month);
    s += '-';
    Put2(s, t.day);
    s += ' ';
    Put2(s, t.hour);
    s += ':';
    Put2(s, t.minute);
    s += ':';
    Put2(s, t.second);
    return s;
}

int Run(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
        std::ostream& err, TServiceLink* link) {
    std::size_t next = 0;
    uint32_t timeoutMs = TIMESERVICE_DEFAULT_TIMEOUT_MS;
    if (next < arguments.size() && arguments[next] == "--timeout") {
        int32_t ms = 0;
        if (next + 1 >= arguments.size() || !ParseInt32(arguments[next + 1], ms) || ms < 0)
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
            return Fail(err, Excerpt(name) + " talks to the service: use the Windows build");
        errno = 0;
        const int status = command.run({rest, in, out, err, link, timeoutMs});
        if (std::string reason; status != WriteFailed && !Written(out, reason))
            return WriteFailure(err, reason);
        return status;
    }
    return Fail(err, "unknown command " + Excerpt(name) + "; see --help");
}

} // namespace ctl
