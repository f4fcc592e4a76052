// timeservice.dll as a program in another language uses it: LoadLibrary and
// GetProcAddress, in a client of this build's bitness (32 or 64) against the
// 32-bit service.
#include "service_process.h"

#include "client/timeservice.h"

#include <set>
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

// The DLL tells its version as the header states it (the project's), and a text
// for every status, one of its own each; any other value is an unknown status.
TEST(Dll, TellsItsVersionAndNamesEveryStatus) {
    const HMODULE dll = LoadLibraryA((ProgramFolder() + "timeservice.dll").c_str());
    ASSERT_NE(dll, nullptr);
    using TVersion = TimeServiceUInt32(TIMESERVICE_CALL*)(void);
    using TStatusText = const char*(TIMESERVICE_CALL*)(TimeServiceStatus);
    const auto version = reinterpret_cast<TVersion>(
        reinterpret_cast<void (*)()>(GetProcAddress(dll, "TimeServiceVersion")));
    const auto statusText = reinterpret_cast<TStatusText>(
        reinterpret_cast<void (*)()>(GetProcAddress(dll, "TimeServiceStatusText")));
    ASSERT_NE(version, nullptr);
    ASSERT_NE(statusText, nullptr);
    const TimeServiceUInt32 v = version();
    EXPECT_EQ(v, static_cast<TimeServiceUInt32>(TIMESERVICE_VERSION));
    EXPECT_EQ(std::to_string(v >> 16) + "." + std::to_string(v >> 8 & 0xFF) + "." +
                  std::to_string(v & 0xFF),
              TIMEPROVIDER_VERSION);
    std::set<std::string> texts;
    for (const TimeServiceStatus status :
         {TIMESERVICE_OK, TIMESERVICE_NOT_RUNNING, TIMESERVICE_NO_ANSWER, TIMESERVICE_ACCESS_DENIED,
          TIMESERVICE_NULL_POINTER}) {
        const std::string text = statusText(status);
        EXPECT_NE(text, "unknown status") << status;
        EXPECT_TRUE(texts.insert(text).second) << status << " shares its text: " << text;
    }
    for (const int unknown : {-1, 5, 1000})
        EXPECT_STREQ(statusText(static_cast<TimeServiceStatus>(unknown)), "unknown status");
    FreeLibrary(dll);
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
