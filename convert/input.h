// Where a batch's lines come from: bytes as they arrive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace convert {

class TInput {
  public:
    struct TRead {
        std::size_t count = 0; // 0 when the input has ended or failed
        bool failed = false;
        std::string reason; // of a failure, as the system tells it
    };
    // Waits until some bytes are there or the input ends, then takes at most size of
    // them: what has arrived is handed on at once, never held back to fill buffer.
    virtual TRead Read(char* buffer, std::size_t size) = 0;

  protected:
    ~TInput() = default;
};

// Text in memory, handed out in pieces of at most piece bytes, then perhaps a failure.
class TTextInput final : public TInput {
  public:
    explicit TTextInput(std::string_view text, std::size_t piece = std::string_view::npos,
                        std::string failure = "")
        : FText(text), FPiece(piece), FFailure(std::move(failure)) {}

    TRead Read(char* buffer, std::size_t size) override;

    // How much of the text has been read.
    std::size_t Position() const { return FPosition; }

  private:
    std::string_view FText;
    std::size_t FPiece;
    std::string FFailure; // reported once the text has been read, if not empty
    std::size_t FPosition = 0;
};

} // namespace convert
