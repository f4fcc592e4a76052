// Signed 32-bit decimals, read and written. Inline: batches of millions run on them.
#pragma once

#include "bytes.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace convert {

// The longest decimal of a 32-bit value and its newline: "-2147483648\n".
inline constexpr std::size_t ValueLineRoom = 12;

namespace detail {

// How many digits a word starts with, 0 to 8. A carry out of a byte of 0xFA or
// more reaches only the bytes after it, which are not counted.
inline unsigned LeadingDigits(uint64_t word) noexcept {
    constexpr uint64_t High = 0xF0F0F0F0F0F0F0F0, Threes = 0x3030303030303030;
    const uint64_t notDigits =
        ((word & High) ^ Threes) | (((word + 0x0606060606060606) & High) ^ Threes);
    return static_cast<unsigned>(std::countr_zero(notDigits)) / 8;
}

// The value of a word of eight digits, all at once (pairs, then fours, then the
// eight), in the way of D. Lemire's parse_eight_digits_unrolled.
inline uint32_t EightDigits(uint64_t word) noexcept {
    word -= 0x3030303030303030;
    word = word * 10 + (word >> 8);
    word = ((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
            ((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
           32;
    return static_cast<uint32_t>(word);
}

// "00" to "99", for writing two digits at once.
inline constexpr auto DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr std::size_t MaxDigits = 10; // of 2^31

} // namespace detail

// Reads an optional sign and the digits after it at the start of [p, end), and
// returns where they stop; nullptr when there are no digits or their value does not
// fit in 32 bits. Leading zeros are no limit, more than ten significant digits are.
inline const char* ParseInt32Prefix(const char* p, const char* end, int32_t& value) noexcept {
    if (p == end) return nullptr;
    const bool negative = *p == '-';
    const char* const digits = p + (negative || *p == '+' ? 1 : 0);
    int64_t magnitude = 0;
    const char* stop = nullptr;
    if (end - digits >= 16) {
        // Eight to ten digits, as nearly every time value has, sixteen bytes at once
        // and no branch on the count or the sign, which random values mix.
        const uint64_t head = bytes::Load(digits), tail = bytes::Load(digits + 8);
        const unsigned more = detail::LeadingDigits(tail);
        if (detail::LeadingDigits(head) == 8 && more <= 2) {
            constexpr int64_t Scale[3] = {1, 10, 100};
            const auto ninth = static_cast<int64_t>(tail & 0xFF) - '0';
            const auto tenth = static_cast<int64_t>((tail >> 8) & 0xFF) - '0';
            magnitude = detail::EightDigits(head) * Scale[more] +
                        int64_t{more == 2} * (10 * ninth + tenth) + int64_t{more == 1} * ninth;
            stop = digits + 8 + more;
        }
    }
    if (!stop) {
        // Any other count: digit by digit, leading zeros skipped.
        const char* q = digits;
        while (q != end && *q == '0')
            ++q;
        const char* const significant = q;
        for (; q != end && static_cast<unsigned char>(*q - '0') <= 9; ++q) {
            if (q - significant == detail::MaxDigits) return nullptr;
            magnitude = magnitude * 10 + (*q - '0');
        }
        if (q == digits) return nullptr;
        stop = q;
    }
    const int64_t sign = -int64_t{negative}; // 0 or -1
    const int64_t parsed = (magnitude ^ sign) - sign;
    if (parsed < INT32_MIN || parsed > INT32_MAX) return nullptr;
    value = static_cast<int32_t>(parsed);
    return stop;
}

// An optional sign and digits, nothing else. The value is set only on success.
inline bool ParseInt32(std::string_view text, int32_t& value) noexcept {
    const char* const end = text.data() + text.size();
    int32_t parsed = 0;
    if (text.empty() || ParseInt32Prefix(text.data(), end, parsed) != end) return false;
    value = parsed;
    return true;
}

// An item without the blanks (spaces, tabs) after it, as a line that a program padded
// has them: the one rule of both directions.
inline std::string_view WithoutTrailingBlanks(std::string_view text) noexcept {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Writes two digits of 0 to 99 at text.
inline void WriteTwoDigits(char* text, int32_t value) noexcept {
    std::memcpy(text, &detail::DigitPairs[2 * static_cast<std::size_t>(value)], 2);
}

// Writes value in decimal and a newline at text; returns its length.
inline std::size_t WriteValueLine(char* text, int32_t value) noexcept {
    char* p = text;
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *p++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[detail::MaxDigits];
    char* start = digits + sizeof digits;
    while (magnitude >= 100) {
        start -= 2;
        WriteTwoDigits(start, static_cast<int32_t>(magnitude % 100));
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        start -= 2;
        WriteTwoDigits(start, static_cast<int32_t>(magnitude));
    } else {
        *--start = static_cast<char>('0' + magnitude);
    }
    const auto count = static_cast<std::size_t>(digits + sizeof digits - start);
    std::memcpy(p, start, count);
    p[count] = '\n';
    return static_cast<std::size_t>(p - text) + count + 1;
}

} // namespace convert
