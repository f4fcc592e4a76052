#include "ctl.h"

#include "timecalc/secondsclock.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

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
  stop [--if-running]  end the service whatever its locks, and wait until it has gone
                       (with --if-running, no service running is a success)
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

// The value of count decimal digits at text[from], all of them digits.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int32_t& value) {
    uint32_t v = 0;
    bool digits = true;
    for (std::size_t i = from; i < from + count; ++i) {
        const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) - '0';
        digits &= digit <= 9;
        v = v * 10 + digit;
    }
    value = static_cast<int32_t>(v);
    return digits;
}

// Eight characters as a little-endian word, whatever the machine's byte order.
uint64_t EightBytes(const char* p) {
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i)
            swapped = swapped << 8 | ((word >> (8 * i)) & 0xFF);
        word = swapped;
    }
    return word;
}

// How many digits a word starts with, 0 to 8.
unsigned LeadingDigits(uint64_t word) {
    // A byte is a digit when it and it plus 6 are both 0x3_; a carry out of a byte of
    // 0xFA or more reaches only the bytes after it, which are not counted.
    const uint64_t notDigits =
        ((word & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030) |
        (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030);
    return static_cast<unsigned>(std::countr_zero(notDigits)) / 8;
}

// The value of a word of eight digits, all at once, in the way of D. Lemire's
// parse_eight_digits_unrolled.
uint32_t EightDigits(uint64_t word) {
    word -= 0x3030303030303030;
    word = word * 10 + (word >> 8); // pairs of digits
    word = ((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
            ((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
           32;
    return static_cast<uint32_t>(word);
}

// "00" to "99", for writing two digits at once.
constexpr auto DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Two digits of 0 to 99 at p.
void Put2(char* p, int32_t v) {
    std::memcpy(p, &DigitPairs[2 * static_cast<std::size_t>(v)], 2);
}

// What one item's line may take: a date-time with any 32-bit year, or a value.
constexpr std::size_t ItemRoom = 64;

// Writes a value in decimal and a newline at text; returns its length.
std::size_t WriteValueLine(char* text, int32_t value) {
    char* p = text;
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *p++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[10];
    char* start = digits + sizeof digits;
    while (magnitude >= 100) {
        start -= 2;
        Put2(start, static_cast<int32_t>(magnitude % 100));
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        start -= 2;
        Put2(start, static_cast<int32_t>(magnitude));
    } else {
        *--start = static_cast<char>('0' + magnitude);
    }
    const auto count = static_cast<std::size_t>(digits + sizeof digits - start);
    std::memcpy(p, start, count);
    p[count] = '\n';
    return static_cast<std::size_t>(p - text) + count + 1;
}

// Writes "-MM-DD HH:MM:SS", what follows the year: 15 characters.
void WriteAfterYear(char* text, const TimeServiceDateTime& t) {
    text[0] = '-';
    Put2(text + 1, t.month);
    text[3] = '-';
    Put2(text + 4, t.day);
    text[6] = ' ';
    Put2(text + 7, t.hour);
    text[9] = ':';
    Put2(text + 10, t.minute);
    text[12] = ':';
    Put2(text + 13, t.second);
}

// Any other year, rarely: its digits and sign as they come.
std::size_t WriteOtherYearLine(char* text, const TimeServiceDateTime& t) {
    const std::string line = FormatDateTime(t) + '\n';
    std::copy(line.begin(), line.end(), text);
    return line.size();
}

// Writes the date-time line of a value at text; returns its length. The client
// library's conversion, taken in inline: a batch of millions runs on it.
inline std::size_t WriteDecodedLine(char* text, int32_t value) {
    TimeServiceDateTime t;
    timecalc::SecondsToParts(value, t.month, t.day, t.year, t.hour, t.minute, t.second);
    if (t.year < 1000 || t.year > 9999) return WriteOtherYearLine(text, t);
    Put2(text, t.year / 100);
    Put2(text + 2, t.year % 100);
    WriteAfterYear(text + 4, t);
    text[19] = '\n';
    return 20;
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

// One item of decode or encode: writes its line into room (ItemRoom characters) and
// returns its length, or returns 0 and says what is wrong with it (the text after
// "timeprovctl: ", the item named by the caller).
std::size_t DecodeItem(std::string_view item, char* room, const char*& problem) {
    int32_t value = 0;
    if (!ParseInt32(item, value)) {
        problem = "not a 32-bit time value";
        return 0;
    }
    return WriteDecodedLine(room, value);
}

std::size_t EncodeItem(std::string_view item, char* room, const char*& problem) {
    int32_t value = 0;
    switch (ParseDateTime(item, value)) {
    case DateTimeParse::Ok: return WriteValueLine(room, value);
    case DateTimeParse::BadSyntax: problem = "not a date-time (YYYY-MM-DD[ HH:MM:SS])"; break;
    case DateTimeParse::NoSuchDate: problem = "no such date-time"; break;
    case DateTimeParse::OutOfRange:
        problem = "outside 1991-12-13 20:45:52 to 2128-01-20 03:14:07";
        break;
    }
    return 0;
}

// What a run of items gave: their lines, and the bad items among them, each with
// where in the lines its message belongs.
struct TConverted {
    struct TBad {
        std::size_t at; // the output before it
        uint64_t line;  // its line, counted within the run from 1; 0 for an argument
        const char* problem;
        std::string excerpt;
    };
    std::vector<char> out;
    std::size_t used = 0;
    std::vector<TBad> bad;
    uint64_t lines = 0;

    template <class Item>
    void Add(std::string_view item, Item convert, bool numbered) {
        if (out.size() - used < ItemRoom) out.resize(2 * out.size() + ItemRoom);
        ++lines;
        const char* problem = "";
        if (const std::size_t n = convert(item, out.data() + used, problem))
            used += n;
        else
            bad.push_back({used, numbered ? lines : 0, problem, Excerpt(item)});
    }
};

// The lines of text, a last one without its newline included, with a carriage
// return before a newline dropped. A line in the plainest form goes through quick,
// which converts it in one pass, newline included; it returns where the next line
// starts, or nullptr to leave the line to convert, which also says what is wrong.
template <class Item, class Quick>
void ConvertLines(std::string_view text, Item convert, Quick quick, TConverted& converted) {
    if (converted.out.size() < 2 * text.size() + ItemRoom)
        converted.out.resize(2 * text.size() + ItemRoom);
    // The counts stay in locals while the quick lines run: the two halves of a block
    // are converted at once, and their records may share a cache line.
    std::size_t used = converted.used;
    uint64_t lines = converted.lines;
    while (!text.empty()) {
        if (converted.out.size() - used < ItemRoom)
            converted.out.resize(2 * converted.out.size() + ItemRoom);
        std::size_t written = 0;
        if (const char* next = quick(text.data(), text.data() + text.size(),
                                     converted.out.data() + used, written)) {
            used += written;
            ++lines;
            text.remove_prefix(static_cast<std::size_t>(next - text.data()));
            continue;
        }
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        converted.used = used;
        converted.lines = lines;
        converted.Add(line, convert, true);
        used = converted.used;
        lines = converted.lines;
    }
    converted.used = used;
    converted.lines = lines;
}

// Writes what a run gave, each message after the lines before it, so that out and
// err stay in order; first is the number of the run's first line less one. False,
// with the reason, at the first write that fails: nothing after it would arrive.
bool Deliver(const TConverted& converted, uint64_t first, std::ostream& out, std::ostream& err,
             std::string& writeFailure) {
    std::size_t written = 0;
    auto upTo = [&](std::size_t end) {
        errno = 0;
        out.write(converted.out.data() + written, static_cast<std::streamsize>(end - written));
        written = end;
        if (out) return true;
        writeFailure = WriteError();
        return false;
    };
    for (const TConverted::TBad& bad : converted.bad) {
        if (!upTo(bad.at) || !Written(out, writeFailure)) return false;
        const std::string where = bad.line ? "line " + std::to_string(first + bad.line) + ": " : "";
        Fail(err, where + bad.problem + ": " + bad.excerpt);
    }
    return upTo(converted.used);
}

// The plainest decode line, "-1234567890\n": eight to ten digits, a sign or none,
// and the newline, with at least 16 characters of text from the digits on. Other
// lines, rare in a batch, take the full parser.
const char* QuickDecode(const char* p, const char* end, char* room, std::size_t& written) {
    if (end - p < 17) return nullptr;
    const bool negative = *p == '-';
    const char* const digits = p + (negative ? 1 : 0);
    const uint64_t head = EightBytes(digits);
    const uint64_t tail = EightBytes(digits + 8);
    const unsigned more = LeadingDigits(tail);
    if (LeadingDigits(head) != 8 || more > 2 || digits[8 + more] != '\n') return nullptr;
    // No branch on the count of digits or the sign: random values mix both.
    constexpr int64_t Scale[3] = {1, 10, 100};
    const auto ninth = static_cast<int64_t>(tail & 0xFF) - '0';
    const auto tenth = static_cast<int64_t>((tail >> 8) & 0xFF) - '0';
    const int64_t magnitude = EightDigits(head) * Scale[more] +
                              int64_t{more == 2} * (10 * ninth + tenth) +
                              int64_t{more == 1} * ninth;
    const int64_t sign = -int64_t{negative}; // 0 or -1
    const int64_t value = (magnitude ^ sign) - sign;
    if (value < INT32_MIN || value > INT32_MAX) return nullptr;
    written = WriteDecodedLine(room, static_cast<int32_t>(value));
    return digits + 9 + more;
}

// The plainest encode line, "YYYY-MM-DD HH:MM:SS\n", of a date-time that exists and
// fits.
const char* QuickEncode(const char* p, const char* end, char* room, std::size_t& written) {
    if (end - p < 20 || p[19] != '\n') return nullptr;
    int32_t value = 0;
    if (ParseDateTime(std::string_view(p, 19), value) != DateTimeParse::Ok) return nullptr;
    written = WriteValueLine(room, value);
    return p + 20;
}

// One thread that runs a job at a time beside the caller, kept for the whole batch.
class THelper {
  public:
    THelper() : FThread([this] { Loop(); }) {}
    THelper(const THelper&) = delete;
    THelper& operator=(const THelper&) = delete;
    ~THelper() {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FQuit = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    void Run(std::function<void()> job) {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FJob = std::move(job);
        }
        FChanged.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [this] { return !FJob; });
    }

  private:
    void Loop() {
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [this] { return FQuit || FJob; });
            if (FQuit) return;
            lock.unlock();
            FJob();
            lock.lock();
            FJob = nullptr;
            FChanged.notify_all();
        }
    }
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::function<void()> FJob;
    bool FQuit = false;
    std::thread FThread;
};

// An item function as a type of its own, so that the conversion takes it in inline.
template <std::size_t (*F)(std::string_view, char*, const char*&)>
constexpr auto ItemOf =
    [](std::string_view item, char* room, const char*& problem) { return F(item, room, problem); };
template <const char* (*F)(const char*, const char*, char*, std::size_t&)>
constexpr auto QuickOf = [](const char* p, const char* end, char* room, std::size_t& written) {
    return F(p, end, room, written);
};

// Items from the arguments, or one a line from standard input for "-". A bad item
// gets its message and the rest still convert; the status tells at the end. The
// first output that cannot be written ends the batch.
//
// Standard input is read and converted in large blocks, with no work per item
// beyond the conversion itself, on two threads, while the block before is written:
// batches of millions of items convert at nearly the speed of copying them.
template <class Item, class Quick>
int Convert(const std::vector<std::string>& items, Item convert, Quick quick, std::istream& in,
            std::ostream& out, std::ostream& err) {
    if (items.empty()) return Fail(err, "nothing to convert; see --help");
    std::string writeFailure;
    bool ok = true;
    auto deliver = [&](const TConverted& converted, uint64_t first) {
        ok = ok && converted.bad.empty();
        return Deliver(converted, first, out, err, writeFailure);
    };
    if (items.size() != 1 || items[0] != "-") {
        TConverted converted;
        for (const std::string& item : items)
            converted.Add(item, convert, false);
        if (deliver(converted, 0) && Written(out, writeFailure)) return ok ? Success : BadUsage;
        return WriteFailure(err, writeFailure);
    }

    constexpr std::size_t BlockSize = 1 << 20;
    std::streambuf* source = in.rdbuf();
    // Read and not yet converted: whole lines, then a part line. Grown by hand, so
    // that no block is cleared before it is read into, and only for a part line of
    // over half of it: the buffers of a batch stay the same few megabytes, touched once.
    std::unique_ptr<char[]> text(new char[BlockSize]);
    std::size_t capacity = BlockSize, size = 0;
    uint64_t linesBefore = 0; // of the blocks delivered
    // Each block is converted in two halves at once, one on a helper, while the block
    // before it is written out by another: two sets of halves take turns, and a set is
    // filled again only once the writer is done with it.
    TConverted halves[2][2];
    THelper helper, writer;
    bool delivered = true; // by the writer; read once it has finished
    for (bool end = false, turn = false; !end;) {
        if (capacity - size < capacity / 2) {
            std::unique_ptr<char[]> larger(new char[2 * capacity]);
            std::copy(text.get(), text.get() + size, larger.get());
            text = std::move(larger);
            capacity *= 2;
        }
        const std::streamsize n =
            source->sgetn(text.get() + size, static_cast<std::streamsize>(capacity - size));
        size += static_cast<std::size_t>(n > 0 ? n : 0);
        end = n <= 0;
        const std::string_view all(text.get(), size);
        // Whole lines only, until the input ends: a line may span blocks.
        const std::size_t lastNewline = all.rfind('\n');
        const std::size_t whole =
            end ? all.size() : (lastNewline == std::string_view::npos ? 0 : lastNewline + 1);
        if (whole == 0) continue;
        std::size_t cut = all.find('\n', whole / 2);
        cut = cut == std::string_view::npos || cut >= whole ? whole : cut + 1;
        TConverted(&these)[2] = halves[turn ? 1 : 0];
        turn = !turn;
        for (TConverted& half : these) {
            half.used = 0;
            half.bad.clear();
            half.lines = 0;
        }
        helper.Run([&, later = all.substr(cut, whole - cut)] {
            ConvertLines(later, convert, quick, these[1]);
        });
        ConvertLines(all.substr(0, cut), convert, quick, these[0]);
        helper.Wait();
        // The text is the reader's again; the block before has gone out, or the batch
        // ends here.
        std::copy(text.get() + whole, text.get() + size, text.get());
        size -= whole;
        writer.Wait();
        if (!delivered) return WriteFailure(err, writeFailure);
        writer.Run([&, done = &these[0], first = linesBefore] {
            delivered = deliver(done[0], first) && deliver(done[1], first + done[0].lines);
        });
        linesBefore += these[0].lines + these[1].lines;
    }
    writer.Wait();
    if (!delivered) return WriteFailure(err, writeFailure);
    if (!Written(out, writeFailure)) return WriteFailure(err, writeFailure);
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
    // --if-running: no service is no failure (for installers: it has ended either way).
    const bool ifRunning = c.arguments.size() == 1 && c.arguments[0] == "--if-running";
    if (!ifRunning && !c.arguments.empty()) return Fail(c.err, "it takes only --if-running");
    std::string failure;
    const TServiceLink::Status status = c.link->Stop(c.timeoutMs, failure);
    if (!failure.empty()) {
        c.err << "timeprovctl: " << failure << "\n";
        return NoService;
    }
    switch (status) {
    case TServiceLink::Ok: return Success;
    case TServiceLink::NotRunning:
        if (ifRunning) return Success;
        c.err << "timeprovctl: the time service is not running\n";
        break;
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
     [](const TContext& c) -> int {
         return Convert(c.arguments, ItemOf<DecodeItem>, QuickOf<QuickDecode>, c.in, c.out, c.err);
     }},
    {"encode", false,
     [](const TContext& c) -> int {
         return Convert(c.arguments, ItemOf<EncodeItem>, QuickOf<QuickEncode>, c.in, c.out, c.err);
     }},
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
    // One optional sign, then digits only; leading zeros are no limit, more than
    // ten significant digits are.
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    if (text.size() > 10) {
        while (text.size() > 1 && text[0] == '0')
            text.remove_prefix(1);
        if (text.size() > 10) return false;
    }
    int64_t magnitude = 0;
    if (text.size() >= 8) {
        const uint64_t word = EightBytes(text.data());
        if (LeadingDigits(word) != 8) return false;
        magnitude = EightDigits(word);
        text.remove_prefix(8);
    }
    for (const char c : text) {
        const auto digit = static_cast<unsigned char>(c - '0');
        if (digit > 9) return false;
        magnitude = magnitude * 10 + digit;
    }
    const int64_t parsed = negative ? -magnitude : magnitude;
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
    char rest[15];
    WriteAfterYear(rest, t);
    return s.append(rest, sizeof rest);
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
