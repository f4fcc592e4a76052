// The local time of an instant from the zone's rules of each year, read from the
// system once and kept as the offsets they give: a line's conversion then costs no
// call into the system. What a zone goes by whose rules the system cannot give by the
// year, and the words for one whose rules cannot be had at all. No platform header:
// the system is a source given.
#pragma once

#include "timecalc/calendar.h"
#include "timecalc/localdatetime.h"
#include "timecalc/secondsclock.h"
#include "yearrules.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace platform {

// The offsets east of UTC that one year's rules give, over every instant whose local
// time can lie in that year: from each change on, its offset.
struct TYearOffsets {
    static constexpr int MaxChanges = 8;
    int32_t first = 0;
    int count = 0;
    int64_t from[MaxChanges]{}; // Unix seconds
    int32_t offset[MaxChanges]{};

    int32_t At(int64_t unixSeconds) const noexcept {
        int32_t o = first;
        for (int i = 0; i < count && unixSeconds >= from[i]; ++i)
            o = offset[i];
        return o;
    }
};

namespace detail {

inline constexpr int64_t UnixDay = timecalc::DaysFromCivil(1970, 1, 1);

inline int64_t FloorDays(int64_t unixSeconds) noexcept {
    const int64_t d = unixSeconds / timecalc::SecondsPerDay;
    return d * timecalc::SecondsPerDay > unixSeconds ? d - 1 : d;
}

inline timecalc::TLocalDateTime Civil(int64_t unixSeconds) noexcept {
    const int64_t days = FloorDays(unixSeconds);
    timecalc::TLocalDateTime t;
    timecalc::CivilFromDays(days + UnixDay, t.Year, t.Month, t.Day);
    timecalc::SplitSecondsOfDay(static_cast<int32_t>(unixSeconds - days * timecalc::SecondsPerDay),
                                t.Hour, t.Minute, t.Second);
    return t;
}

} // namespace detail

// A system's zone, kept for as long as the cache is, asked only on a miss:
//   TRules, TIdentity (with ==)
//   uint64_t Milliseconds()   a clock that never goes back
//   TIdentity Identity()      the zone the system has now, rules and name
//   bool RulesOfYear(int32_t year, TRules&, uint32_t& error)   by the zone's name
//   bool PresentRules(TRules&, uint32_t& error)   the rules as they stand now
//   bool OffsetAt(const TRules&, int64_t unixSeconds, int32_t& offset, uint32_t& error)
//        the offset east of UTC that the rules give at an instant
// Not for several threads: each keeps its own.
template <class TZoneSource>
class TZoneRulesCache {
  public:
    using TRules = typename TZoneSource::TRules;

    // A console program gets no word of a change of the system's zone: it compares the
    // zone with the one its rules came from, at most this often.
    static constexpr uint64_t CheckEveryMs = 1000;
    // Every year that a time value's local time can have.
    static constexpr int32_t FirstYear = 1990, LastYear = 2129;
    // The offsets are read this far apart, and each change found between to the second:
    // rules with two changes less than a week apart are not seen right.
    static constexpr int64_t SampleEvery = 7 * int64_t{timecalc::SecondsPerDay};
    // The error of rules whose offset changes more than TYearOffsets holds.
    static constexpr uint32_t TooManyChanges = 0xFFFFFFFF;

    constexpr explicit TZoneRulesCache(TZoneSource source = {}) : FSource(source) {}

    // The local time of an instant by the rules of its local year; false with that
    // year and the system's error when its rules cannot be had.
    bool LocalAt(int64_t unixSeconds, timecalc::TLocalDateTime& local, int32_t& failedYear,
                 uint32_t& error) {
        const auto byRulesOf = [&](int32_t year, timecalc::TLocalDateTime& wall) {
            const TYearOffsets* offsets = OffsetsOf(year, error);
            if (!offsets) return failedYear = year, false;
            wall = detail::Civil(unixSeconds + offsets->At(unixSeconds));
            return true;
        };
        return LocalByTheRulesOfItsYear(detail::Civil(unixSeconds).Year, byRulesOf, local);
    }

    // The offsets of year's rules: the system's for that year, or, for a zone that has
    // none by the year (no name the system keeps rules under), its present ones, the
    // same for every year as the system itself takes them. nullptr with the system's
    // error when neither can be read. Good until the next call.
    const TYearOffsets* OffsetsOf(int32_t year, uint32_t& error) {
        const uint64_t now = FSource.Milliseconds();
        if (!FChecked || now - FCheckedAt >= CheckEveryMs) {
            const auto identity = FSource.Identity();
            const bool same = FChecked && identity == FIdentity;
            // A failure is tried again after the check, whatever it found.
            for (TSlot& slot : FSlots)
                if (!same || !slot.ok) slot.filled = false;
            if (!same || !FOther.ok) FOther.filled = false;
            FIdentity = identity;
            FChecked = true;
            FCheckedAt = now;
        }
        TSlot& slot = year >= FirstYear && year <= LastYear ? FSlots[year - FirstYear] : FOther;
        if (!slot.filled || slot.year != year) {
            slot.year = year;
            slot.filled = true;
            TRules rules{};
            slot.ok = (FSource.RulesOfYear(year, rules, slot.error) ||
                       FSource.PresentRules(rules, slot.error)) &&
                      Read(year, rules, slot.offsets, slot.error);
        }
        if (slot.ok) return &slot.offsets;
        error = slot.error;
        return nullptr;
    }

  private:
    struct TSlot {
        bool filled = false, ok = false;
        int32_t year = 0;
        uint32_t error = 0;
        TYearOffsets offsets{};
    };

    // The offsets the rules give from two days before the year to two days after it,
    // beyond any local time in it.
    bool Read(int32_t year, const TRules& rules, TYearOffsets& offsets, uint32_t& error) {
        constexpr int64_t Day = timecalc::SecondsPerDay;
        const int64_t begin = (timecalc::DaysFromCivil(year, 1, 1) - detail::UnixDay - 2) * Day;
        const int64_t end = (timecalc::DaysFromCivil(year + 1, 1, 1) - detail::UnixDay + 2) * Day;
        offsets = {};
        int32_t before = 0;
        if (!FSource.OffsetAt(rules, begin, before, error)) return false;
        offsets.first = before;
        for (int64_t at = begin; at < end;) {
            const int64_t next = at + SampleEvery < end ? at + SampleEvery : end;
            int32_t after = 0;
            if (!FSource.OffsetAt(rules, next, after, error)) return false;
            if (after == before) {
                at = next;
                continue;
            }
            // The first instant of another offset; the search goes on from there, since
            // another change may follow before the next sample.
            int64_t low = at, high = next;
            int32_t changed = after;
            while (high - low > 1) {
                const int64_t middle = low + (high - low) / 2;
                int32_t o = 0;
                if (!FSource.OffsetAt(rules, middle, o, error)) return false;
                if (o == before)
                    low = middle;
                else
                    high = middle, changed = o;
            }
            if (offsets.count == TYearOffsets::MaxChanges) return error = TooManyChanges, false;
            offsets.from[offsets.count] = high;
            offsets.offset[offsets.count++] = changed;
            before = changed;
            at = high;
        }
        return true;
    }

    TZoneSource FSource;
    bool FChecked = false;
    uint64_t FCheckedAt = 0;
    typename TZoneSource::TIdentity FIdentity{};
    TSlot FSlots[LastYear - FirstYear + 1]{};
    TSlot FOther{}; // a year beyond those, kept until another is asked for
};

// What a line with an offset gets when the zone's rules cannot be had: the cause, the
// system's reason, and what still converts.
inline std::string ZoneRulesFailure(int32_t year, std::string_view reason) {
    return "the local zone's rules for " + std::to_string(year) +
           " cannot be read: " + std::string(reason) +
           "; a local date-time without an offset still converts";
}

// text, kept for the rest of the program: a reason handed out as a pointer. One copy of
// each text, so there are only as many as there are years and reasons.
inline const char* KeptText(std::string text) noexcept {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> texts;
    try {
        const std::lock_guard<std::mutex> lock(mutex);
        return texts.insert(std::move(text)).first->c_str();
    } catch (...) {
        return "the local zone's rules cannot be read (out of memory)";
    }
}

} // namespace platform
