// Standard output as the tool writes it: in large pieces, and told apart from, or
// found the same as, standard error.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

namespace ctl {

// A buffer over a file descriptor. A write that fits the buffer is never split
// between two writes to the file, so a message written in one call reaches the file
// whole. An output that is full waits, blocking or not. A failed write leaves errno
// telling why; on Windows a pipe whose reader has gone is EPIPE, as on other
// systems, and the system's own reason is kept.
class TOutputBuffer final : public std::streambuf {
  public:
    explicit TOutputBuffer(int descriptor, std::size_t size = std::size_t{1} << 16);
    TOutputBuffer(const TOutputBuffer&) = delete;
    TOutputBuffer& operator=(const TOutputBuffer&) = delete;
    ~TOutputBuffer() override;

    // The system's reason for the last write that failed, where errno does not say
    // it: empty when errno is the reason.
    const std::string& Failure() const { return FFailure; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize n) override;
    int sync() override;

  private:
    bool Drain();
    bool WriteAll(const char* p, std::size_t n);

    int FDescriptor;
    std::string FFailure;
    std::vector<char> FText; // a piece as Windows text
    std::vector<char> FBuffer;
};

// Whether standard output and standard error write to one file (one terminal, one
// pipe, one file named for both): then what goes to either keeps its order there
// only if it is written through one of them.
bool StandardOutputsShareAFile();

} // namespace ctl
