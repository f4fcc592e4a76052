/*
 * Fetches the system's text for a code, strips the trailing line end and full stop, and appends
 * the number.
 */
#include "systemerror.h"

namespace ctl {

std::string SystemErrorText(DWORD error) {
    char text[256] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    // When FormatMessageA fails, n is 0 and message is empty: code 5 then gives "system error
    // (5)".
    if (message.empty()) message = "system error";
    return message + " (" + std::to_string(error) + ")";
}

} // namespace ctl
