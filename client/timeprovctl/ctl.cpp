#include "ctl.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <ostream>

namespace ctl {
namespace {

constexpr const char* Usage = R"(usage: timeprovctl [--timeout MS] COMMAND [ARGUMENTS]

Asks the time service for the local time as seconds from 2060-01-01 00:00:00
(negative before), and converts such values.

Commands that talk to the service (Windows):
  time                 print the service's time value and its local date-time
  lock | unlock        hold the service open against close requests, or release one hold
  register VALUE       record a 32-bit client value with the service
  close                ask the service to close (refused while locked)
  status               say whether a service window exists
  wait [SECONDS]       wait until a service window exists (default 10 seconds)

Commands that need no service:
  decode VALUE...      print YYYY-MM-DD HH:MM:SS for each value
  encode DATETIME...   print the value of each YYYY-MM-DD HH:MM:SS, YYYY-MM-DDTHH:MM:SS
                       or YYYY-MM-DD (midnight)
  With the single argument -, decode and encode read one item a line from standard input.

Options:
  --timeout MS         how long to wait for an answer (default 5000)
  --help               this text

Exit status: 0 success, 1 no service or no answer in time, 2 bad usage or a bad value.
)";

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

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// One item of decode or encode: appends its line to out, or says what is wrong.
bool DecodeItem(std::string_view item, std::string& out, std::ostream& err) {
    int32_t value = 0;
    if (!ParseInt32(item, value)) {
        Fail(err, "not a 32-bit time value: " + Quoted(item));
        return false;
    }
    TimeServiceDateTime t;
    TimeServiceDecode(value, &t);
    out += FormatDateTime(t);
    out += '\n';
    return true;
}

bool EncodeItem(std::string_view item, std::string& out, std::ostream& err) {
    int32_t value = 0;
    switch (ParseDateTime(item, value)) {
    case DateTimeParse::Ok:
        out += std::to_string(value);
        out += '\n';
        return true;
    case DateTimeParse::BadSyntax:
        Fail(err, "not a date-time (YYYY-MM-DD[ HH:MM:SS]): " + Quoted(item));
        return false;
    case DateTimeParse::NoSuchDate: Fail(err, "no such date-time: " + Quoted(item)); return false;
    case DateTimeParse::OutOfRange:
        Fail(err, "outside 1991-12-13 20:45:52 to 2128-01-20 03:14:07: " + Quoted(item));
        return false;
    }
    return false;
}

using ItemFunction = bool (*)(std::string_view, std::string&, std::ostream&);

// Items from the arguments, or one a line from standard input for "-". Stops at
// the first bad item; what came before it is printed.
int Convert(const std::vector<std::string>& items, ItemFunction convert, std::istream& in,
            std::ostream& out, std::ostream& err) {
    if (items.empty()) return Fail(err, "nothing to convert; see --help");
    std::string buffer;
    auto flushIfFull = [&] {
        if (buffer.size() < 1 << 16) return;
        out << buffer;
        buffer.clear();
    };
    bool ok = true;
    if (items.size() == 1 && items[0] == "-") {
        std::string line;
        while (ok && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ok = convert(line, buffer, err);
            flushIfFull();
        }
    } else {
        for (std::size_t i = 0; ok && i < items.size(); ++i) {
            ok = convert(items[i], buffer, err);
            flushIfFull();
        }
    }
    out << buffer << std::flush;
    return ok ? Success : BadUsage;
}

int ServiceStatus(TServiceLink::Status status, std::ostream& err) {
    if (status == TServiceLink::Ok) return Success;
    err << "timeprovctl: "
        << (status == TServiceLink::NotRunning ? "the time service is not running"
                                               : "the time service did not answer in time")
        << "\n";
    return NoService;
}

} // namespace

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
    case 0: return DateTimeParse::Ok;
    case -1: return DateTimeParse::NoSuchDate;
    default: return DateTimeParse::OutOfRange;
    }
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
    const std::string& command = arguments[next];
    const std::vector<std::string> rest(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                        arguments.end());
    if (command == "--help" || command == "-h" || command == "help") {
        out << Usage;
        return Success;
    }
    if (command == "decode") return Convert(rest, DecodeItem, in, out, err);
    if (command == "encode") return Convert(rest, EncodeItem, in, out, err);

    struct Request {
        const char* name;
        uint32_t code;
        std::size_t arguments;
    };
    static constexpr Request requests[] = {{"time", TIMESERVICE_GETTIME, 0},
                                           {"lock", TIMESERVICE_LOCK, 0},
                                           {"unlock", TIMESERVICE_UNLOCK, 0},
                                           {"register", TIMESERVICE_REGISTER, 1},
                                           {"close", TIMESERVICE_CLOSE, 0}};
    const bool serviceCommand = command == "status" || command == "wait" ||
                                std::any_of(std::begin(requests), std::end(requests),
                                            [&](const Request& r) { return command == r.name; });
    if (!serviceCommand) return Fail(err, "unknown command " + Quoted(command) + "; see --help");
    if (!link) return Fail(err, Quoted(command) + " talks to the service: use the Windows build");

    if (command == "status") {
        const bool running = link->Exists();
        out << (running ? "running" : "not running") << "\n";
        return running ? Success : NoService;
    }
    if (command == "wait") {
        int32_t seconds = 10;
        if (rest.size() > 1 ||
            (rest.size() == 1 && (!ParseInt32(rest[0], seconds) || seconds < 0 || seconds > 86400)))
            return Fail(err, "wait takes a number of seconds up to 86400");
        if (link->WaitFor(static_cast<uint32_t>(seconds) * 1000u)) return Success;
        err << "timeprovctl: no time service appeared within " << seconds << " s\n";
        return NoService;
    }
    for (const Request& r : requests) {
        if (command != r.name) continue;
        if (rest.size() != r.arguments)
            return Fail(err,
                        Quoted(command) + (r.arguments ? " takes one value" : " takes no value"));
        int32_t lParam = 0;
        if (r.arguments && !ParseInt32(rest[0], lParam))
            return Fail(err, "not a 32-bit value: " + Quoted(rest[0]));
        int32_t reply = 0;
        if (const int status = ServiceStatus(link->Request(r.code, lParam, timeoutMs, reply), err))
            return status;
        if (r.code == TIMESERVICE_GETTIME) {
            TimeServiceDateTime t;
            TimeServiceDecode(reply, &t);
            out << reply << " " << FormatDateTime(t) << "\n";
        }
        return Success;
    }
    return BadUsage;
}

} // namespace ctl
