// The converter's value and date-time parsing against independent readings.
#include "convert/datetime.h"
#include "convert/integer.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    int32_t value = 0;
    const bool ok = convert::ParseInt32(text, value);
    // Reference: an optional sign, one or more digits, nothing else, within 32 bits.
    size_t digitsFrom = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    bool plain = text.size() > digitsFrom;
    for (size_t i = digitsFrom; i < text.size(); ++i)
        plain = plain && text[i] >= '0' && text[i] <= '9';
    if (plain) {
        errno = 0;
        const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
        const bool fits = errno == 0 && parsed >= INT32_MIN && parsed <= INT32_MAX;
        if (ok != fits || (ok && value != parsed)) std::abort();
    } else if (ok) {
        std::abort();
    }

    int32_t seconds = 0;
    if (convert::ParseDateTime(text, seconds) == convert::TDateTimeParse::Ok) {
        // A date-time that parses is one the decoder writes back the same way, once
        // its blanks, its fraction of a second and the T are taken away.
        std::string expected = convert::FormatDateTime(convert::Decode(seconds));
        std::string given = text;
        while (!given.empty() && (given.back() == ' ' || given.back() == '\t'))
            given.pop_back();
        if (given.size() == 10) given += " 00:00:00";
        if (given.size() > 19 && (given[19] == '.' || given[19] == ',')) given.resize(19);
        if (given[10] == 'T' || given[10] == 't') given[10] = ' ';
        if (given != expected) std::abort();
    }
    return 0;
}
