// Standard input as the tests hand it to a batch: text in memory, in pieces of at
// most a given size, then perhaps a failed read.
#pragma once

#include "convert/input.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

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

} // namespace test_support
