/*
 * Formats the date and then the time by the user's locale, reusing one buffer whose text is copied
 * out between the two calls.
 */
#include "datetimetext.h"
#include "win32time.h"

namespace platform {

std::string StandardDateTimeText(const timecalc::TLocalDateTime& t) {
    const SYSTEMTIME st = ToSystemTime(t);
    char buffer[128];
    std::string text;
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, sizeof buffer))
        text = buffer;
    // Milliseconds do not count here: 00:00:00.500 gives the date alone.
    if (t.Hour != 0 || t.Minute != 0 || t.Second != 0) {
        if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, sizeof buffer)) {
            text += ' ';
            text += buffer;
        }
    }
    return text;
}

} // namespace platform
