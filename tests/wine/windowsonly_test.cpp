// What only Windows shows: Wine has no UIPI (every process there is elevated), calls
// whatever procedure a timer message names, and answers WTSQueryUserToken for every
// session. Each test skips itself under Wine and says so; the Windows runner's
// workflow (.github/workflows/windows.yml) runs them.
#include "platform/handle.h"
#include "service_process.h"
#include "timeprovctl/commands.h"

#include <sddl.h>
#include <wtsapi32.h>

using namespace wine_test;

namespace {

// This process's token at low integrity: the same user, whom UIPI holds below the
// service's medium level.
HANDLE LowIntegrityToken() {
    HANDLE own = nullptr;
    if (!OpenProcessToken(
            GetCurrentProcess(),
            TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT | TOKEN_ASSIGN_PRIMARY, &own))
        return nullptr;
    const platform::THandle owned(own);
    HANDLE low = nullptr;
    if (!DuplicateTokenEx(own, 0, nullptr, SecurityImpersonation, TokenPrimary, &low))
        return nullptr;
    PSID sid = nullptr;
    if (!ConvertStringSidToSidA("S-1-16-4096", &sid)) { // the low mandatory level
        CloseHandle(low);
        return nullptr;
    }
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = sid;
    const BOOL set = SetTokenInformation(low, TokenIntegrityLevel, &label,
                                         static_cast<DWORD>(sizeof label) + GetLengthSid(sid));
    LocalFree(sid);
    if (!set) {
        CloseHandle(low);
        return nullptr;
    }
    return low;
}

// A program beside the test run at low integrity: its exit code, or -1 when it could
// not start or did not end in time.
long RunAtLowIntegrity(const std::string& program, const std::string& arguments) {
    const platform::THandle token(LowIntegrityToken());
    if (!token.Get()) return -1;
    std::string commandLine = Quoted(ProgramFolder() + "\\" + program) + " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessAsUserA(token.Get(), nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                              CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started))
        return -1;
    const platform::THandle process(started.hProcess), thread(started.hThread);
    if (WaitForSingleObject(process.Get(), Patience) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    return static_cast<long>(code);
}

bool timerProcedureCalled = false;

VOID CALLBACK NoTimersProcedure(HWND, UINT, UINT_PTR, DWORD) {
    timerProcedureCalled = true;
}

} // namespace

// UIPI: a program of the same user at low integrity finds the service's window but
// cannot reach it. timeprovctl there is told so, its close does not arrive, and the
// service serves on.
TEST_F(RunningService, ALowIntegrityClientCannotReachTheService) {
    if (UnderWine()) GTEST_SKIP() << WindowsOnly("Wine has no UIPI; every process is elevated");
    EXPECT_EQ(RunAtLowIntegrity("timeprovctl.exe", "time"), ctl::AccessDenied);
    EXPECT_NE(RunAtLowIntegrity("timeprovctl.exe", "stop"), ctl::Success);
    EXPECT_TRUE(Serving());
    EXPECT_TRUE(ServesTheLocalTime(FWindow));
}

// Windows calls a timer message's procedure only for a timer set with it: a WM_TIMER
// posted with an address is dispatched without the call. (Wine calls it: the service's
// loop dispatches no timer message that names a procedure, hostile_test.cpp.)
TEST(OnWindows, APostedTimerMessageCallsNoProcedure) {
    if (UnderWine()) GTEST_SKIP() << WindowsOnly("Wine calls the procedure a timer message names");
    const HWND window = CreateWindowExA(0, "STATIC", "timer", WS_POPUP, 0, 0, 10, 10, nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageA(window, WM_TIMER, 1, reinterpret_cast<LPARAM>(&NoTimersProcedure)));
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_FALSE(timerProcedureCalled);
    DestroyWindow(window);
}

// A session has a user token only while someone is signed in there: session 0, the
// services', answers ERROR_NO_TOKEN, which the installer's actions take for "nobody
// signed in", and a session number none has answers no token either. Only the system
// account may ask: the workflow runs this test as SYSTEM too.
TEST(OnWindows, OnlyASignedInSessionHasAUserToken) {
    if (UnderWine())
        GTEST_SKIP() << WindowsOnly("Wine's WTSQueryUserToken answers every session number");
    HANDLE token = nullptr;
    if (!WTSQueryUserToken(0, &token) && GetLastError() == ERROR_PRIVILEGE_NOT_HELD)
        GTEST_SKIP() << "only the system account may ask (SeTcbPrivilege)";
    const DWORD services = token ? ERROR_SUCCESS : GetLastError();
    if (token) CloseHandle(token);
    EXPECT_EQ(services, static_cast<DWORD>(ERROR_NO_TOKEN)) << "session 0";
    token = nullptr;
    EXPECT_FALSE(WTSQueryUserToken(0xFFFF, &token)) << "a session none has";
    if (token) CloseHandle(token);
}
