/*
 * Each test sends requests through HandleTimeServiceRequest and then checks the reply, the service
 * state and what the fake host was asked to do. The fixture is built anew for every test, so the
 * lock count and the call counters start over. Within one test they carry on from request to
 * request, so the order of locks, unlocks and closes matters.
 */
#include "protocol/protocol.h"
#include "service/core/requesthandler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace service;
using namespace protocol;

namespace {

struct TFakeHost final : TServiceHost {
    int closes = 0;
    int clockReads = 0;
    // The 500 ms must not reach the reply: this default gives -1136073600, the same as the full
    // second.
    timecalc::TLocalDateTime now{2024, 1, 1, 0, 0, 0, 500};
    void PostClose() override { ++closes; }
    timecalc::TLocalDateTime LocalNow() override {
        ++clockReads;
        return now;
    }
};

struct TRequest {
    uint64_t code;
    int64_t lParam = 0;
};

class RequestHandler : public ::testing::Test {
  protected:
    TServiceState state;
    TFakeHost host;

    // The reply starts at 12345, so a 0 that comes back was written by the handler and not left
    // over.
    int64_t Send(uint64_t code, int64_t lParam = 0) {
        TMessage m{WM_TIMESERVICE, code, lParam, 12345};
        HandleTimeServiceRequest(m, state, host);
        return m.Result;
    }
    void SendAll(const std::vector<TRequest>& requests) {
        for (auto [code, lParam] : requests)
            EXPECT_EQ(Send(code, lParam), 0) << code;
    }
};

} // namespace

TEST_F(RequestHandler, TimeRequestAnswersTheLocalClock) {
    struct Case {
        timecalc::TLocalDateTime now;
        int64_t reply;
    };
    for (auto [now, reply] : {Case{{2060, 1, 1, 0, 0, 0, 0}, 0},
                              {{2024, 1, 1, 0, 0, 0, 999}, -1136073600},
                              {{2059, 12, 31, 23, 59, 59, 0}, -1},
                              {{2128, 1, 20, 3, 14, 7, 0}, 2147483647}}) {
        host.now = now;
        EXPECT_EQ(Send(TS_GETTIME), reply);
    }
    EXPECT_EQ(host.clockReads, 4);
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(state.FLockCount, 0);
}

TEST_F(RequestHandler, CloseIsRefusedWhileLocked) {
    SendAll({{TS_LOCK}, {TS_LOCK}, {TS_CLOSE}});
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(state.FLockCount, 2);
    // One unlock of two leaves the count at 1, so this close is refused too. Refused closes are
    // not remembered: the last unlock alone posts nothing.
    SendAll({{TS_UNLOCK}, {TS_CLOSE}});
    EXPECT_EQ(host.closes, 0);
    SendAll({{TS_UNLOCK}, {TS_CLOSE}});
    EXPECT_EQ(host.closes, 1);
    // Requests go on being answered until the close happens; a second close posts again.
    EXPECT_EQ(Send(TS_GETTIME), -1136073600);
    SendAll({{TS_CLOSE}});
    EXPECT_EQ(host.closes, 2);
}

// The count is 16 bits wide: an unlock at 0 gives 65535, which refuses a close, and 65536 locks
// lead from 0 back to 0, where a close goes through.
TEST_F(RequestHandler, LockCountWrapsBothWays) {
    SendAll({{TS_UNLOCK}});
    EXPECT_EQ(state.FLockCount, 65535);
    SendAll({{TS_CLOSE}});
    EXPECT_EQ(host.closes, 0);
    SendAll({{TS_LOCK}});
    EXPECT_EQ(state.FLockCount, 0);
    for (int i = 0; i < 65536; ++i)
        Send(TS_LOCK);
    EXPECT_EQ(state.FLockCount, 0);
    SendAll({{TS_CLOSE}});
    EXPECT_EQ(host.closes, 1);
}

TEST_F(RequestHandler, RegisterStoresLParamOnly) {
    SendAll({{TS_LOCK}, {TS_REGISTER, 12345}});
    EXPECT_EQ(state.FClientValue, 12345);
    EXPECT_EQ(state.FLockCount, 1);
    SendAll({{TS_REGISTER, -7}});
    EXPECT_EQ(state.FClientValue, -7);
    SendAll({{TS_REGISTER, 0xFFFFFFFF}}); // the 32 bits of a 32-bit LPARAM
    EXPECT_EQ(state.FClientValue, -1);
}

// Only the exact codes match: the whole WPARAM is compared.
TEST_F(RequestHandler, OtherCodesAnswerZeroAndChangeNothing) {
    state.FClientValue = 99;
    // 0x10001 has 1 in its low 16 bits and 0x100000002 has 2 in its low 32, so comparing a
    // shortened code would confuse them with small ones.
    for (uint64_t code : {0ull, 4ull, 7ull, 0x10001ull, 0x10002ull, 0x10003ull, 0x10005ull,
                          0x10006ull, 0xFFFFFFFFull, 0x100000002ull}) {
        EXPECT_EQ(Send(code, 555), 0) << code;
    }
    EXPECT_EQ(state.FClientValue, 99);
    EXPECT_EQ(state.FLockCount, 0);
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(host.clockReads, 0);
}
