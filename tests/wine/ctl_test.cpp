#include "service_process.h"

#include <sstream>
#include <thread>

using namespace wine_test;

namespace {

TCtlRun RunCtl(const std::string& arguments) {
    return RunClient("timeprovctl.exe", arguments);
}

} // namespace

TEST_F(ServiceTest, CtlCommandsAgainstTheService) {
    TServiceProcess service("/C /I");
    ASSERT_NE(service.WaitForWindow(), nullptr);

    const int64_t before = LocalSecondsNow();
    const TCtlRun time = RunCtl("time");
    const int64_t after = LocalSecondsNow();
    ASSERT_EQ(time.status, 0);
    std::istringstream fields(time.out);
    long long value = 0;
    std::string date, clock;
    fields >> value >> date >> clock;
    EXPECT_LE(before, value);
    EXPECT_LE(value, after);
    const oracle::TCivil c = oracle::Decode(value);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", c.Year, c.Month,
                  c.Day, c.Hour, c.Minute, c.Second);
    EXPECT_EQ(date + " " + clock, expected);

    const TCtlRun status = RunCtl("status");
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out,
              "answering (process " + std::to_string(service.Info().dwProcessId) + ")\n");
    EXPECT_EQ(RunCtl("wait 5").status, 0);
    EXPECT_EQ(RunCtl("register 42").status, 0);
    EXPECT_EQ(RunCtl("lock").status, 0);
    EXPECT_EQ(RunCtl("close").status, 0);
    EXPECT_EQ(service.WaitForExit(300), -1) << "closed while locked";
    EXPECT_EQ(RunCtl("unlock").status, 0);
    EXPECT_EQ(RunCtl("close").status, 0);
    EXPECT_EQ(service.WaitForExit(), 0);
    EXPECT_EQ(RunCtl("decode 0").out, "2060-01-01 00:00:00\n");
}

// stop ends a service whatever its lock count, and returns once its process has gone.
TEST_F(ServiceTest, CtlStopEndsALockedService) {
    TServiceProcess service("/C /I");
    const HWND w = service.WaitForWindow();
    ASSERT_NE(w, nullptr);
    Request(w, 5);
    Request(w, 5);
    EXPECT_EQ(RunCtl("stop").status, 0);
    EXPECT_EQ(service.WaitForExit(0), 0) << "stop returned before the process had gone";
    EXPECT_EQ(RunCtl("stop").status, 1);
}

TEST_F(ServiceTest, CtlWithoutAService) {
    const TCtlRun status = RunCtl("status");
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.out, "not running\n");
    EXPECT_EQ(RunCtl("time").status, 1);
    EXPECT_EQ(RunCtl("time").out, "");
    EXPECT_EQ(RunCtl("lock").status, 1);
    EXPECT_EQ(RunCtl("wait 1").status, 1);
    EXPECT_EQ(RunCtl("encode 2060-01-01").out, "0\n");
    // The same version as the files' version resources (version_test.cpp).
    EXPECT_EQ(RunCtl("--version").out, "timeprovctl " TIMEPROVIDER_VERSION "\n");
}

// A window of the service's class and caption whose thread never handles messages.
TEST_F(ServiceTest, CtlGivesUpOnAServiceThatDoesNotAnswer) {
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread hung([&] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = ClassName;
        RegisterClassA(&wc);
        HWND w = CreateWindowExA(0, ClassName, Caption, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        SetEvent(ready);
        WaitForSingleObject(release, INFINITE); // no message loop meanwhile
        DestroyWindow(w);
        UnregisterClassA(ClassName, wc.hInstance);
    });
    WaitForSingleObject(ready, Patience);
    const ULONGLONG start = GetTickCount64();
    const TCtlRun time = RunCtl("--timeout 500 time");
    const ULONGLONG elapsed = GetTickCount64() - start;
    const TCtlRun status = RunCtl("--timeout 500 status");
    SetEvent(release);
    hung.join();
    CloseHandle(release);
    CloseHandle(ready);
    EXPECT_EQ(time.status, 1);
    EXPECT_EQ(time.out, "");
    EXPECT_LT(elapsed, Patience) << "the client hung with the service";
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.out, "not answering\n");
}

TEST_F(ServiceTest, ExampleClientInC) {
    EXPECT_EQ(RunClient("timenow.exe", "").status, 1);
    TServiceProcess service("/C /I");
    ASSERT_NE(service.WaitForWindow(), nullptr);
    const int64_t before = LocalSecondsNow();
    const TCtlRun run = RunClient("timenow.exe", "");
    EXPECT_EQ(run.status, 0);
    const long long value = std::stoll(run.out);
    EXPECT_TRUE(before <= value && value <= LocalSecondsNow()) << run.out;
    EXPECT_NE(run.out.find(" = "), std::string::npos) << run.out;
}
