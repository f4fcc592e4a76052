#include "batch.h"

#include "helperthread.h"

#include <algorithm>
#include <array>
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
using TParts = std::array<TConverted, Parts>;

// As many parts as leave half the machine's threads to the writer, the system's
// copies of the input and output, and everything else: two on two cores.
std::size_t PartsHere() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, Parts);
}

// A stream is taken a block at a time: what one read brought, with the part line
// before it. A block is converted in parts at once, all but one on helpers, while the
// block before is written out by a writer. Two sets of parts take turns; a set is
// filled again only once the writer is done with it. A small block is converted and
// written on this thread alone.

struct TBlock {
    std::string_view all;  // the part line carried over, then what the read brought
    std::size_t whole = 0; // of all, the bytes in whole lines
    std::string_view rest; // the part line after them; none at the input's end
    bool tooLong = false;  // rest is already longer than a line may be

    // A small read (a coprocess's line) is converted and written where it was read:
    // handing it to another thread and waiting would cost more than the work.
    bool Small() const { return whole < SmallRead; }
};

// The reading: blocks of whole lines, the part line after each carried over to the
// next, a line too long skipped up to its newline.
class TLineBlocks {
  public:
    explicit TLineBlocks(TInput& in) : FIn(in) {}

    // The next block with a whole line or a line too long in it; false at the end.
    bool Next(TBlock& block) {
        while (!FEnd) {
            const std::size_t read = Read();
            std::size_t start = 0;
            if (FSkipping) {
                const void* newline = std::memchr(FText.get() + read, '\n', FSize - read);
                if (!newline) {
                    FSize = 0;
                    continue;
                }
                start =
                    static_cast<std::size_t>(static_cast<const char*>(newline) - FText.get()) + 1;
                FSkipping = false;
            }
            block = Cut(std::string_view(FText.get() + start, FSize - start));
            if (block.whole != 0 || block.tooLong) return true;
            Keep(block.rest);
        }
        return false;
    }

    // Once block is converted: its part line kept for the next, or skipped when too long.
    void Done(const TBlock& block) {
        if (block.tooLong) {
            FSkipping = true;
            FSize = 0;
        } else {
            Keep(block.rest);
        }
    }

    // Why a read failed; empty when none did.
    const std::string& Failure() const { return FFailure; }

  private:
    // One read after what is kept; where the bytes it brought begin.
    std::size_t Read() {
        const TInput::TRead read = FIn.Read(FText.get() + FSize, FRequest);
        FRequest = read.count >= SmallRead || read.count == FRequest ? BlockSize : SmallRequest;
        FEnd = read.count == 0;
        if (read.failed) FFailure = read.reason.empty() ? "unknown error" : read.reason;
        const std::size_t start = FSize;
        FSize += read.count;
        return start;
    }

    TBlock Cut(std::string_view all) const {
        // Whole lines only, until the input ends: a line may span blocks. The part
        // line before a failed read is not known to be whole.
        const std::size_t lastNewline = all.rfind('\n');
        TBlock block;
        block.all = all;
        block.whole = FEnd && FFailure.empty()                ? all.size()
                      : lastNewline == std::string_view::npos ? 0
                                                              : lastNewline + 1;
        block.rest = FEnd ? std::string_view() : all.substr(block.whole);
        // A part line one byte over the limit may still be a line at it, when that
        // byte is the carriage return before its newline.
        const std::string_view rest = block.rest;
        block.tooLong =
            rest.size() > LineLimit + 1 || (rest.size() == LineLimit + 1 && rest.back() != '\r');
        return block;
    }

    void Keep(std::string_view rest) {
        if (!rest.empty()) std::memmove(FText.get(), rest.data(), rest.size());
        FSize = rest.size();
    }

    TInput& FIn;
    // The part line carried over (at most LineLimit bytes and a carriage return),
    // then a block.
    const std::unique_ptr<char[]> FText{new char[LineLimit + 1 + BlockSize]};
    std::size_t FSize = 0;
    bool FSkipping = false; // in a line too long, reported, until its newline
    bool FEnd = false;
    std::size_t FRequest = SmallRequest;
    std::string FFailure;
};

// Where the block's whole lines are cut into parts of about equal size, each ending
// at a newline: part i from cuts[i] to cuts[i + 1]; all in the first when small.
void CutIntoParts(const TBlock& block, std::size_t parts, std::size_t (&cuts)[Parts + 1]) {
    cuts[0] = 0;
    for (std::size_t i = 1; i < parts; ++i) {
        const std::size_t cut =
            block.Small() ? block.whole
                          : block.all.find('\n', std::max(cuts[i - 1], block.whole * i / parts));
        cuts[i] = cut == std::string_view::npos || cut >= block.whole ? block.whole : cut + 1;
    }
    for (std::size_t i = parts; i <= Parts; ++i)
        cuts[i] = block.whole;
}

// The converting: each block into the set of parts the writer is not writing.
template <TDirection Way>
class TPartConverter {
  public:
    explicit TPartConverter(const TZone* zone) {
        for (TParts& set : FSets)
            for (TConverted& part : set)
                part.zone = zone;
        for (std::size_t i = 1; i < FParts; ++i)
            FHelpers[i - 1] = std::make_unique<THelperThread>();
    }

    // The block's whole lines converted, and a line too long after them as the last
    // part's bad item.
    const TParts& Convert(const TBlock& block) {
        TParts& these = FSets[FTurn ? 1 : 0];
        FTurn = !FTurn;
        std::size_t cuts[Parts + 1];
        CutIntoParts(block, FParts, cuts);
        for (TConverted& part : these)
            part.Clear();
        const bool here = block.Small();
        if (!here)
            for (std::size_t i = 1; i < FParts; ++i)
                FHelpers[i - 1]->Run(
                    [&part = these[i], lines = block.all.substr(cuts[i], cuts[i + 1] - cuts[i])] {
                        ConvertLines<Way>(lines, part);
                    });
        ConvertLines<Way>(block.all.substr(0, cuts[1]), these[0]);
        if (!here)
            for (std::size_t i = 1; i < FParts; ++i)
                FHelpers[i - 1]->Wait();
        if (block.tooLong) {
            ++these[Parts - 1].lines;
            these[Parts - 1].AddBad(block.rest, LineTooLong, true);
        }
        return these;
    }

  private:
    std::array<TParts, 2> FSets;
    bool FTurn = false;
    const std::size_t FParts = PartsHere();
    std::unique_ptr<THelperThread> FHelpers[Parts - 1]; // after the sets they fill
};

// The writing: each converted block written and out flushed, on the writer while the
// next block converts, or here when small.
class TBlockWriter {
  public:
    TBlockWriter(std::ostream& out, const TReport& report) : FOut(out), FReport(report) {}

    // Once the block before is out; false when a write has failed.
    bool Write(const TParts& parts, bool small) {
        FWriter.Wait();
        if (!FDelivered) return false;
        const uint64_t first = FLinesBefore;
        for (const TConverted& part : parts) {
            FOk = FOk && part.bad.empty();
            FLinesBefore += part.lines;
        }
        if (!small) {
            FWriter.Run([this, &parts, first] { Deliver(parts, first); });
            return true;
        }
        Deliver(parts, first);
        return FDelivered;
    }

    // Why a write failed.
    const TBatchResult& Failure() const { return FFailure; }

    // The batch's result once every block is out, a read's failure last.
    TBatchResult End(const std::string& readFailure) {
        FWriter.Wait();
        if (!FDelivered) return FFailure;
        TBatchResult finished = Finish(FOk, FOut, FReport, FPending);
        if (finished.status == TBatchResult::WriteFailed || readFailure.empty()) return finished;
        return {TBatchResult::ReadFailed, readFailure};
    }

  private:
    // Flushed at the end of each block: a reader waiting for its answer gets it.
    void Deliver(const TParts& parts, uint64_t first) {
        FDelivered = true;
        for (std::size_t i = 0; i < Parts && FDelivered; ++i) {
            FDelivered = convert::Deliver(parts[i], first, FOut, FReport, FPending, FFailure);
            first += parts[i].lines;
        }
        FDelivered = FDelivered && Flushed(FOut, FReport, FPending, FFailure);
    }

    std::ostream& FOut;
    const TReport& FReport;
    // The writer's while it runs; read here once it has finished.
    bool FDelivered = true;
    bool FPending = false; // as Deliver keeps it
    TBatchResult FFailure;
    bool FOk = true;           // no bad item so far
    uint64_t FLinesBefore = 0; // of the blocks handed to the writer
    THelperThread FWriter;     // last: its jobs use the members above
};

template <TDirection Way>
TBatchResult StreamOf(TInput& in, std::ostream& out, const TReport& report, const TZone* zone) {
    // In this order: the writer and then the helpers end before what their jobs use.
    TLineBlocks blocks(in);
    TPartConverter<Way> converter(zone);
    TBlockWriter writer(out, report);
    for (TBlock block; blocks.Next(block);) {
        const TParts& parts = converter.Convert(block);
        blocks.Done(block);
        if (!writer.Write(parts, block.Small())) return writer.Failure();
    }
    return writer.End(blocks.Failure());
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
