// Eight bytes at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace convert::bytes {

// Eight characters as a little-endian word, whatever the machine's byte order: the
// first character is the lowest byte.
inline uint64_t Load(const char* p) noexcept {
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i)
            swapped = swapped << 8 | ((word >> (8 * i)) & 0xFF);
        word = swapped;
    }
    return word;
}

} // namespace convert::bytes
