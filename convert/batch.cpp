#include "batch.h"

#include "helperthread.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <ostream>
#include <system_error>
#include <thread>

namespace convert {
namespace {

// A write that failed, as errno tells of it.
TBatchResult WriteFailure() {
    const bool readerGone = errno == EPIPE;
    return {TBatchResult::WriteFailed, WriteError(), readerGone};
}

// Room for one more item's line after the first used bytes of out.
void MakeRoom(std::vector<char>& out, std::size_t used) {
    if (out.size() - used < ItemRoom) out.resize(2 * out.size() + ItemRoom);
}

// What a run of items gave: their lines, and the bad items among them, each with
// where in the lines its message belongs. The parts of a block are converted at
// once: each has cache lines of its own.
struct alignas(64) TConverted {
    struct TBad {
        std::size_t at; // the output before it
        uint64_t line;  // its line, counted within the run from 1; 0 for a listed item
        const char* problem;
        std::size_t excerptEnd; // in excerpts, where the one before it ends
    };
    std::vector<char> out;
    std::size_t used = 0;
    std::vector<TBad> bad;
    std::string excerpts; // of the bad items, one after the other
    uint64_t lines = 0;
    const TZone* zone = nullptr;

    void Clear() {
        used = 0;
        bad.clear();
        excerpts.clear();
        lines = 0;
    }
    void AddBad(std::string_view item, const char* problem, bool numbered) {
        AppendExcerpt(excerpts,
                      item.substr(0, problem == LineTooLong ? ExcerptLength : item.size()));
        bad.push_back({used, numbered ? lines : 0, problem, excerpts.size()});
    }
    // A listed item: no line number, and no length limit (it is already whole).
    template <TDirection Way>
    void AddListed(std::string_view item) {
        MakeRoom(out, used);
        ++lines;
        const char* problem = "";
        if (const std::size_t n = ConvertItem<Way>(item, out.data() + used, problem, zone))
            used += n;
        else
            AddBad(item, problem, false);
    }
};

// The lines of text, a last one without its newline included.
template <TDirection Way>
void ConvertLines(std::string_view text, TConverted& converted) {
    if (converted.out.size() < 2 * text.size() + ItemRoom)
        converted.out.resize(2 * text.size() + ItemRoom);
    // The counts stay in locals: written back through the record on every line, they
    // would be stores that the conversion waits on.
    std::size_t used = converted.used;
    uint64_t lines = converted.lines;
    while (!text.empty()) {
        MakeRoom(converted.out, used);
        ++lines;
        std::size_t written = 0;
        if (const char* next = ConvertPlainLine<Way>(text.data(), text.data() + text.size(),
                                                     converted.out.data() + used, written)) {
            used += written;
            text.remove_prefix(static_cast<std::size_t>(next - text.data()));
            continue;
        }
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const char* problem = LineTooLong;
        if (const std::size_t n = line.size() > LineLimit
                                      ? 0
                                      : ConvertItem<Way>(line, converted.out.data() + used, problem,
                                                         converted.zone)) {
            used += n;
        } else {
            converted.used = used;
            converted.lines = lines;
            converted.AddBad(line, problem, true);
        }
    }
    converted.used = used;
    converted.lines = lines;
}

// Writes what a run gave, each message after the lines before it; first is the
// number of the run's first line less one. pending says whether output went to out
// since it was last flushed: the messages gathered while none did follow only output
// that is out, and are written before more output goes, so that a failed write later
// owes them nothing. False, with the reason, at the first write that fails: nothing
// after it would arrive, and no message gathered since is written.
bool Deliver(const TConverted& converted, uint64_t first, std::ostream& out, const TReport& report,
             bool& pending, TBatchResult& writeFailure) {
    std::size_t written = 0;
    auto upTo = [&](std::size_t end) {
        if (end == written) return true;
        if (!pending) report.Flush();
        pending = true;
        errno = 0;
        out.write(converted.out.data() + written, static_cast<std::streamsize>(end - written));
        written = end;
        if (out) return true;
        writeFailure = WriteFailure();
        return false;
    };
    // One text for every message: a bad line costs no allocation of its own.
    std::string message;
    std::size_t excerpt = 0;
    for (const TConverted::TBad& bad : converted.bad) {
        if (!upTo(bad.at)) return false;
        message.clear();
        if (bad.line) {
            char number[24];
            char* end = std::to_chars(number, number + sizeof number, first + bad.line).ptr;
            message.append("line ")
                .append(number, static_cast<std::size_t>(end - number))
                .append(": ");
        }
        message.append(bad.problem)
            .append(": ")
            .append(converted.excerpts, excerpt, bad.excerptEnd - excerpt);
        excerpt = bad.excerptEnd;
        report.Message(message);
    }
    return upTo(converted.used);
}

// Out flushed, then the messages gathered for another stream.
bool Flushed(std::ostream& out, const TReport& report, bool& pending, TBatchResult& writeFailure) {
    errno = 0;
    if (!out.flush()) {
        writeFailure = WriteFailure();
        return false;
    }
    pending = false;
    report.Flush();
    return true;
}

TBatchResult Finish(bool ok, std::ostream& out, const TReport& report, bool& pending) {
    if (TBatchResult failure; !Flushed(out, report, pending, failure)) return failure;
    return {ok ? TBatchResult::Converted : TBatchResult::BadItems, ""};
}

template <TDirection Way>
TBatchResult ListOf(const std::vector<std::string>& items, std::ostream& out, const TReport& report,
                    const TZone* zone) {
    TConverted converted;
    converted.zone = zone;
    for (const std::string& item : items)
        converted.AddListed<Way>(item);
    TBatchResult writeFailure;
    bool pending = false;
    if (!Deliver(converted, 0, out, report, pending, writeFailure)) return writeFailure;
    return Finish(converted.bad.empty(), out, report, pending);
}

// The most parts of a block converted at once, one here and the rest on helpers.
constexpr std::size_t Parts = 4;

// As many parts as leave half the machine's threads to the writer, the system's
// copies of the input and output, and everything else: two on two cores.
std::size_t PartsHere() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, Parts);
}

// A block is what one read brought, with the part line before it: converted in parts
// at once, all but one on helpers, while the block before is written out by a
// writer. Two sets of parts take turns; a set is filled again only once the writer
// is done with it. A small block is converted and written on this thread alone.

template <TDirection Way>
TBatchResult StreamOf(TInput& in, std::ostream& out, const TReport& report, const TZone* zone) {
    // The part line carried over (at most LineLimit bytes and a carriage return),
    // then a block.
    const std::unique_ptr<char[]> text(new char[LineLimit + 1 + BlockSize]);
    std::size_t size = 0;
    bool skipping = false;    // in a line too long, reported, until its newline
    uint64_t linesBefore = 0; // of the blocks handed to the writer
    TConverted sets[2][Parts];
    for (auto& set : sets)
        for (TConverted& part : set)
            part.zone = zone;
    const std::size_t parts = PartsHere();
    std::unique_ptr<THelperThread> helpers[Parts - 1];
    for (std::size_t i = 1; i < parts; ++i)
        helpers[i - 1] = std::make_unique<THelperThread>();
    THelperThread writer;
    bool ok = true, delivered = true; // by the writer; read once it has finished
    bool pending = false;             // the writer's, as Deliver keeps it
    TBatchResult writeFailure;
    std::string readFailure;
    std::size_t request = SmallRequest;
    for (bool end = false, turn = false; !end;) {
        const TInput::TRead read = in.Read(text.get() + size, request);
        request = read.count >= SmallRead || read.count == request ? BlockSize : SmallRequest;
        end = read.count == 0;
        if (read.failed) readFailure = read.reason.empty() ? "unknown error" : read.reason;
        std::size_t start = size;
        size += read.count;
        if (skipping) {
            const void* newline = std::memchr(text.get() + start, '\n', size - start);
            if (!newline) {
                size = 0;
                continue;
            }
            start = static_cast<std::size_t>(static_cast<const char*>(newline) - text.get()) + 1;
            skipping = false;
        } else {
            start = 0;
        }
        const std::string_view all(text.get() + start, size - start);
        // Whole lines only, until the input ends: a line may span blocks. The part
        // line before a failed read is not known to be whole.
        const std::size_t lastNewline = all.rfind('\n');
        const std::size_t whole = end && readFailure.empty()              ? all.size()
                                  : lastNewline == std::string_view::npos ? 0
                                                                          : lastNewline + 1;
        const std::string_view rest = end ? std::string_view() : all.substr(whole);
        // A part line one byte over the limit may still be a line at it, when that
        // byte is the carriage return before its newline.
        const bool tooLong =
            rest.size() > LineLimit + 1 || (rest.size() == LineLimit + 1 && rest.back() != '\r');
        if (whole == 0 && !tooLong) {
            if (!rest.empty()) std::memmove(text.get(), rest.data(), rest.size());
            size = rest.size();
            continue;
        }
        // A small read (a coprocess's line) is converted and written here: handing
        // it to another thread and waiting would cost more than the work.
        const bool small = whole < SmallRead;
        TConverted(&these)[Parts] = sets[turn ? 1 : 0];
        turn = !turn;
        // The block's whole lines in parts of about equal size, each ending at a newline.
        std::size_t cuts[Parts + 1] = {0};
        for (std::size_t i = 1; i < parts; ++i) {
            std::size_t cut =
                small ? whole : all.find('\n', std::max(cuts[i - 1], whole * i / parts));
            cuts[i] = cut == std::string_view::npos || cut >= whole ? whole : cut + 1;
        }
        for (std::size_t i = parts; i <= Parts; ++i)
            cuts[i] = whole;
        for (TConverted& part : these)
            part.Clear();
        if (!small)
            for (std::size_t i = 1; i < parts; ++i)
                helpers[i - 1]->Run([&, i, part = all.substr(cuts[i], cuts[i + 1] - cuts[i])] {
                    ConvertLines<Way>(part, these[i]);
                });
        ConvertLines<Way>(all.substr(0, cuts[1]), these[0]);
        if (!small)
            for (std::size_t i = 1; i < parts; ++i)
                helpers[i - 1]->Wait();
        if (tooLong) {
            ++these[Parts - 1].lines;
            these[Parts - 1].AddBad(rest, LineTooLong, true);
            skipping = true;
            size = 0;
        } else {
            if (!rest.empty()) std::memmove(text.get(), rest.data(), rest.size());
            size = rest.size();
        }
        writer.Wait();
        if (!delivered) return writeFailure;
        uint64_t lines = 0;
        for (const TConverted& part : these) {
            ok = ok && part.bad.empty();
            lines += part.lines;
        }
        // Flushed at the end of each block: a reader waiting for its answer gets it.
        const auto deliver = [&, done = &these[0], first = linesBefore] {
            uint64_t before = first;
            delivered = true;
            for (std::size_t i = 0; i < Parts && delivered; ++i) {
                delivered = Deliver(done[i], before, out, report, pending, writeFailure);
                before += done[i].lines;
            }
            delivered = delivered && Flushed(out, report, pending, writeFailure);
        };
        linesBefore += lines;
        if (!small) {
            writer.Run(deliver);
            continue;
        }
        deliver();
        if (!delivered) return writeFailure;
    }
    writer.Wait();
    if (!delivered) return writeFailure;
    TBatchResult finished = Finish(ok, out, report, pending);
    if (finished.status == TBatchResult::WriteFailed || readFailure.empty()) return finished;
    return {TBatchResult::ReadFailed, readFailure};
}

} // namespace

std::string WriteError() {
    return errno ? std::generic_category().message(errno) : "the output was refused";
}

TBatchResult ConvertList(TDirection way, const std::vector<std::string>& items, std::ostream& out,
                         const TReport& report, const TZone* zone) {
    switch (way) {
    case TDirection::Decode: return ListOf<TDirection::Decode>(items, out, report, zone);
    case TDirection::DecodeIso: return ListOf<TDirection::DecodeIso>(items, out, report, zone);
    case TDirection::Encode: break;
    }
    return ListOf<TDirection::Encode>(items, out, report, zone);
}

TBatchResult ConvertStream(TDirection way, TInput& in, std::ostream& out, const TReport& report,
                           const TZone* zone) {
    switch (way) {
    case TDirection::Decode: return StreamOf<TDirection::Decode>(in, out, report, zone);
    case TDirection::DecodeIso: return StreamOf<TDirection::DecodeIso>(in, out, report, zone);
    case TDirection::Encode: break;
    }
    return StreamOf<TDirection::Encode>(in, out, report, zone);
}

} // namespace convert
