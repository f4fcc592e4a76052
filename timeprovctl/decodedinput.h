// Standard input as Windows programs write it, handed on as UTF-8: a UTF-8
// byte-order mark at the start is skipped, UTF-16 (little or big endian) with its
// mark is turned into UTF-8, line for line; at an interactive console, Ctrl+Z at the
// start of a line ends the input, as it does for the system's own filters.
#pragma once

#include "convert/input.h"

#include <string>

namespace ctl {

class TDecodedInput final : public convert::TInput {
  public:
    // console: the input is an interactive console's.
    TDecodedInput(convert::TInput& raw, bool console) : FRaw(raw), FConsole(console) {}

    TRead Read(char* buffer, std::size_t size) override;

  private:
    enum class TEncoding { Unknown, Utf8, Utf16Le, Utf16Be };

    // Reads until the start tells the encoding; what follows the mark stays in FReady
    // (UTF-8) or FCarry (UTF-16).
    void Start();
    // Turns what FCarry holds into UTF-8 in FReady; at the end, what is left over too.
    void DecodeUtf16(bool end);
    // At a console: ends the input at a Ctrl+Z that starts a line of [text, text+n).
    std::size_t UpToEndOfInput(const char* text, std::size_t n);

    convert::TInput& FRaw;
    const bool FConsole;
    TEncoding FEncoding = TEncoding::Unknown;
    std::string FReady;  // decoded, not yet handed on
    std::string FCarry;  // UTF-16 bytes not yet decoded
    unsigned FHigh = 0;  // a high surrogate waiting for its pair
    bool FEnded = false; // nothing more comes
    TRead FFailure;      // how the raw input ended
    bool FCtrlZ = false; // ended by Ctrl+Z at a console
    bool FLineStart = true;
};

} // namespace ctl
