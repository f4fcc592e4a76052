// timeservice.dll as a program in another language uses it: LoadLibrary and
// GetProcAddress, in a client of this build's bitness (32 or 64) against the
// 32-bit service.
#include "service_process.h"

#include <sstream>

using namespace wine_test;

TEST_F(RunningService, DllClientGetsTheLocalTime) {
    const int64_t before = LocalSecondsNow();
    const TCtlRun run = RunClient("dll_client.exe", "");
    const int64_t after = LocalSecondsNow();
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream fields(run.out);
    long long now = 0, raw = 0, high = 0;
    int bits = 0;
    fields >> now >> raw >> high >> bits;
    EXPECT_EQ(bits, static_cast<int>(sizeof(void*) * 8));
    EXPECT_TRUE(before <= now && now <= after) << run.out;
    // Before 2060 the value is negative; a 64-bit client gets the reply sign-extended.
    EXPECT_LT(now, 0);
    EXPECT_TRUE(now <= raw && raw <= after) << run.out;
    // A WPARAM with its upper half set reaches the 32-bit service as its lower half.
    EXPECT_TRUE(now <= high && high <= after) << run.out;
}

#ifdef _WIN64
// Only the lower 32 bits of WPARAM arrive: 0x100000005 locks, 0x100000006 unlocks.
TEST_F(RunningService, UpperHalfOfAWideCodeIsDropped) {
    const WPARAM wide = WPARAM{1} << 32;
    DWORD_PTR reply = 1;
    ASSERT_TRUE(
        SendMessageTimeoutA(FWindow, WM_TIMESERVICE, wide | 5, 0, SMTO_NORMAL, Patience, &reply));
    Request(FWindow, protocol::TS_CLOSE);
    EXPECT_EQ(FProcess->WaitForExit(300), -1) << "closed while locked";
    ASSERT_TRUE(
        SendMessageTimeoutA(FWindow, WM_TIMESERVICE, wide | 6, 0, SMTO_NORMAL, Patience, &reply));
    Request(FWindow, protocol::TS_CLOSE);
    EXPECT_EQ(FProcess->WaitForExit(), 0);
}
#endif
