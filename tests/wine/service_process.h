// Starting the real service as a client program would, and talking to it only
// through Win32.
#pragma once

#include "protocol/protocol.h"
#include "tests/common/chrono_oracle.h"
#include "tests/common/program_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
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
inline std::string Quoted(const std::string& path) {
    std::string quoted(1, '"');
    quoted += path;
    quoted += '"';
    return quoted;
}

inline HWND FindService() {
    return FindWindowA(ClassName, Caption);
}

inline BOOL CALLBACK CollectServiceWindow(HWND hwnd, LPARAM list) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (std::string(name) == ClassName) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

// Every top-level window of the service's class, of whichever process.
inline std::vector<HWND> ServiceWindows() {
    std::vector<HWND> found;
    EnumWindows(&CollectServiceWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The local time read by the test itself, as seconds from 2060-01-01 00:00:00 by
// the standard library's calendar.
inline int64_t LocalSecondsNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return oracle::Encode({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond});
}

inline int64_t UtcSecondsNow() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    return oracle::Encode({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond});
}

inline LRESULT Request(HWND service, WPARAM code, LPARAM lParam = 0) {
    DWORD_PTR result = 0xDEADBEEF;
    const LRESULT ok =
        SendMessageTimeoutA(service, WM_TIMESERVICE, code, lParam, SMTO_NORMAL, Patience, &result);
    EXPECT_NE(ok, 0) << "request " << code << " got no answer";
    return static_cast<LRESULT>(result);
}

inline int32_t AskTime(HWND service) {
    return static_cast<int32_t>(Request(service, protocol::TS_GETTIME));
}

// The service's time reply lies between the test's own readings of the local time.
inline ::testing::AssertionResult ServesTheLocalTime(HWND service) {
    const int64_t before = LocalSecondsNow();
    const int32_t reply = AskTime(service);
    const int64_t after = LocalSecondsNow();
    if (before <= reply && reply <= after) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "reply " << reply << " outside [" << before << ", " << after << "]";
}

struct TCtlRun {
    long status;
    std::string out;
    std::string err; // collected only when standard output goes elsewhere
};

inline std::string WithoutCarriageReturns(const std::string& text) {
    std::string plain;
    for (char c : text)
        if (c != '\r') plain += c;
    return plain;
}

inline std::string ReadAll(HANDLE readEnd) {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
        text.append(buffer, n);
    CloseHandle(readEnd);
    return WithoutCarriageReturns(text);
}

// Runs a command line as a separate process. Its standard output is collected, or
// goes to the handle given, and then its standard error is collected instead. Its
// standard input is the handle given, or none.
inline TCtlRun RunCommandLine(std::string commandLine, HANDLE output = nullptr,
                              HANDLE input = nullptr) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    if (output) SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    if (input) SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = output ? output : writeEnd;
    si.hStdError = output ? writeEnd : GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = input;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    CloseHandle(writeEnd);
    EXPECT_TRUE(started) << commandLine;
    const std::string collected = ReadAll(readEnd);
    DWORD code = 255;
    if (started) {
        WaitForSingleObject(pi.hProcess, Patience);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (output) return {static_cast<long>(code), "", collected};
    return {static_cast<long>(code), collected, ""};
}

// The same for a program beside the test.
inline TCtlRun RunClient(const std::string& program, const std::string& arguments,
                         HANDLE output = nullptr, HANDLE input = nullptr) {
    return RunCommandLine(Quoted(ProgramFolder() + program) + " " + arguments, output, input);
}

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
inline std::string EnvironmentWith(const std::vector<std::string>& extra) {
    std::string block;
    char* strings = GetEnvironmentStringsA();
    for (const char* p = strings; *p; p += std::strlen(p) + 1) {
        const std::string entry = p;
        const std::string name = entry.substr(0, entry.find('=', 1) + 1);
        bool replaced = false;
        for (const std::string& e : extra)
            replaced = replaced || _strnicmp(e.c_str(), name.c_str(), name.size()) == 0;
        if (!replaced) block.append(entry).push_back('\0');
    }
    FreeEnvironmentStringsA(strings);
    for (const std::string& e : extra)
        block.append(e).push_back('\0');
    block.push_back('\0');
    return block;
}

// One started copy of the service; ended (and waited for) when it goes.
class TServiceProcess {
  public:
    explicit TServiceProcess(const std::string& arguments, const TStartOptions& options = {}) {
        FCommandLine = Quoted(ProgramFolder() + options.Program);
        if (!arguments.empty()) {
            FCommandLine += ' ';
            FCommandLine += arguments;
        }
        if (!options.Environment.empty()) FEnvironment = EnvironmentWith(options.Environment);
        if (options.WatchFaults) {
            // A debuggee's events go to the thread that started it.
            HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            FDebugger = std::thread([this, started] {
                FStarted = Create(DEBUG_ONLY_THIS_PROCESS);
                SetEvent(started);
                if (FStarted) DebugUntilExit();
            });
            WaitForSingleObject(started, INFINITE);
            CloseHandle(started);
        } else {
            FStarted = Create(0);
        }
        EXPECT_TRUE(FStarted) << "could not start " << FCommandLine;
    }
    TServiceProcess(const TServiceProcess&) = delete;
    TServiceProcess& operator=(const TServiceProcess&) = delete;
    ~TServiceProcess() {
        if (!FStarted) return;
        if (WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT) {
            if (HWND w = WindowOfThisProcess()) PostMessageA(w, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(FInfo.hProcess, Patience) == WAIT_TIMEOUT)
                TerminateProcess(FInfo.hProcess, 1);
            WaitForSingleObject(FInfo.hProcess, Patience);
        }
        if (FDebugger.joinable()) FDebugger.join();
        CloseHandle(FInfo.hThread);
        CloseHandle(FInfo.hProcess);
    }

    // Faults (exceptions of error severity other than C++ exceptions) the process met,
    // when started with WatchFaults.
    std::vector<DWORD> Faults() const {
        std::lock_guard<std::mutex> lock(FFaultsMutex);
        return FFaults;
    }

    const PROCESS_INFORMATION& Info() const { return FInfo; }

    // The service window of this process, once it has been shown: from then on it
    // is placed and its message loop runs.
    HWND WaitForWindow(DWORD timeoutMs = Patience) const {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        do {
            if (HWND w = WindowOfThisProcess(); w && IsWindowVisible(w)) return w;
            if (!Running()) return nullptr;
            Sleep(5);
        } while (GetTickCount64() < end);
        return nullptr;
    }

    HWND WindowOfThisProcess() const {
        for (HWND w : ServiceWindows()) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == FInfo.dwProcessId) return w;
        }
        return nullptr;
    }

    bool Running() const { return WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT; }

    // The exit code, or -1 when the process is still running after the timeout.
    long WaitForExit(DWORD timeoutMs = Patience) const {
        if (WaitForSingleObject(FInfo.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(FInfo.hProcess, &code);
        return static_cast<long>(code);
    }

    void Kill() const {
        TerminateProcess(FInfo.hProcess, 9);
        WaitForSingleObject(FInfo.hProcess, Patience);
    }

  private:
    bool Create(DWORD flags) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        return CreateProcessA(nullptr, FCommandLine.data(), nullptr, nullptr, FALSE, flags,
                              FEnvironment.empty() ? nullptr : FEnvironment.data(), nullptr, &si,
                              &FInfo) != 0;
    }

    void DebugUntilExit() {
        constexpr DWORD CppException = 0x20474343;
        for (;;) {
            DEBUG_EVENT event{};
            if (!WaitForDebugEvent(&event, INFINITE)) return;
            DWORD status = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case EXCEPTION_DEBUG_EVENT: {
                const DWORD code = event.u.Exception.ExceptionRecord.ExceptionCode;
                if (code == EXCEPTION_BREAKPOINT) break; // the loader's, at start
                status = DBG_EXCEPTION_NOT_HANDLED;      // the process's own handlers decide
                if (code >= 0xC0000000 && code != CppException) {
                    std::lock_guard<std::mutex> lock(FFaultsMutex);
                    FFaults.push_back(code);
                }
                break;
            }
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
                break;
            default: break;
            }
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
            if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) return;
        }
    }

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
    void SetUp() override {
        for (int i = 0; i < 100 && FindService(); ++i) {
            PostMessageA(FindService(), WM_CLOSE, 0, 0);
            Sleep(50);
        }
        ASSERT_EQ(FindService(), nullptr) << "a service from elsewhere is running";
    }
};

// A service started with both switches, serving.
class RunningService : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        FProcess = std::make_unique<TServiceProcess>("/C /I");
        FWindow = FProcess->WaitForWindow();
        ASSERT_NE(FWindow, nullptr);
    }
    bool Serving() const { return IsWindow(FWindow) && FProcess->Running(); }
    std::unique_ptr<TServiceProcess> FProcess;
    HWND FWindow = nullptr;
};

} // namespace wine_test
