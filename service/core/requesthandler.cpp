/*
 * Compares the request with each code in turn and either calls the host or changes the caller's
 * state, which carries the lock count between messages.
 */
#include "requesthandler.h"

#include "protocol/protocol.h"
#include "timecalc/secondsclock.h"

namespace service {

void HandleTimeServiceRequest(TMessage& message, TServiceState& state, TServiceHost& host) {
    // Set first, so an unknown code or a refused close also replies 0.
    message.Result = 0;
    // The whole WPARAM is compared, so 0x10001 is not TS_CLOSE.
    const uint64_t code = message.WParam;
    if (code == protocol::TS_CLOSE && state.FLockCount == 0) {
        host.PostClose();
        return;
    }
    if (code == protocol::TS_GETTIME) {
        message.Result = timecalc::DateTimeToSeconds(host.LocalNow());
        return;
    }
    if (code == protocol::TS_REGISTER) state.FClientValue = static_cast<int32_t>(message.LParam);
    if (code == protocol::TS_LOCK) ++state.FLockCount;
    // At 0 this wraps to 65535, and close requests are then refused.
    if (code == protocol::TS_UNLOCK) --state.FLockCount;
}

} // namespace service
