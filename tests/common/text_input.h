// Standard input as the tests hand it to a batch: text in memory, in pieces of at
// most a given size, then perhaps a failed read.
#pragma once

#include "convert/input.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class TTextInput final : public convert::TInput {
  public:
    explicit TTextInput(std::string_view text, std::size_t piece = std::string_view::npos,
                        std::string failure = "")
        : FText(text), FPiece(piece), FFailure(std::move(failure)) {}

    TRead Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, FPiece, FText.size() - FPosition});
        std::memcpy(buffer, FText.data() + FPosition, n);
        FPosition += n;
        if (n == 0 && !FFailure.empty()) return {0, true, FFailure};
        return {n, false, ""};
    }

    // How much of the text has been read.
    std::size_t Position() const { return FPosition; }

  private:
    std::string_view FText;
    std::size_t FPiece;
    std::string FFailure; // reported once the text has been read, if not empty
    std::size_t FPosition = 0;
};

// Text in memory read in pieces of the lengths given, one a read (a read may take
// less when its buffer is smaller; a piece of 0 is one of 1, since only the end
// reads nothing), then the rest as it fits.
class TPiecesInput final : public convert::TInput {
  public:
    TPiecesInput(std::string_view text, std::vector<std::size_t> pieces)
        : FText(text), FPieces(std::move(pieces)) {}

    TRead Read(char* buffer, std::size_t size) override {
        std::size_t n = std::min(size, FText.size() - FPosition);
        if (FNext < FPieces.size()) n = std::min(n, std::max<std::size_t>(FPieces[FNext++], 1));
        std::memcpy(buffer, FText.data() + FPosition, n);
        FPosition += n;
        return {n, false, ""};
    }

  private:
    std::string_view FText;
    std::vector<std::size_t> FPieces;
    std::size_t FNext = 0, FPosition = 0;
};

} // namespace test_support
