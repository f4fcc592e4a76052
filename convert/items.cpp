#include "items.h"

#include <cstdio>

namespace convert {

std::string Excerpt(std::string_view text) {
    std::string shown(1, '"');
    for (std::size_t i = 0; i < text.size() && i < ExcerptLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    shown += '"';
    if (text.size() > ExcerptLength)
        shown += " (" + std::to_string(text.size() - ExcerptLength) + " more bytes)";
    return shown;
}

} // namespace convert
