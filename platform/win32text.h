// Text between Windows' UTF-16 and the tool's UTF-8.
#pragma once

#include <string>

namespace platform {

// UTF-8 of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf8(const std::wstring& text);

// UTF-16 of UTF-8 text; an invalid byte becomes U+FFFD.
std::wstring Utf16(const std::string& text);

} // namespace platform
