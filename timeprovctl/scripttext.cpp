#include "scripttext.h"

#include "convert/datetime.h"
#include "convert/integer.h"
#include "timecalc/secondsclock.h"

namespace ctl {

std::string Json(std::string_view text) {
    std::string quoted = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += ch;
        } else if (c < 0x20) {
            constexpr char Hex[] = "0123456789abcdef";
            quoted.append("\\u00").append(1, Hex[c >> 4]).append(1, Hex[c & 0xF]);
        } else {
            quoted += ch;
        }
    }
    return quoted + "\"";
}

std::string IsoDateTime(int64_t seconds) {
    const int64_t days = seconds >= 0 ? seconds / timecalc::SecondsPerDay
                                      : -((-seconds - 1) / timecalc::SecondsPerDay) - 1;
    const auto secondOfDay = static_cast<int32_t>(seconds - days * timecalc::SecondsPerDay);
    convert::TDateTime t{};
    timecalc::CivilFromDays(days + timecalc::EpochDayIndex, t.year, t.month, t.day);
    timecalc::SplitSecondsOfDay(secondOfDay, t.hour, t.minute, t.second);
    return convert::FormatDateTime(t, 'T');
}

std::string UtcOffset(int32_t seconds) {
    const int32_t minutes = (seconds < 0 ? -seconds : seconds) / timecalc::SecondsPerMinute;
    char text[8];
    text[0] = seconds < 0 ? '-' : '+';
    convert::WriteTwoDigits(text + 1, minutes / 60);
    text[3] = ':';
    convert::WriteTwoDigits(text + 4, minutes % 60);
    return std::string(text, 6);
}

} // namespace ctl
