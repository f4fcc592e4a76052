// The commands that talk to the service: its requests, status, stop, close, start,
// restart and wait.
#pragma once

#include "commandcontext.h"

#include <cstdint>

namespace ctl {

// How long wait waits when it is not told, and the most it may be told: a day.
inline constexpr uint32_t DefaultWaitSeconds = 10;

// A request to the service with no argument or one 32-bit value.
int SendRequest(const TContext& c, uint32_t code);
int Status(const TContext& c);
int Stop(const TContext& c);
int Close(const TContext& c);
int Start(const TContext& c);
int Restart(const TContext& c);
int Wait(const TContext& c);

// The state a failure's exit status names, as --json gives it.
const char* FailureState(int status);

} // namespace ctl
