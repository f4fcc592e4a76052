#include "platform/handle.h"
#include "service/program/startup.h"
#include "service_process.h"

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
