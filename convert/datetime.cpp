#include "datetime.h"

namespace convert {
namespace {

// The value of count decimal digits at text[from], false unless all are digits.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int32_t& value) noexcept {
    uint32_t v = 0;
    bool digits = true;
    for (std::size_t i = from; i < from + count; ++i) {
        // Unsigned on purpose: a character below '0' wraps to a huge number, so one comparison
        // rejects both sides. The caller must make sure that the text reaches from + count.
        const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) - '0';
        digits &= digit <= 9;
        v = v * 10 + digit;
    }
    value = static_cast<int32_t>(v);
    return digits;
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// The fields of the two forms; the date alone is midnight.
constexpr std::size_t DateLength = 10, DateTimeLength = 19;

// The Unix epoch on the values' scale, read as UTC: 1970-01-01 00:00:00.
constexpr int64_t UnixEpoch =
    timecalc::detail::SecondsFromEpoch<int64_t>(timecalc::DaysFromCivil(1970, 1, 1), 0, 0, 0);
// 90 years with 22 leap days are 32872 days, times 86400 seconds. That is below the 32-bit
// minimum, hence int64_t.
static_assert(UnixEpoch == -2840140800);

// "Z", "+hh:mm", "+hhmm" or "+hh" (or "-") at text[at], to the end of text: the
// offset east of UTC in seconds.
bool ParseOffset(std::string_view text, std::size_t at, int32_t& offset) noexcept {
    const std::string_view rest = text.substr(at);
    if (rest == "Z" || rest == "z") return offset = 0, true;
    if (rest.size() < 3 || (rest[0] != '+' && rest[0] != '-')) return false;
    int32_t hours = 0, minutes = 0;
    if (!Digits(rest, 1, 2, hours) || hours > 23) return false;
    if (rest.size() == 6 && rest[3] == ':') {
        if (!Digits(rest, 4, 2, minutes)) return false;
    } else if (rest.size() == 5) {
        if (!Digits(rest, 3, 2, minutes)) return false;
    } else if (rest.size() != 3) {
        return false;
    }
    if (minutes > 59) return false;
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800. With "+hh" the minutes are still 0.
    offset = (rest[0] == '-' ? -1 : 1) *
             (hours * timecalc::SecondsPerHour + minutes * timecalc::SecondsPerMinute);
    return true;
}

} // namespace

TDateTimeParse ParseDateTime(std::string_view text, int32_t& seconds, const TZone* zone,
                             const char*& why) noexcept {
    text = WithoutTrailingBlanks(text);
    TDateTime t{};
    const bool dateOnly = text.size() == DateLength;
    if (!dateOnly && text.size() < DateTimeLength) return TDateTimeParse::BadSyntax;
    if (text[4] != '-' || text[7] != '-') return TDateTimeParse::BadSyntax;
    if (!Digits(text, 0, 4, t.year) || !Digits(text, 5, 2, t.month) || !Digits(text, 8, 2, t.day))
        return TDateTimeParse::BadSyntax;
    bool hasOffset = false;
    int32_t offset = 0;
    if (!dateOnly) {
        if ((text[10] != ' ' && text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
            text[16] != ':')
            return TDateTimeParse::BadSyntax;
        if (!Digits(text, 11, 2, t.hour) || !Digits(text, 14, 2, t.minute) ||
            !Digits(text, 17, 2, t.second))
            return TDateTimeParse::BadSyntax;
        std::size_t at = DateTimeLength;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            const std::size_t fraction = ++at;
            while (at < text.size() && IsDigit(text[at]))
                ++at;
            if (at == fraction) return TDateTimeParse::BadSyntax;
        }
        if (at < text.size()) {
            if (!zone || !ParseOffset(text, at, offset)) return TDateTimeParse::BadSyntax;
            hasOffset = true;
        }
    }
    if (!timecalc::IsValidDateTime(t.month, t.day, t.year, t.hour, t.minute, t.second))
        return TDateTimeParse::NoSuchDate;
    if (hasOffset) {
        const int64_t utc =
            timecalc::detail::SecondsFromEpoch<int64_t>(
                timecalc::DaysFromCivil(t.year, t.month, t.day), t.hour, t.minute, t.second) -
            offset;
        // No zone lies two days from UTC: such an instant's local time is beyond the
        // values whatever the zone, which may not know those years at all.
        constexpr int64_t Margin = 2 * int64_t{timecalc::SecondsPerDay};
        if (utc < int64_t{INT32_MIN} - Margin || utc > int64_t{INT32_MAX} + Margin)
            return TDateTimeParse::OutOfRange;
        why = "the local time of that instant cannot be told";
        if (!zone->LocalAt(utc - UnixEpoch, t, why)) return TDateTimeParse::ZoneUnknown;
    }
    if (timecalc::TryPartsToSeconds(t.month, t.day, t.year, t.hour, t.minute, t.second, seconds))
        return TDateTimeParse::Ok;
    return TDateTimeParse::OutOfRange;
}

std::string FormatDateTime(const TDateTime& t, char separator) {
    // The year is not padded with zeros; only the part after it has a fixed length.
    std::string s = std::to_string(t.year);
    char rest[detail::AfterYearLength];
    detail::WriteAfterYear(rest, t, separator);
    return s.append(rest, sizeof rest);
}

} // namespace convert
