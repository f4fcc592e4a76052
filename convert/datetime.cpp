#include "datetime.h"

namespace convert {
namespace {

// The value of count decimal digits at text[from], false unless all are digits.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int32_t& value) noexcept {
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

// The fields of the two forms; the date alone is midnight.
constexpr std::size_t DateLength = 10, DateTimeLength = 19;

} // namespace

TDateTimeParse ParseDateTime(std::string_view text, int32_t& seconds) noexcept {
    TDateTime t{};
    const bool dateOnly = text.size() == DateLength;
    if (!dateOnly && text.size() != DateTimeLength) return TDateTimeParse::BadSyntax;
    if (text[4] != '-' || text[7] != '-') return TDateTimeParse::BadSyntax;
    if (!Digits(text, 0, 4, t.year) || !Digits(text, 5, 2, t.month) || !Digits(text, 8, 2, t.day))
        return TDateTimeParse::BadSyntax;
    if (!dateOnly) {
        if ((text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
            return TDateTimeParse::BadSyntax;
        if (!Digits(text, 11, 2, t.hour) || !Digits(text, 14, 2, t.minute) ||
            !Digits(text, 17, 2, t.second))
            return TDateTimeParse::BadSyntax;
    }
    if (timecalc::TryPartsToSeconds(t.month, t.day, t.year, t.hour, t.minute, t.second, seconds))
        return TDateTimeParse::Ok;
    return timecalc::IsValidDateTime(t.month, t.day, t.year, t.hour, t.minute, t.second)
               ? TDateTimeParse::OutOfRange
               : TDateTimeParse::NoSuchDate;
}

std::string FormatDateTime(const TDateTime& t) {
    std::string s = std::to_string(t.year);
    char rest[detail::AfterYearLength];
    detail::WriteAfterYear(rest, t);
    return s.append(rest, sizeof rest);
}

} // namespace convert
