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
    // The system's texts name what they are about with inserts (%1), which no caller
    // fills: the message says what the error is about before the text.
    for (std::size_t at = message.find('%'); at != std::string::npos; at = message.find('%', at))
        if (at + 1 < message.size() && message[at + 1] >= '1' && message[at + 1] <= '9')
            message.replace(at, 2, "it");
        else
            ++at;
    if (message.empty()) message = "system error";
    return message + " (" + std::to_string(error) + ")";
}

} // namespace ctl
