// How timeprovctl's commands reach the service; absent where there is none (natively).
#pragma once

#include <cstdint>
#include <string>

namespace ctl {

class TServiceLink {
  public:
    enum Status {
        Ok,
        NotRunning,   // no copy: neither a window nor the single-instance guard
        NoAnswer,     // the window did not answer in time
        NoWindow,     // a copy holds the guard but has no window to ask
        AccessDenied, // a copy this program may not send to (another level or account)
        NotEnded,     // asked to end, its process was still there after the timeout
    };
    virtual Status Request(uint32_t code, int32_t lParam, uint32_t timeoutMs, int32_t& reply) = 0;
    // Whether a service answers a request that does nothing, and its process.
    virtual Status Probe(uint32_t timeoutMs, uint32_t& processId) = 0;
    // Asks the service to end, forced by WM_CLOSE whatever its locks or by a close
    // request, and waits up to timeoutMs until its process has gone. An ask that
    // could not be made at all sets failure, which is then reported as it stands.
    virtual Status End(bool forced, uint32_t timeoutMs, std::string& failure) = 0;
    virtual bool WaitFor(uint32_t timeoutMs) = 0;

  protected:
    ~TServiceLink() = default;
};

} // namespace ctl
