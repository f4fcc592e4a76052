#include "service_process.h"

#include <atomic>
#include <random>
#include <thread>

using namespace wine_test;

namespace {

class Load : public RunningService {
  protected:
    // A close request that must be accepted: the service then ends.
    bool CloseAccepted() {
        Request(FWindow, protocol::TS_CLOSE);
        return FProcess->WaitForExit() == 0;
    }
    template <class F>
    static void OnThreads(int count, F body) {
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back(body, i);
        for (auto& t : threads)
            t.join();
    }
};

} // namespace

TEST_F(Load, ConcurrentTimeRequestsAreAllAnsweredWithTheLocalTime) {
    constexpr int Threads = 8, Requests = 2000;
    std::atomic<int> answered{0}, wrong{0}, timedOut{0};
    OnThreads(Threads, [&](int) {
        for (int i = 0; i < Requests; ++i) {
            const int64_t before = LocalSecondsNow();
            DWORD_PTR reply = 0;
            if (!SendMessageTimeoutA(FWindow, WM_TIMESERVICE, protocol::TS_GETTIME, 0, SMTO_NORMAL,
                                     Patience, &reply)) {
                ++timedOut;
                continue;
            }
            const auto value = static_cast<int32_t>(reply);
            if (value < before || value > LocalSecondsNow()) ++wrong;
            ++answered;
        }
    });
    EXPECT_EQ(answered, Threads * Requests);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(timedOut, 0);
}

// Each thread holds one lock from before the storms start until the close requests
// sent meanwhile have all been answered, so every one of them must be refused.
TEST_F(Load, LockStormsBalanceOutExactly) {
    constexpr int Threads = 6, Pairs = 1000;
    std::atomic<int> holding{0}, stormsDone{0};
    std::atomic<bool> closerDone{false};
    auto waitFor = [](auto condition) {
        while (!condition())
            Sleep(1);
    };
    std::thread closer([&] {
        waitFor([&] { return holding == Threads; });
        while (stormsDone < Threads) {
            Request(FWindow, protocol::TS_CLOSE);
            Sleep(1);
        }
        closerDone = true;
    });
    OnThreads(Threads, [&](int seed) {
        Request(FWindow, protocol::TS_LOCK);
        ++holding;
        waitFor([&] { return holding == Threads; });
        std::mt19937 random(seed);
        int outstanding = 0;
        for (int i = 0; i < 2 * Pairs; ++i) {
            // Random order, equal totals: never more unlocks than this thread's locks.
            const bool lock = outstanding == 0 || (outstanding < Pairs - i / 2 && random() % 2);
            Request(FWindow, lock ? 5 : 6);
            outstanding += lock ? 1 : -1;
        }
        for (; outstanding > 0; --outstanding)
            Request(FWindow, protocol::TS_UNLOCK);
        ++stormsDone;
        waitFor([&] { return closerDone.load(); });
        Request(FWindow, protocol::TS_UNLOCK);
    });
    closer.join();
    EXPECT_TRUE(FProcess->Running()) << "closed while locks were held";
    EXPECT_TRUE(CloseAccepted());
}

TEST_F(Load, RandomNonRequestsChangeNothing) {
    Request(FWindow, protocol::TS_LOCK);
    std::mt19937 random(3024);
    int nonZero = 0;
    for (int i = 0; i < 20000; ++i) {
        WPARAM code = random();
        if (i % 4 == 0) code = random() % 16; // small numbers too, near the real codes
        if (code == 1 || code == 2 || code == 3 || code == 5 || code == 6) continue;
        if (Request(FWindow, code, static_cast<LPARAM>(random())) != 0) ++nonZero;
    }
    EXPECT_EQ(nonZero, 0);
    EXPECT_TRUE(ServesTheLocalTime(FWindow));
    // The lock count is still exactly 1: one unlock lets the close through.
    Request(FWindow, protocol::TS_CLOSE);
    EXPECT_TRUE(ServesTheLocalTime(FWindow)) << "closed while locked";
    Request(FWindow, protocol::TS_UNLOCK);
    EXPECT_TRUE(CloseAccepted()) << "the lock count changed";
}
