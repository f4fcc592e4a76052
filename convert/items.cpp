/*
 * Turns bad input into quoted text for error messages: AppendExcerpt adds to a string the caller
 * already has, and Excerpt runs it on an empty one.
 */
#include "items.h"

namespace convert {

void AppendExcerpt(std::string& shown, std::string_view text) {
    shown += '"';
    for (std::size_t i = 0; i < text.size() && i < ExcerptLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // High half first: byte 0x1B becomes the four characters \x1B.
            constexpr char Hex[] = "0123456789ABCDEF";
            const char escaped[4] = {'\\', 'x', Hex[c >> 4], Hex[c & 0xF]};
            shown.append(escaped, sizeof escaped);
        } else {
            shown += static_cast<char>(c);
        }
    }
    shown += '"';
    // Counts bytes of input, not characters shown: 45 bytes give 40 and "(5 more bytes)".
    if (text.size() > ExcerptLength)
        shown.append(" (")
            .append(std::to_string(text.size() - ExcerptLength))
            .append(" more bytes)");
}

std::string Excerpt(std::string_view text) {
    std::string shown;
    AppendExcerpt(shown, text);
    return shown;
}

} // namespace convert
