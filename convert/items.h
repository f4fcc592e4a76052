// One item of a conversion: a time value to its date-time line, or a date-time to
// its value line, or what is wrong with it.
#pragma once

#include "datetime.h"
#include "integer.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace convert {

// Decode writes "YYYY-MM-DD HH:MM:SS", DecodeIso "YYYY-MM-DDTHH:MM:SS".
enum class TDirection { Decode, DecodeIso, Encode };

template <TDirection Way>
inline constexpr char DateTimeSeparator = Way == TDirection::DecodeIso ? 'T' : ' ';

// What a date-time that is not one gets.
inline constexpr const char* BadDateTime =
    "not a date-time (YYYY-MM-DD, YYYY-MM-DD HH:MM:SS or YYYY-MM-DDTHH:MM:SS[.fff][Z|+hh:mm])";

// Room for any item's line.
inline constexpr std::size_t ItemRoom = std::max(DateTimeLineRoom, ValueLineRoom);

// No item is longer than a date-time: a line of more is skipped as it streams past.
// A line's length is its bytes before the newline, a carriage return before the
// newline not counted, however the line arrives.
inline constexpr std::size_t LineLimit = 4096;

// What an error message shows of bad input, at most: a short excerpt.
inline constexpr std::size_t ExcerptLength = 40;

// Bad input as an error message shows it: quoted, at most ExcerptLength bytes,
// control characters and non-ASCII bytes escaped, so nothing reaches a terminal raw.
// A control character is \u followed by four hex digits, as JSON writes it: a digit
// after it never reads as part of the escape.
std::string Excerpt(std::string_view text);
// The same, appended to shown.
void AppendExcerpt(std::string& shown, std::string_view text);

// Text from outside (a path, a name) as a message shows it: whole and unquoted, its
// control characters escaped as in an excerpt; every other byte as it is.
std::string Shown(std::string_view text);

// Writes the item's line into room (ItemRoom bytes) and returns its length; or
// returns 0 and says what is wrong with it. A date-time with an offset is taken
// through zone; one whose local time the zone cannot tell gets the zone's reason.
template <TDirection Way>
inline std::size_t ConvertItem(std::string_view item, char* room, const char*& problem,
                               const TZone* zone = nullptr) noexcept {
    int32_t value = 0;
    if constexpr (Way != TDirection::Encode) {
        if (ParseInt32(WithoutTrailingBlanks(item), value))
            return WriteDateTimeLine(room, value, DateTimeSeparator<Way>);
        problem = "not a 32-bit time value";
    } else {
        const char* why = nullptr;
        switch (ParseDateTime(item, value, zone, why)) {
        case TDateTimeParse::Ok: return WriteValueLine(room, value);
        case TDateTimeParse::BadSyntax: problem = BadDateTime; break;
        case TDateTimeParse::NoSuchDate: problem = "no such date-time"; break;
        case TDateTimeParse::OutOfRange:
            problem = "outside 1991-12-13 20:45:52 to 2128-01-20 03:14:07";
            break;
        case TDateTimeParse::ZoneUnknown: problem = why; break;
        }
    }
    return 0;
}

inline constexpr const char* LineTooLong = "line too long";

// A line in its plainest form, converted in one pass as it stands in [p, end), its
// newline included: a value with nothing after its digits, or "YYYY-MM-DD HH:MM:SS".
// Writes its line into room and returns where the next line starts; nullptr leaves
// the line to ConvertItem, which also says what is wrong with it.
template <TDirection Way>
inline const char* ConvertPlainLine(const char* p, const char* end, char* room,
                                    std::size_t& written) noexcept {
    int32_t value = 0;
    if constexpr (Way != TDirection::Encode) {
        const char* stop = ParseInt32Prefix(p, end, value);
        // Leading zeros are no limit to the value, but are to the line.
        if (!stop || stop == end || *stop != '\n' ||
            stop - p > static_cast<std::ptrdiff_t>(LineLimit))
            return nullptr;
        written = WriteDateTimeLine(room, value, DateTimeSeparator<Way>);
        return stop + 1;
    } else {
        constexpr std::size_t Length = 19;
        if (end - p <= static_cast<std::ptrdiff_t>(Length) || p[Length] != '\n' ||
            ParseDateTime(std::string_view(p, Length), value) != TDateTimeParse::Ok)
            return nullptr;
        written = WriteValueLine(room, value);
        return p + Length + 1;
    }
}

} // namespace convert
