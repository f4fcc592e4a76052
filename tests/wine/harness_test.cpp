// The test harness's own parts, where they decide what a test sees.
#include "service_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace wine_test;

// Only a start that Wine lost is tried again, a few times; any other failure, and its
// error, reach the test at once.
TEST(Harness, OnlyAStartWineLostIsTriedAgain) {
    struct Case {
        const char* name;
        std::vector<DWORD> errors; // one for each failed start, then a success
        BOOL started;
        int calls;
        DWORD error;
    };
    const Case cases[] = {
        {"started", {}, TRUE, 1, 0},
        {"lost once", {ERROR_INTERNAL_ERROR}, TRUE, 2, 0},
        {"lost every time",
         {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR},
         FALSE,
         3,
         ERROR_INTERNAL_ERROR},
        {"not found", {ERROR_FILE_NOT_FOUND}, FALSE, 1, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const BOOL started = StartedDespiteWine([&] {
            const std::size_t call = static_cast<std::size_t>(calls++);
            if (call == c.errors.size()) return TRUE;
            SetLastError(c.errors[call]);
            return FALSE;
        });
        const DWORD error = started ? 0 : GetLastError();
        EXPECT_EQ(started, c.started) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// Every call given to DoneBy runs, once, and is seen to return, however many threads
// before it are still ending.
TEST(Harness, EveryCallDoneByRuns) {
    constexpr int Calls = 300;
    std::atomic<int> ran{0};
    for (int i = 0; i < Calls; ++i)
        ASSERT_TRUE(DoneBy([&ran] { ++ran; })) << "call " << i << " was never seen to return";
    EXPECT_EQ(ran, Calls);
}
