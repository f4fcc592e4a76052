/*
 * Hands out raw input as UTF-8, whether it arrives as UTF-8 or as UTF-16 with a byte-order mark.
 * The first Read runs Start, which removes the mark and settles FEncoding; input without a mark
 * counts as UTF-8. After that UTF-8 goes straight into the caller's buffer, while UTF-16 collects
 * in FCarry, is decoded into FReady and is served from there. The end or failure of the raw input
 * is kept in FFailure until FReady is used up.
 */
#include "decodedinput.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ctl {
namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF", Utf16LeMark = "\xFF\xFE",
                           Utf16BeMark = "\xFE\xFF";
constexpr unsigned Replacement = 0xFFFD;
constexpr char CtrlZ = '\x1A';

// The most one read of the raw input takes.
constexpr std::size_t RawRead = std::size_t{1} << 16;

void AppendUtf8(std::string& text, unsigned c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Whether the bytes so far may still grow into one of the marks.
bool MayBeAMark(std::string_view start) {
    for (const std::string_view mark : {Utf8Mark, Utf16LeMark, Utf16BeMark})
        if (start.size() < mark.size() && mark.substr(0, start.size()) == start) return true;
    return false;
}

} // namespace

void TDecodedInput::Start() {
    std::string start;
    for (;;) {
        char bytes[4];
        // Asks for what is missing to three bytes, the longest mark. The request cannot reach
        // zero, because three bytes are no longer the beginning of a mark and end the loop.
        const TRead read = FRaw.Read(bytes, sizeof bytes - start.size() - 1);
        start.append(bytes, read.count);
        if (read.count == 0 || !MayBeAMark(start)) {
            if (start.rfind(Utf8Mark, 0) == 0) {
                FEncoding = TEncoding::Utf8;
                FReady = start.substr(Utf8Mark.size());
            } else if (start.rfind(Utf16LeMark, 0) == 0 || start.rfind(Utf16BeMark, 0) == 0) {
                FEncoding = start[0] == Utf16LeMark[0] ? TEncoding::Utf16Le : TEncoding::Utf16Be;
                // A byte read beyond the two of the mark is half of the first unit and waits here
                // for its other half.
                FCarry = start.substr(Utf16LeMark.size());
            } else {
                FEncoding = TEncoding::Utf8;
                FReady = start;
            }
            if (read.count == 0) {
                FEnded = true;
                FFailure = read;
                if (FEncoding != TEncoding::Utf8) DecodeUtf16(true);
            }
            return;
        }
    }
}

void TDecodedInput::DecodeUtf16(bool end) {
    const bool little = FEncoding == TEncoding::Utf16Le;
    std::size_t at = 0;
    for (; at + 1 < FCarry.size(); at += 2) {
        const auto lo = static_cast<unsigned char>(FCarry[at + (little ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(FCarry[at + (little ? 1 : 0)]);
        const unsigned unit = lo | (hi << 8);
        // FHigh keeps a high surrogate between units and between calls; 0 means none is waiting.
        if (FHigh) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // For example, D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                AppendUtf8(FReady, 0x10000 + ((FHigh - 0xD800) << 10) + (unit - 0xDC00));
                FHigh = 0;
                continue;
            }
            // The high surrogate had no partner. It is replaced, and the present unit is then
            // handled on its own.
            AppendUtf8(FReady, Replacement);
            FHigh = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            FHigh = unit;
        else
            AppendUtf8(FReady, unit >= 0xDC00 && unit <= 0xDFFF ? Replacement : unit);
    }
    // An odd last byte stays for the next read.
    FCarry.erase(0, at);
    if (end && (FHigh || !FCarry.empty())) {
        // Half a character at the end: the line it is in is not text.
        AppendUtf8(FReady, Replacement);
        FHigh = 0;
        FCarry.clear();
    }
}

std::size_t TDecodedInput::UpToEndOfInput(const char* text, std::size_t n) {
    if (!FConsole) return n;
    for (std::size_t i = 0; i < n; ++i) {
        // Ctrl-Z ends console input at the start of a line; elsewhere it is text. FLineStart
        // outlives the call, so a line may begin in a new chunk.
        if (FLineStart && text[i] == CtrlZ) {
            FEnded = FCtrlZ = true;
            return i;
        }
        FLineStart = text[i] == '\n';
    }
    return n;
}

convert::TInput::TRead TDecodedInput::Read(char* buffer, std::size_t size) {
    if (FEncoding == TEncoding::Unknown) Start();
    // A count of 0 tells the caller that input has ended, so the loop goes on when a read yields
    // no text yet, such as half a UTF-16 unit.
    for (;;) {
        if (!FReady.empty() && !FCtrlZ) {
            const std::size_t n = UpToEndOfInput(FReady.data(), std::min(size, FReady.size()));
            std::memcpy(buffer, FReady.data(), n);
            FReady.erase(0, n);
            if (n > 0) return {n, false, ""};
        }
        // Reached once the decoded text is used up, so a failure does not swallow text that came
        // before it.
        if (FEnded) return FCtrlZ ? TRead{} : FFailure;
        TRead read;
        if (FEncoding == TEncoding::Utf8) {
            // Straight into the caller's buffer: the common case costs no copy.
            read = FRaw.Read(buffer, size);
            const std::size_t n = UpToEndOfInput(buffer, read.count);
            if (n > 0) return {n, false, ""};
        } else {
            const std::size_t had = FCarry.size();
            FCarry.resize(had + RawRead);
            read = FRaw.Read(FCarry.data() + had, RawRead);
            FCarry.resize(had + read.count);
            // An empty read is the last, and leftovers are then decoded as an incomplete
            // character.
            DecodeUtf16(read.count == 0);
        }
        if (read.count == 0) {
            FEnded = true;
            FFailure = read;
        }
    }
}

} // namespace ctl
