// The request handler against a small model of the service's state.
#include "protocol/protocol.h"
#include "service/core/requesthandler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct THost final : service::TServiceHost {
    int closes = 0;
    timecalc::TLocalDateTime now{2024, 1, 1, 0, 0, 0, 0};
    void PostClose() override { ++closes; }
    timecalc::TLocalDateTime LocalNow() override { return now; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    service::TServiceState state;
    THost host;
    // The model: a lock count in 0..65535 kept as a plain integer, and the rest.
    long modelLocks = 0;
    int32_t modelClient = 0;
    int modelCloses = 0;
    // Each request: 1 byte picks a real code or takes the next 8 bytes as WPARAM,
    // then 4 bytes of LPARAM.
    size_t at = 0;
    while (at + 5 <= size) {
        uint64_t code = data[at] % 8;
        ++at;
        if (code == 7 && at + 8 <= size) {
            std::memcpy(&code, data + at, 8);
            at += 8;
        }
        int32_t lParam = 0;
        if (at + 4 > size) break;
        std::memcpy(&lParam, data + at, 4);
        at += 4;

        service::TMessage m{protocol::WM_TIMESERVICE, code, lParam, 99};
        service::HandleTimeServiceRequest(m, state, host);

        const int64_t expectedReply = code == 2 ? -1136073600 : 0;
        if (code == 1 && modelLocks == 0)
            ++modelCloses;
        else if (code == 3)
            modelClient = lParam;
        else if (code == 5)
            modelLocks = (modelLocks + 1) % 65536;
        else if (code == 6)
            modelLocks = (modelLocks + 65535) % 65536;
        if (m.Result != expectedReply || state.FLockCount != modelLocks ||
            state.FClientValue != modelClient || host.closes != modelCloses)
            std::abort();
    }
    return 0;
}
