// Local date-times as text: "YYYY-MM-DD HH:MM:SS", and their time values.
#pragma once

#include "integer.h"
#include "timecalc/secondsclock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace convert {

struct TDateTime {
    int32_t year, month, day, hour, minute, second;
};

constexpr TDateTime Decode(timecalc::TimeSeconds seconds) noexcept {
    TDateTime t{};
    timecalc::SecondsToParts(seconds, t.month, t.day, t.year, t.hour, t.minute, t.second);
    return t;
}

enum class TDateTimeParse { Ok, BadSyntax, NoSuchDate, OutOfRange, ZoneUnknown };

// What a date-time with a UTC offset needs: the local wall-clock time at an instant,
// as the system's zone rules give it. Called from several threads at once.
class TZone {
  public:
    // unixSeconds from 1970-01-01 00:00:00 UTC. False when the system cannot tell; why
    // then says why, in a text that lasts as long as the zone.
    virtual bool LocalAt(int64_t unixSeconds, TDateTime& local,
                         const char*& why) const noexcept = 0;

  protected:
    ~TZone() = default;
};

// A local date-time to its time value; never wraps around. The value is set only on
// success. Taken: "YYYY-MM-DD" (midnight), or the date, a space, "T" or "t", and
// "HH:MM:SS"; then a fraction of a second after "." or "," (dropped: values count
// whole seconds), and "Z" or an offset "+hh:mm", "+hhmm" or "+hh" (or "-"), which
// names the local time of that instant through zone (without one, it is bad
// syntax); blanks after it all. An instant whose local time lies outside the values
// is out of range; one whose local time the zone cannot tell is ZoneUnknown, with
// the zone's reason in why.
TDateTimeParse ParseDateTime(std::string_view text, int32_t& seconds, const TZone* zone,
                             const char*& why) noexcept;
inline TDateTimeParse ParseDateTime(std::string_view text, int32_t& seconds,
                                    const TZone* zone = nullptr) noexcept {
    const char* why = nullptr;
    return ParseDateTime(text, seconds, zone, why);
}

// "YYYY-MM-DD HH:MM:SS" (or with the separator given), the year as it comes for years
// outside 1000 to 9999.
std::string FormatDateTime(const TDateTime& t, char separator = ' ');

// Room for a date-time line: every 32-bit time value lies in the years 1991 to 2128,
// four digits, then the rest and a newline.
inline constexpr std::size_t DateTimeLineRoom = 20;

namespace detail {

// "-MM-DD HH:MM:SS", what follows the year.
inline constexpr std::size_t AfterYearLength = 15;

// separator: ' ', or 'T' for ISO 8601's own form.
inline void WriteAfterYear(char* text, const TDateTime& t, char separator = ' ') noexcept {
    text[0] = '-';
    WriteTwoDigits(text + 1, t.month);
    text[3] = '-';
    WriteTwoDigits(text + 4, t.day);
    text[6] = separator;
    WriteTwoDigits(text + 7, t.hour);
    text[9] = ':';
    WriteTwoDigits(text + 10, t.minute);
    text[12] = ':';
    WriteTwoDigits(text + 13, t.second);
}

} // namespace detail

// Writes the date-time line of a value at text; returns its length. Inline:
// batches of millions run on it.
inline std::size_t WriteDateTimeLine(char* text, timecalc::TimeSeconds value,
                                     char separator = ' ') noexcept {
    const TDateTime t = Decode(value);
    WriteTwoDigits(text, t.year / 100);
    WriteTwoDigits(text + 2, t.year % 100);
    detail::WriteAfterYear(text + 4, t, separator);
    text[4 + detail::AfterYearLength] = '\n';
    return 4 + detail::AfterYearLength + 1;
}

} // namespace convert
