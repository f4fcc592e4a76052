// Conversions of many items: from a list, or one a line from a stream, read and
// converted in large blocks, in parts on two to four threads, while another writes
// the block before; a small read on one thread.
#pragma once

#include "input.h"
#include "items.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

// The most a stream's read takes at once: a block of lines converted together.
inline constexpr std::size_t BlockSize = 1 << 18;
// Whole lines of fewer bytes than this are converted and written where they were
// read: for a coprocess's line, a hand-off to another thread costs far more (50 µs
// natively, some 250 µs under Wine) than converting them does.
inline constexpr std::size_t SmallRead = 1 << 14;
// What a read asks for after a read of less than SmallRead that did not fill its
// request, and at the start: a coprocess's lines come a few bytes a read, and under
// Wine 10 a read costs for every page it asks for (each is touched before the read),
// so asking for a block each time would make each line's round trip slower.
inline constexpr std::size_t SmallRequest = 1 << 12;

struct TBatchResult {
    enum TStatus { Converted, BadItems, WriteFailed, ReadFailed };
    TStatus status = Converted;
    std::string reason;      // why a write or read failed
    bool readerGone = false; // the write failed because the output's reader has gone
};

// Where a batch's messages go. Message gets each bad item's message ("line 3: no
// such date-time: \"...\"", without a line for a listed item) once the output before
// it has been handed to out, which is not flushed for it: a sink that writes into out
// keeps output and messages in order, written together in large pieces. Flush comes
// once every output before the messages gathered is out: after out has been flushed,
// at the end of each block and of the batch, and before more output follows messages
// that came while none was waiting. A sink that gathers messages for another stream
// writes them there; what it still holds when a write has failed came after output
// that never arrived, and is not written.
struct TReport {
    std::function<void(std::string_view message)> Message;
    std::function<void()> Flush = [] {};
};

// Why the last write to an output failed: the system's reason (errno, cleared before
// the writes in question), or that the stream refused it without one.
std::string WriteError();

// Every item in turn. The first write that fails ends the batch.
// A date-time with an offset is taken through zone (none: it is bad syntax).
TBatchResult ConvertList(TDirection way, const std::vector<std::string>& items, std::ostream& out,
                         const TReport& report, const TZone* zone = nullptr);

// One item a line; a carriage return before a newline is dropped, and a last line
// without its newline counts. What has arrived is converted and written (and out
// flushed) without waiting for more. A bad item gets its message and the rest still
// convert; a line longer than LineLimit is one bad item, skipped unread. A read that
// fails ends the batch once every whole line before it is out. Memory stays bounded
// whatever the input.
TBatchResult ConvertStream(TDirection way, TInput& in, std::ostream& out, const TReport& report,
                           const TZone* zone = nullptr);

} // namespace convert
