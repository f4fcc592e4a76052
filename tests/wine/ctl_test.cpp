#include "client/timeprovctl/win32link.h"
#include "service_process.h"

#include <algorithm>
#include <functional>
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
    EXPECT_TRUE(ServesTheLocalTime(service.WindowOfThisProcess())) << "closed while locked";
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

namespace {

// A link whose WM_CLOSE cannot be posted.
class TPostFails final : public ctl::TWin32Link {
  protected:
    BOOL PostClose(HWND) override {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
};

} // namespace

// A close that cannot be posted is reported at once, with its error, and the
// service goes on.
TEST_F(ServiceTest, CtlStopReportsAFailedPost) {
    TServiceProcess service("/C /I");
    const HWND w = service.WaitForWindow();
    ASSERT_NE(w, nullptr);
    TPostFails link;
    std::istringstream in;
    std::ostringstream out, err;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(ctl::Run({"--timeout", "120000", "stop"}, in, out, err, &link), 1);
    EXPECT_LT(GetTickCount64() - start, 120000u) << "waited out the timeout";
    EXPECT_NE(err.str().find("cannot ask the time service to end: "), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("(5)"), std::string::npos) << err.str();
    EXPECT_TRUE(ServesTheLocalTime(w));
}

// Output that cannot be written, to a pipe whose reader has gone or to a full disk:
// exit status 3 and one message, with or without the service.
TEST_F(ServiceTest, CtlReportsOutputItCannotWrite) {
    const auto closedPipe = [] {
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        CloseHandle(readEnd);
        return writeEnd;
    };
    const auto fullDisk = [] {
        return CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    };
    const std::pair<const char*, std::function<HANDLE()>> sinks[] = {{"a closed pipe", closedPipe},
                                                                     {"a full disk", fullDisk}};
    TServiceProcess service("/C /I");
    ASSERT_NE(service.WaitForWindow(), nullptr);
    for (const char* command : {"time", "status", "decode 0", "encode 2060-01-01", "--version"}) {
        for (const auto& [sink, open] : sinks) {
            const HANDLE output = open();
            ASSERT_NE(output, INVALID_HANDLE_VALUE) << sink;
            const TCtlRun run = RunClient("timeprovctl.exe", command, output);
            CloseHandle(output);
            EXPECT_EQ(run.status, 3) << command << " to " << sink;
            EXPECT_EQ(run.err.rfind("timeprovctl: cannot write output: ", 0), 0u)
                << command << " to " << sink << ": " << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
                << command << " to " << sink << ": " << run.err;
        }
    }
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
