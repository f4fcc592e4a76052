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

enum class TDateTimeParse { Ok, BadSyntax, NoSuchDate, OutOfRange };

// "YYYY-MM-DD HH:MM:SS", "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DD" (midnight) to its
// time value; never wraps around. The value is set only on success.
TDateTimeParse ParseDateTime(std::string_view text, int32_t& seconds) noexcept;

// "YYYY-MM-DD HH:MM:SS", the year as it comes for years outside 1000 to 9999.
std::string FormatDateTime(const TDateTime& t);

// Room for a date-time line: every 32-bit time value lies in the years 1991 to 2128,
// four digits, then the rest and a newline.
inline constexpr std::size_t DateTimeLineRoom = 20;

namespace detail {

// "-MM-DD HH:MM:SS", what follows the year.
inline constexpr std::size_t AfterYearLength = 15;

inline void WriteAfterYear(char* text, const TDateTime& t) noexcept {
    text[0] = '-';
    WriteTwoDigits(text + 1, t.month);
    text[3] = '-';
    WriteTwoDigits(text + 4, t.day);
    text[6] = ' ';
    WriteTwoDigits(text + 7, t.hour);
    text[9] = ':';
    WriteTwoDigits(text + 10, t.minute);
    text[12] = ':';
    WriteTwoDigits(text + 13, t.second);
}

} // namespace detail

// Writes the date-time line of a value at text; returns its length. Inline:
// batches of millions run on it.
inline std::size_t WriteDateTimeLine(char* text, timecalc::TimeSeconds value) noexcept {
    const TDateTime t = Decode(value);
    WriteTwoDigits(text, t.year / 100);
    WriteTwoDigits(text + 2, t.year % 100);
    detail::WriteAfterYear(text + 4, t);
    text[4 + detail::AfterYearLength] = '\n';
    return 4 + detail::AfterYearLength + 1;
}

} // namespace convert
