#include "conversions.h"

#include "commands.h"
#include "convert/batch.h"
#include "platform/localzone.h"

#include <algorithm>

namespace ctl {
namespace {

// The local zone for date-times with an offset, by the system's rules.
class TSystemZone final : public convert::TZone {
  public:
    bool LocalAt(int64_t unixSeconds, convert::TDateTime& local,
                 const char*& why) const noexcept override {
        timecalc::TLocalDateTime t;
        if (!platform::LocalAt(unixSeconds, t, why)) return false;
        local = {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second};
        return true;
    }
};

} // namespace

int Convert(const TContext& c, convert::TDirection way) {
    if (c.arguments().empty())
        return Fail(c, "nothing to convert; give items, or - to read standard input");
    // "-" beside items would read as a bad item, not as the input it names.
    if (c.arguments().size() > 1 &&
        std::find(c.arguments().begin(), c.arguments().end(), "-") != c.arguments().end())
        return Fail(c, "- reads standard input only as the single argument; give items, or - "
                       "alone");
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

} // namespace ctl
