// Starting the real service as a client program would, and talking to it only
// through Win32 (service_process.cpp).
#pragma once

#include "platform/handle.h"
#include "protocol/protocol.h"
#include "tests/common/chrono_oracle.h"
#include "tests/common/program_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wine_test {

inline constexpr UINT WM_TIMESERVICE = protocol::WM_TIMESERVICE;
inline constexpr const char* ClassName = protocol::ServiceClassName;
inline constexpr const char* Caption = protocol::ServiceCaption;
inline constexpr DWORD Patience = 15000; // ms; far beyond anything that works

using test_support::ProgramFolder;

// A path in double quotes, for a command line.
std::string Quoted(const std::string& path);

HWND FindService();

// Whether this runs under Wine (its ntdll names its version). A test of what only
// Wine does (a stub, a setting of Wine's) skips itself elsewhere, and one of what only
// Windows does skips itself under Wine, each saying so: GTEST_SKIP() << WineOnly(why).
bool UnderWine();
std::string WineOnly(const std::string& why);
std::string WindowsOnly(const std::string& why);

BOOL CALLBACK CollectServiceWindow(HWND hwnd, LPARAM list);

// Every top-level window of the service's class, of whichever process.
std::vector<HWND> ServiceWindows();

// The local time read by the test itself, as seconds from 2060-01-01 00:00:00 by
// the standard library's calendar.
int64_t LocalSecondsNow();

int64_t UtcSecondsNow();

LRESULT Request(HWND service, WPARAM code, LPARAM lParam = 0);

int32_t AskTime(HWND service);

// The service's time reply lies between the test's own readings of the local time.
::testing::AssertionResult ServesTheLocalTime(HWND service);

struct TCtlRun {
    long status;
    std::string out;
    std::string err;
};

std::string WithoutCarriageReturns(const std::string& text);

std::string ReadAll(HANDLE readEnd);

// Clicks a button of another program as the mouse does: the service refuses another
// program's BM_CLICK.
void PressButton(HWND button);

// Starts a process through `start` (a call of CreateProcess). Wine now and then loses a
// new process before any of its code has run, and the start fails with
// ERROR_INTERNAL_ERROR (seen once in about a thousand starts, on a busy machine); such
// a start is tried again, and said on standard error. Any other failure is returned.
BOOL StartedDespiteWine(const std::function<BOOL()>& start);

// Runs a command line as a separate process and collects its standard output and
// error, each unless it goes to the handle given. Its standard input is the handle
// given, or none.
// The command line is UTF-8.
TCtlRun RunCommandLine(const std::string& commandLine, HANDLE output = nullptr,
                       HANDLE input = nullptr, HANDLE error = nullptr);

// The same for a program beside the test.
TCtlRun RunClient(const std::string& program, const std::string& arguments, HANDLE output = nullptr,
                  HANDLE input = nullptr, HANDLE error = nullptr);

// A window whose thread never handles messages, for as long as it lives: by default
// one of the service's class and caption. beforeHanging runs on that thread with the
// new window, before it stops handling messages.
class THungWindow {
  public:
    explicit THungWindow(const char* className = ClassName, const char* caption = Caption,
                         DWORD style = WS_POPUP, std::function<void(HWND)> beforeHanging = nullptr);
    THungWindow(const THungWindow&) = delete;
    THungWindow& operator=(const THungWindow&) = delete;
    ~THungWindow();

    HWND Handle() const { return FWindow; }

  private:
    void Hang(const char* className, const char* caption, DWORD style,
              const std::function<void(HWND)>& beforeHanging);

    HANDLE FRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE FReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND FWindow = nullptr;
    std::thread FThread;
};

// Polls until the condition holds: the service puts its windows back from its own
// loop, a moment after the change. Meanwhile this thread handles its messages, as a
// program with windows does: a window of this thread may be the service form's parent.
template <class C>
inline bool WaitUntil(C condition, DWORD timeoutMs = 3000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    return true;
}

// Starts a call that may never return (a send that the service holds) on a thread of
// the system's own, which owns the call; the handle is signalled once it has returned
// and the thread has ended. Not a detached std::thread: under Wine on a busy machine,
// one started while another detached thread is ending now and then ends without ever
// running its call (MinGW's threads library), which looks like a held service.
platform::THandle CallOnItsOwnThread(std::function<void()> call);

// Runs a call that the service's thread carries out (a change to one of its windows)
// on a thread of its own, and waits for it: a service held there would hold the test.
template <class F>
bool DoneBy(F call) {
    const platform::THandle thread = CallOnItsOwnThread(call);
    if (!thread) {
        ADD_FAILURE() << "no thread for the call: error " << GetLastError();
        return false;
    }
    return WaitUntil([&] { return WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0; },
                     Patience);
}

class TServiceProcess;

// Clicks into the form's first edit (the first in tab order), as a user would, and
// waits until the service's thread has the focus there.
bool FocusEdit1(const TServiceProcess& process, HWND form);

// Whether the service's loop comes round, after whatever was posted to it before:
// only the loop puts back a form that another program moved without asking.
::testing::AssertionResult LoopComesRound(HWND form);

// How a copy of the service is started, beyond its arguments.
struct TStartOptions {
    std::string Program = "timeprov.exe"; // beside the test program
    // Extra environment variables, "NAME=value".
    std::vector<std::string> Environment;
    // Started under this test as its debugger, which sees every fault, also those
    // that the system swallows around a window procedure.
    bool WatchFaults = false;
};

// The environment of this process with some variables added or replaced, as a
// block for CreateProcess.
std::string EnvironmentWith(const std::vector<std::string>& extra);

// One started copy of the service; ended (and waited for) when it goes.
class TServiceProcess {
  public:
    explicit TServiceProcess(const std::string& arguments, const TStartOptions& options = {});
    TServiceProcess(const TServiceProcess&) = delete;
    TServiceProcess& operator=(const TServiceProcess&) = delete;
    ~TServiceProcess();

    // Faults (exceptions of error severity other than C++ exceptions) the process met,
    // when started with WatchFaults.
    std::vector<DWORD> Faults() const;

    const PROCESS_INFORMATION& Info() const { return FInfo; }

    // The service window of this process, once it has been shown: from then on it
    // is placed and its message loop runs.
    HWND WaitForWindow(DWORD timeoutMs = Patience) const;

    HWND WindowOfThisProcess() const;

    bool Running() const { return WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT; }

    // The exit code, or -1 when the process is still running after the timeout.
    long WaitForExit(DWORD timeoutMs = Patience) const;

    void Kill() const;

  private:
    bool Create(DWORD flags);

    void DebugUntilExit();

    std::string FCommandLine;
    std::string FEnvironment;
    PROCESS_INFORMATION FInfo{};
    bool FStarted = false;
    std::thread FDebugger;
    mutable std::mutex FFaultsMutex;
    std::vector<DWORD> FFaults;
};

// Every test starts with no service running, whatever an earlier one left.
class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override;
};

// A service started with both switches, serving.
class RunningService : public ServiceTest {
  protected:
    void SetUp() override;
    bool Serving() const { return IsWindow(FWindow) && FProcess->Running(); }
    std::unique_ptr<TServiceProcess> FProcess;
    HWND FWindow = nullptr;
};

} // namespace wine_test
