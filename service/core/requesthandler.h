// Answers one WM_TIMESERVICE message. Portable: the window it belongs to supplies
// the clock and the way to post itself a close.
#pragma once

#include "timecalc/localdatetime.h"

#include <cstdint>

namespace service {

struct TServiceState {
    uint16_t FLockCount = 0; // wraps both ways; close requests are refused while not 0
    int32_t FClientValue = 0;
};

// What the handler needs from the window it serves.
class TServiceHost {
  public:
    virtual void PostClose() = 0; // post WM_CLOSE (0, 0) to the service's own window
    virtual timecalc::TLocalDateTime LocalNow() = 0;

  protected:
    ~TServiceHost() = default;
};

// Wide enough for WPARAM and LPARAM on every Windows build; the service itself is
// 32-bit, where they are 32 bits wide.
struct TMessage {
    uint32_t Msg = 0;
    uint64_t WParam = 0;
    int64_t LParam = 0;
    int64_t Result = 0;
};

// Sets message.Result: the time for TS_GETTIME, 0 for everything else.
void HandleTimeServiceRequest(TMessage& message, TServiceState& state, TServiceHost& host);

} // namespace service
