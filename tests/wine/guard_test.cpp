#include "platform/handle.h"
#include "service/program/startup.h"
#include "service_process.h"
#include "timeprovctl/commands.h"

#include <msi.h>

#include <thread>

using namespace wine_test;

namespace {

constexpr const char* MutexName = protocol::MutexName;

// Runs a second copy to its end while watching that no other service window appears.
long RunSecondCopy(const std::string& arguments, HWND first) {
    TServiceProcess second(arguments);
    while (second.Running()) {
        for (HWND w : ServiceWindows())
            EXPECT_EQ(w, first) << "a second window, " << arguments;
        Sleep(1);
    }
    return second.WaitForExit();
}

} // namespace

TEST_F(ServiceTest, SecondCopyEndsAtOnceAndLeavesTheFirstServing) {
    TServiceProcess first("/C /I");
    const HWND window = first.WaitForWindow();
    ASSERT_NE(window, nullptr);
    for (const char* arguments : {"/C /I", "", "other arguments", "/c/i /C /I"}) {
        EXPECT_EQ(RunSecondCopy(arguments, window), 0) << arguments;
        EXPECT_TRUE(ServesTheLocalTime(window)) << arguments;
    }
    EXPECT_TRUE(first.Running());
}

TEST_F(ServiceTest, NewStartRunsAfterTheFirstCopyEnded) {
    {
        TServiceProcess first("/C /I");
        const HWND window = first.WaitForWindow();
        ASSERT_NE(window, nullptr);
        Request(window, protocol::TS_CLOSE);
        ASSERT_EQ(first.WaitForExit(), 0);
    }
    TServiceProcess next("/C /I");
    EXPECT_NE(next.WaitForWindow(), nullptr);
    EXPECT_TRUE(next.Running());
}

TEST_F(ServiceTest, NewStartRunsAfterTheFirstCopyWasKilled) {
    {
        TServiceProcess first("/C /I");
        ASSERT_NE(first.WaitForWindow(), nullptr);
        first.Kill();
    }
    TServiceProcess next("/C /I");
    EXPECT_NE(next.WaitForWindow(), nullptr);
    EXPECT_TRUE(next.Running());
}

// A copy killed while another program holds the guard's name open leaves the mutex
// abandoned, not gone: the next start takes it over and serves, with nothing in
// between that would look for a window first.
TEST_F(ServiceTest, NewStartTakesOverAGuardAbandonedByAKilledCopy) {
    HANDLE heldOpen = nullptr;
    {
        TServiceProcess first("/C /I");
        ASSERT_NE(first.WaitForWindow(), nullptr);
        heldOpen = OpenMutexA(SYNCHRONIZE, FALSE, MutexName);
        ASSERT_NE(heldOpen, nullptr);
        first.Kill();
    }
    TServiceProcess next("/C /I");
    EXPECT_NE(next.WaitForWindow(), nullptr);
    EXPECT_TRUE(next.Running());
    CloseHandle(heldOpen);
}

// A copy without both switches holds the guard until it has closed. It is frozen
// while it holds it, so a start with both switches finds it taken.
TEST_F(ServiceTest, ClosingCopyHoldsTheGuard) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        TServiceProcess closing("");
        HANDLE seen = nullptr;
        while (!seen && closing.Running())
            seen = OpenMutexA(SYNCHRONIZE, FALSE, MutexName);
        if (!seen) continue; // it ended before we looked: try again
        SuspendThread(closing.Info().hThread);
        CloseHandle(seen); // from here on only the frozen copy keeps the mutex
        if (!closing.Running()) continue;

        EXPECT_EQ(RunSecondCopy("/C /I", closing.WindowOfThisProcess()), 0);
        ResumeThread(closing.Info().hThread);
        EXPECT_EQ(closing.WaitForExit(), 0);
        EXPECT_EQ(FindService(), nullptr);
        return;
    }
    FAIL() << "never saw the closing copy hold the guard";
}

// The guard is held for as long as a window of the ending copy can be found: a copy
// started meanwhile ends as a second copy, never runs beside a window that no longer
// answers. Watched from the close to the process's end, as a start would see it.
TEST_F(ServiceTest, GuardOutlivesTheWindowsAtAStop) {
    for (int round = 0; round < 10; ++round) {
        TServiceProcess ending("/C /I");
        const HWND window = ending.WaitForWindow();
        ASSERT_NE(window, nullptr);
        PostMessageA(window, WM_CLOSE, 0, 0);
        int gaps = 0;
        while (ending.Running()) {
            HANDLE probe = CreateMutexA(nullptr, FALSE, MutexName);
            const bool free = GetLastError() != ERROR_ALREADY_EXISTS;
            if (probe) CloseHandle(probe);
            // Windows do not come back: one found now was there when the guard was free.
            if (free && ending.WindowOfThisProcess()) ++gaps;
        }
        EXPECT_EQ(gaps, 0) << "round " << round;
        EXPECT_EQ(ending.WaitForExit(), 0);
    }
}

// A copy that the shell was asked to start hands over only once the new copy's
// window is there: with none it gives up and serves itself; once one has come, it
// hands over.
TEST_F(ServiceTest, TheShellStartWaitsForTheNewCopysWindow) {
    service::TDesktopShellStart shell;
    EXPECT_FALSE(shell.NewCopyServes()) << "handed over to a copy that never came";
    TServiceProcess copy("/C /I"); // still starting: the wait sees its window come
    EXPECT_TRUE(shell.NewCopyServes());
}

#ifdef TP_INSTALLER_ACTIONS
namespace {

// The installer's stop, as Windows Installer calls it from the package's DLL: 0 to go
// on, ERROR_INSTALL_FAILURE to fail (and roll back) the operation.
UINT InstallersStop() {
    const HMODULE actions = LoadLibraryA((ProgramFolder() + "\\timeprovmsi.dll").c_str());
    if (!actions) return ERROR_MOD_NOT_FOUND;
    using TAction = UINT(__stdcall*)(MSIHANDLE);
    const auto stop = reinterpret_cast<TAction>(
        reinterpret_cast<void (*)()>(GetProcAddress(actions, "StopService")));
    const UINT result = stop ? stop(0) : ERROR_PROC_NOT_FOUND;
    FreeLibrary(actions);
    return result;
}

} // namespace

// The installer's stop ends a running copy and lets the operation go on, as it does
// when none runs; a copy it cannot end (one that holds the guard without a window
// to ask) fails the operation and still runs.
TEST_F(ServiceTest, TheInstallersStopFailsTheOperationOnACopyItCannotEnd) {
    EXPECT_EQ(InstallersStop(), static_cast<UINT>(ERROR_SUCCESS)) << "none running";
    {
        TServiceProcess service("/C /I");
        ASSERT_NE(service.WaitForWindow(), nullptr);
        EXPECT_EQ(InstallersStop(), static_cast<UINT>(ERROR_SUCCESS));
        EXPECT_EQ(service.WaitForExit(0), 0) << "still running";
    }
    const platform::THandle held(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const platform::THandle release(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::thread copy([&] {
        const platform::THandle guard(CreateMutexA(nullptr, TRUE, protocol::MutexName));
        SetEvent(held.Get());
        WaitForSingleObject(release.Get(), Patience);
    });
    ASSERT_EQ(WaitForSingleObject(held.Get(), Patience), WAIT_OBJECT_0);
    EXPECT_EQ(InstallersStop(), static_cast<UINT>(ERROR_INSTALL_FAILURE));
    SetEvent(release.Get());
    copy.join();
}
#endif

namespace {

// The guard's name held by an object this program may not open: a mutex with an
// empty DACL, as a copy of another integrity level or account holds it.
class TForeignGuard {
  public:
    TForeignGuard() {
        InitializeSecurityDescriptor(&FDescriptor, SECURITY_DESCRIPTOR_REVISION);
        InitializeAcl(&FEmpty, sizeof FEmpty, ACL_REVISION);
        SetSecurityDescriptorDacl(&FDescriptor, TRUE, &FEmpty, FALSE);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &FDescriptor, FALSE};
        FHandle = CreateMutexA(&attributes, TRUE, protocol::MutexName);
    }
    ~TForeignGuard() {
        if (FHandle) CloseHandle(FHandle);
    }
    HANDLE Handle() const { return FHandle; }

  private:
    SECURITY_DESCRIPTOR FDescriptor{};
    ACL FEmpty{};
    HANDLE FHandle = nullptr;
};

} // namespace

// A copy that may not open the guard ends as a second copy; the tools report a copy
// that holds the guard with no window as what it is, never as "not running".
TEST_F(ServiceTest, AGuardThisCopyMayNotOpenMeansAnotherCopy) {
    const TForeignGuard guard;
    ASSERT_NE(guard.Handle(), nullptr);

    TServiceProcess second("/C /I");
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_EQ(FindService(), nullptr);

    const TCtlRun status = RunClient("timeprovctl.exe", "status");
    EXPECT_EQ(status.status, ctl::NoWindow);
    EXPECT_EQ(status.out, "running without a window\n");
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop --if-running").status, ctl::NoWindow);
    EXPECT_EQ(RunClient("timeprovctl.exe", "time").status, ctl::NoWindow);
}

namespace {

// A second start ends at once and leaves the one service window serving.
::testing::AssertionResult ASecondStartEndsBeside(HWND window) {
    TServiceProcess second("/C /I");
    if (const long code = second.WaitForExit(); code != 0)
        return ::testing::AssertionFailure() << "the second start ended with " << code;
    if (ServiceWindows() != std::vector<HWND>{window})
        return ::testing::AssertionFailure() << "another service window";
    return ServesTheLocalTime(window);
}

// Whether a copy holds the guard: it exists, and this program cannot take it.
::testing::AssertionResult GuardHeld() {
    const platform::THandle guard(
        OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, protocol::MutexName));
    if (!guard.Get()) return ::testing::AssertionFailure() << "no guard";
    const DWORD waited = WaitForSingleObject(guard.Get(), 0);
    if (waited == WAIT_TIMEOUT) return ::testing::AssertionSuccess();
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(guard.Get());
    return ::testing::AssertionFailure() << "the guard is held by nobody";
}

} // namespace

// A handle merely left open on the guard (a script that looks whether a copy runs) is
// no copy: the tools say nothing runs, and the next start serves.
TEST_F(ServiceTest, AGuardMerelyOpenIsNoCopy) {
    TServiceProcess first("/C /I");
    ASSERT_NE(first.WaitForWindow(), nullptr);
    const platform::THandle looker(OpenMutexA(SYNCHRONIZE, FALSE, protocol::MutexName));
    ASSERT_NE(looker.Get(), nullptr);
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success);
    EXPECT_EQ(first.WaitForExit(), 0);

    const TCtlRun status = RunClient("timeprovctl.exe", "status");
    EXPECT_EQ(status.status, ctl::NotRunning);
    EXPECT_EQ(status.out, "not running\n");
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop --if-running").status, ctl::Success);

    TServiceProcess next("/C /I");
    const HWND window = next.WaitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ASecondStartEndsBeside(window));
}

// A copy that started while another kind of object held the guard's name takes the
// guard once the name is free: at its next request, or, where a start comes first,
// that start finds it answering and ends. Never two copies.
TEST_F(ServiceTest, ACopyStartedDuringASquatTakesTheGuardAfterIt) {
    for (const bool requestFirst : {true, false}) {
        SCOPED_TRACE(requestFirst ? "a request first" : "a start first");
        HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, protocol::MutexName);
        ASSERT_NE(squatter, nullptr);
        TServiceProcess first("/C /I");
        const HWND window = first.WaitForWindow();
        CloseHandle(squatter);
        ASSERT_NE(window, nullptr);
        if (requestFirst) {
            EXPECT_TRUE(ServesTheLocalTime(window));
            EXPECT_TRUE(GuardHeld());
        }
        EXPECT_TRUE(ASecondStartEndsBeside(window));
        EXPECT_TRUE(GuardHeld());
    }
}

// The sequence that once left two copies serving: a copy started while another kind
// of object held the guard's name serves without it; the name is let go; a window of
// the service's class and caption that never answers is put in front of it. A start
// asks every such window, hears the copy behind the hung one, and ends. A start that
// did not hear it (its thread held) takes the guard and serves, and the copy that
// served without the guard ends at its next request. Never two copies.
TEST_F(ServiceTest, ACopyWithoutTheGuardIsHeardBehindAHungWindow) {
    HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, protocol::MutexName);
    ASSERT_NE(squatter, nullptr);
    TServiceProcess first("/C /I");
    const HWND window = first.WaitForWindow();
    CloseHandle(squatter);
    ASSERT_NE(window, nullptr);
    const THungWindow hung;
    ASSERT_EQ(FindService(), hung.Handle()) << "the hung window is not in front";
    {
        TServiceProcess second("/C /I");
        EXPECT_EQ(second.WaitForExit(), 0) << "a start served beside the copy";
    }
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(GuardHeld());
    EXPECT_TRUE(ServesTheLocalTime(window));
    EXPECT_TRUE(ServesTheLocalTime(window));
}

// The same, the first copy's thread held while the next start asks: that start takes
// the guard, and the first copy, without the guard, ends at its next request once it
// finds the guard held.
TEST_F(ServiceTest, ACopyWithoutTheGuardEndsOnceAnotherHoldsIt) {
    HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, protocol::MutexName);
    ASSERT_NE(squatter, nullptr);
    TServiceProcess first("/C /I");
    const HWND window = first.WaitForWindow();
    CloseHandle(squatter);
    ASSERT_NE(window, nullptr);
    const platform::THandle thread(
        OpenThread(THREAD_SUSPEND_RESUME, FALSE, first.Info().dwThreadId));
    ASSERT_NE(SuspendThread(thread.Get()), static_cast<DWORD>(-1));
    TServiceProcess second("/C /I");
    const HWND secondWindow = second.WaitForWindow();
    ResumeThread(thread.Get());
    ASSERT_NE(secondWindow, nullptr) << "the second start did not serve";
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_TIMESERVICE, 0, 0, SMTO_NORMAL, Patience, &ignored);
    EXPECT_EQ(first.WaitForExit(), 0) << "two copies serve";
    EXPECT_TRUE(GuardHeld());
    EXPECT_TRUE(ServesTheLocalTime(secondWindow));
}

// The guard's name taken by an object of another kind: the window decides, so that
// one copy serves and a second one ends, also while the first is too busy to answer.
TEST_F(ServiceTest, AGuardNameTakenByAnotherKindOfObject) {
    const platform::THandle squatter(CreateEventA(nullptr, TRUE, FALSE, protocol::MutexName));
    ASSERT_NE(squatter.Get(), nullptr);
    {
        TServiceProcess first("/C /I");
        const HWND window = first.WaitForWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(ASecondStartEndsBeside(window));
    }
    const THungWindow busy;
    TServiceProcess second("/C /I");
    EXPECT_EQ(second.WaitForExit(), 0) << "a start served beside a busy copy";
    EXPECT_EQ(ServiceWindows().size(), 1u);
}
