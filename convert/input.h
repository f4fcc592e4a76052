// Where a batch's lines come from: bytes as they arrive.
#pragma once

#include <cstddef>
#include <string>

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

} // namespace convert
