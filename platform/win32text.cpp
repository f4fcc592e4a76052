/*
 * Both converters call Windows twice, first to measure and then to fill a string of that size. The
 * length is passed explicitly, so no terminator is counted.
 */
#include "win32text.h"

#include <windows.h>

namespace platform {

std::string Utf8(const std::wstring& text) {
    // Windows treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return "";
    const int length = static_cast<int>(text.size());
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    // A failed measurement gives an empty string.
    std::string converted(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, converted.data(), n, nullptr, nullptr);
    return converted;
}

std::wstring Utf16(const std::string& text) {
    if (text.empty()) return L"";
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, converted.data(), n);
    return converted;
}

} // namespace platform
