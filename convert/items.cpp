#include "items.h"

namespace convert {
namespace {

constexpr char Hex[] = "0123456789ABCDEF";

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// "\u001B": of fixed length, so that what follows never reads as part of it.
void AppendControl(std::string& shown, unsigned char c) {
    const char escaped[6] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 0xF]};
    shown.append(escaped, sizeof escaped);
}

} // namespace

void AppendExcerpt(std::string& shown, std::string_view text) {
    shown += '"';
    for (std::size_t i = 0; i < text.size() && i < ExcerptLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (IsControl(c)) {
            AppendControl(shown, c);
        } else if (c >= 0x80) {
            const char escaped[4] = {'\\', 'x', Hex[c >> 4], Hex[c & 0xF]};
            shown.append(escaped, sizeof escaped);
        } else {
            shown += static_cast<char>(c);
        }
    }
    shown += '"';
    if (text.size() > ExcerptLength)
        shown.append(" (")
            .append(std::to_string(text.size() - ExcerptLength))
            .append(" more bytes)");
}

std::string Shown(std::string_view text) {
    std::string shown;
    for (const char ch : text)
        if (const auto c = static_cast<unsigned char>(ch); IsControl(c))
            AppendControl(shown, c);
        else
            shown += ch;
    return shown;
}

std::string Excerpt(std::string_view text) {
    std::string shown;
    AppendExcerpt(shown, text);
    return shown;
}

} // namespace convert
