// The client library keeps the service window it found between requests: it must
// follow the service when that ends or restarts.
#include "client/timeservice.h"
#include "service_process.h"

#include <atomic>
#include <thread>

using namespace wine_test;

namespace {

::testing::AssertionResult AnswersTheLocalTime() {
    const int64_t before = LocalSecondsNow();
    TimeServiceSeconds now = 0;
    const TimeServiceStatus status = TimeServiceGetTime(Patience, &now);
    if (status != TIMESERVICE_OK) return ::testing::AssertionFailure() << "status " << status;
    if (now < before || now > LocalSecondsNow())
        return ::testing::AssertionFailure() << "value " << now;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(ServiceTest, ClientFollowsTheServiceThroughEndAndRestart) {
    for (int restart = 0; restart < 3; ++restart) {
        TServiceProcess service("/C /I");
        ASSERT_NE(service.WaitForWindow(), nullptr);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(AnswersTheLocalTime()) << "copy " << restart;
        ASSERT_EQ(TimeServiceRequest(TIMESERVICE_CLOSE, 0, Patience, nullptr), TIMESERVICE_OK);
        ASSERT_EQ(service.WaitForExit(), 0);
        TimeServiceSeconds now = 0;
        EXPECT_EQ(TimeServiceGetTime(Patience, &now), TIMESERVICE_NOT_RUNNING);
    }
}

// Several threads share what the library keeps while the service changes under them.
TEST_F(ServiceTest, ClientThreadsShareTheKeptWindowSafely) {
    auto service = std::make_unique<TServiceProcess>("/C /I");
    ASSERT_NE(service->WaitForWindow(), nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([&] {
            while (!stop) {
                const int64_t before = LocalSecondsNow();
                TimeServiceSeconds now = 0;
                const TimeServiceStatus status = TimeServiceGetTime(Patience, &now);
                if (status == TIMESERVICE_OK && (now < before || now > LocalSecondsNow())) ++wrong;
                if (status == TIMESERVICE_NO_ANSWER) ++wrong;
            }
        });
    for (int restart = 0; restart < 3; ++restart) {
        Sleep(100);
        PostMessageA(FindService(), WM_CLOSE, 0, 0);
        ASSERT_EQ(service->WaitForExit(), 0);
        service = std::make_unique<TServiceProcess>("/C /I");
        ASSERT_NE(service->WaitForWindow(), nullptr);
    }
    Sleep(100);
    stop = true;
    for (auto& c : clients)
        c.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(AnswersTheLocalTime());
}
