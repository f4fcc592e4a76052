// The client library keeps the service window it found between requests: it must
// follow the service when that ends or restarts.
#include "client/timeservice.h"
#include "service_process.h"

#include <atomic>
#include <stop_token>
#include <thread>
#include <vector>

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

// Stopped in every way and started again 50 times, with four client threads asking
// all the while: every answer is the local time or "not running", never "no answer"
// and never a wrong value. Once a build (the LongRun tests).
class LongRunRestarts : public ServiceTest {};

TEST_F(LongRunRestarts, ClientFollowsFiftyStopsAndRestarts) {
    auto service = std::make_unique<TServiceProcess>("/C /I");
    ASSERT_NE(service->WaitForWindow(), nullptr);
    std::atomic<int> wrong{0}, noAnswer{0}, answered{0}, notRunning{0}, other{0};
    // Stopped and joined as the test leaves, however it leaves.
    std::vector<std::jthread> clients;
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                const int64_t before = LocalSecondsNow();
                TimeServiceSeconds now = 0;
                switch (TimeServiceGetTime(Patience, &now)) {
                case TIMESERVICE_OK:
                    ++answered;
                    if (now < before || now > LocalSecondsNow()) ++wrong;
                    break;
                case TIMESERVICE_NOT_RUNNING: ++notRunning; break;
                case TIMESERVICE_NO_ANSWER: ++noAnswer; break;
                default: ++other; break;
                }
            }
        });
    for (int restart = 0; restart < 50; ++restart) {
        Sleep(20);
        const HWND window = service->WindowOfThisProcess();
        switch (restart % 3) {
        case 0: PostMessageA(window, WM_CLOSE, 0, 0); break;
        case 1: PostMessageA(window, WM_TIMESERVICE, TIMESERVICE_CLOSE, 0); break;
        default: service->Kill(); break;
        }
        ASSERT_NE(service->WaitForExit(), -1) << "restart " << restart;
        service = std::make_unique<TServiceProcess>("/C /I");
        ASSERT_NE(service->WaitForWindow(), nullptr) << "restart " << restart;
    }
    Sleep(20);
    clients.clear();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(noAnswer, 0);
    EXPECT_EQ(other, 0) << "a service ending or starting reported as out of reach";
    EXPECT_GT(answered, 0);
    EXPECT_TRUE(AnswersTheLocalTime());
}

// A time-out of 0 is the shortest wait there is, never none: against a window that
// never answers, each request gives up at once. The request runs on a thread of its
// own, so that a wait without end shows as a failure, not a hung test; the window's
// thread is let go at the end, which ends such a wait too.
TEST_F(ServiceTest, ATimeoutOfZeroIsABoundForTheLibrary) {
    std::atomic<TimeServiceStatus> getTime{TIMESERVICE_OK}, lock{TIMESERVICE_OK};
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread client;
    DWORD waited = 0;
    ULONGLONG elapsed = 0;
    {
        const THungWindow hung;
        const ULONGLONG start = GetTickCount64();
        client = std::thread([&] {
            TimeServiceSeconds seconds = 0;
            getTime = TimeServiceGetTime(0, &seconds);
            lock = TimeServiceRequest(TIMESERVICE_LOCK, 0, 0, nullptr);
            SetEvent(done);
        });
        waited = WaitForSingleObject(done, Patience);
        elapsed = GetTickCount64() - start;
    }
    client.join();
    CloseHandle(done);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "a request with a time-out of 0 waited without end";
    EXPECT_EQ(getTime, TIMESERVICE_NO_ANSWER);
    EXPECT_EQ(lock, TIMESERVICE_NO_ANSWER);
    EXPECT_LT(elapsed, Patience);
}
