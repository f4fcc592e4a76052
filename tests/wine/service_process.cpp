/*
 * Starts the service and other programs as child processes and drives them from outside through
 * window messages, pipes and exit codes. A TServiceProcess builds its command line and
 * environment, starts the process through StartedDespiteWine and is then matched to its window by
 * process id; with WatchFaults, one extra thread both starts the process and handles its debug
 * events. RunCommandLine shares that start but collects output through pipes, which end once the
 * child's side is closed. Time requests carry a timeout, and LoopComesRound moves the form on a
 * separate thread, so a stuck service shows up as a test failure.
 */
#include "service_process.h"

#include <cstdio>
#include <cstring>

namespace wine_test {

std::string Quoted(const std::string& path) {
    std::string quoted(1, '"');
    quoted += path;
    quoted += '"';
    return quoted;
}

HWND FindService() {
    return FindWindowA(ClassName, Caption);
}

bool UnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

std::string WineOnly(const std::string& why) {
    return "only under Wine: " + why;
}

std::string WindowsOnly(const std::string& why) {
    return "only on Windows, not under Wine: " + why;
}

// The list parameter carries the address of the caller's vector. Only the class is compared, not
// the caption, and returning TRUE keeps the enumeration going after a match.
BOOL CALLBACK CollectServiceWindow(HWND hwnd, LPARAM list) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (std::string(name) == ClassName) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

// EnumWindows returns only after the last callback, so handing out the address of a local vector
// is sound.
std::vector<HWND> ServiceWindows() {
    std::vector<HWND> found;
    EnumWindows(&CollectServiceWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

int64_t LocalSecondsNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return oracle::Encode({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond});
}

int64_t UtcSecondsNow() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    return oracle::Encode({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond});
}

// A send that fails or times out is recorded as a non-fatal failure, and the function still
// returns what result holds, so the caller carries on.
LRESULT Request(HWND service, WPARAM code, LPARAM lParam) {
    DWORD_PTR result = 0xDEADBEEF;
    const LRESULT ok =
        SendMessageTimeoutA(service, WM_TIMESERVICE, code, lParam, SMTO_NORMAL, Patience, &result);
    EXPECT_NE(ok, 0) << "request " << code << " got no answer";
    return static_cast<LRESULT>(result);
}

int32_t AskTime(HWND service) {
    return static_cast<int32_t>(Request(service, protocol::TS_GETTIME));
}

::testing::AssertionResult ServesTheLocalTime(HWND service) {
    // The reply is bracketed by two readings in whole seconds, both ends included: with before 100
    // and after 101, replies 100 and 101 pass and 99 fails. Reading the clock only once would fail
    // whenever a second turned over during the request.
    const int64_t before = LocalSecondsNow();
    const int32_t reply = AskTime(service);
    const int64_t after = LocalSecondsNow();
    if (before <= reply && reply <= after) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "reply " << reply << " outside [" << before << ", " << after << "]";
}

std::string WithoutCarriageReturns(const std::string& text) {
    std::string plain;
    for (char c : text)
        if (c != '\r') plain += c;
    return plain;
}

// Takes over readEnd and closes it. On a pipe the loop ends when the last write handle is closed,
// so the caller must have closed its own copy of the write end first.
std::string ReadAll(HANDLE readEnd) {
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
        text.append(buffer, n);
    CloseHandle(readEnd);
    return WithoutCarriageReturns(text);
}

// FThread is declared after the events and FWindow, so these exist before the thread uses them.
// The lambda copies the two pointers, not the text: both strings must stay valid while the thread
// uses them, the class name until it is unregistered.
THungWindow::THungWindow(const char* className, const char* caption, DWORD style,
                         std::function<void(HWND)> beforeHanging)
    : FThread([=, this] { Hang(className, caption, style, beforeHanging); }) {
    WaitForSingleObject(FReady, Patience);
}

// The thread waits on FRelease until it is set, so the events may be closed only after the join.
THungWindow::~THungWindow() {
    SetEvent(FRelease);
    FThread.join();
    CloseHandle(FRelease);
    CloseHandle(FReady);
}

void THungWindow::Hang(const char* className, const char* caption, DWORD style,
                       const std::function<void(HWND)>& beforeHanging) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    FWindow = CreateWindowExA(0, className, caption, style, 0, 0, 300, 200, nullptr, nullptr,
                              wc.hInstance, nullptr);
    // Runs before FReady is set, so the constructor normally returns only after beforeHanging has
    // finished.
    if (FWindow && beforeHanging) beforeHanging(FWindow);
    // Set even when no window could be created; the constructor then returns at once and Handle()
    // gives null.
    SetEvent(FReady);
    WaitForSingleObject(FRelease, INFINITE); // no message loop meanwhile
    // A window can be destroyed only by the thread that created it, which is why the cleanup is
    // here and not in the destructor.
    DestroyWindow(FWindow);
    UnregisterClassA(className, wc.hInstance);
}

namespace {

DWORD WINAPI RunOwnedCall(void* parameter) {
    // Takes ownership before the call, so the function object is deleted on this thread once the
    // call returns.
    const std::unique_ptr<std::function<void()>> call(
        static_cast<std::function<void()>*>(parameter));
    (*call)();
    return 0;
}

} // namespace

platform::THandle CallOnItsOwnThread(std::function<void()> call) {
    auto owned = std::make_unique<std::function<void()>>(std::move(call));
    // If no thread starts, owned still deletes the call. If one does, it may already have run and
    // deleted the call before release(), which only forgets the pointer and does not touch the
    // object.
    platform::THandle thread(CreateThread(nullptr, 0, &RunOwnedCall, owned.get(), 0, nullptr));
    if (thread) owned.release(); // the thread's now, for as long as the call takes
    return thread;
}

bool FocusEdit1(const TServiceProcess& process, HWND form) {
    // The first edit in z-order, which is tab order.
    const HWND edit = FindWindowExA(form, nullptr, "Edit", nullptr);
    if (!edit) return false;
    // Posted, not sent, so that a service that handles no messages cannot hold the test here; the
    // loop below then runs out of time instead.
    PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    PostMessageA(edit, WM_LBUTTONUP, 0, 0);
    const ULONGLONG end = GetTickCount64() + Patience;
    while (GetTickCount64() < end) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        // The focus is read from the process's first thread, so the form must belong to that
        // thread.
        if (GetGUIThreadInfo(process.Info().dwThreadId, &info) && info.hwndFocus == edit)
            return true;
        Sleep(5);
    }
    return false;
}

::testing::AssertionResult LoopComesRound(HWND form) {
    RECT made{};
    GetWindowRect(form, &made);
    if (!DoneBy([form] {
            // SWP_NOSENDCHANGING withholds WM_WINDOWPOSCHANGING, so the form cannot refuse or
            // alter the move as it happens. The form must stand elsewhere than at 40, 40
            // beforehand, or there is no change to undo.
            SetWindowPos(form, nullptr, 40, 40, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
        }))
        return ::testing::AssertionFailure() << "held in SetWindowPos";
    if (!WaitUntil([&] {
            RECT now{};
            GetWindowRect(form, &now);
            return EqualRect(&now, &made) != FALSE;
        }))
        return ::testing::AssertionFailure() << "the moved form was not put back";
    return ::testing::AssertionSuccess();
}

void PressButton(HWND button) {
    // Both messages are sent, so the button has handled the click when this returns. The release
    // must fall inside the button to count as a click, hence the same point for both.
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

BOOL StartedDespiteWine(const std::function<BOOL()>& start) {
    // Wine ends the start when the new process has set itself up, before the program's
    // first instruction: a process lost before that, with no status of its own, was
    // lost by Wine, never by the program.
    constexpr int Attempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (start()) return TRUE;
        // Read before anything else can overwrite it, and set again below because the message
        // printed between attempts may change it. Three lost starts print two messages and return
        // FALSE with ERROR_INTERNAL_ERROR.
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == Attempts) {
            SetLastError(error);
            return FALSE;
        }
        std::fprintf(stderr, "(a new process was lost before it ran; starting it again)\n");
    }
}

TCtlRun RunCommandLine(const std::string& commandLine, HANDLE output, HANDLE input, HANDLE error) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    // The handle given to the child, or a pipe of ours whose other end is read.
    const auto pipeUnless = [&](HANDLE given, HANDLE& readEnd, HANDLE& writeEnd) {
        if (given) {
            // The caller's handle stays the caller's: it is made inheritable and is not closed
            // here.
            SetHandleInformation(given, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
            return;
        }
        EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
        // Only the write end is meant for the child; the read end stays private to this process.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    };
    pipeUnless(output, outRead, outWrite);
    pipeUnless(error, errRead, errWrite);
    if (input) SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = output ? output : outWrite;
    si.hStdError = error ? error : errWrite;
    si.hStdInput = input;
    PROCESS_INFORMATION pi{};
    // The command line in UTF-8, handed over in UTF-16 as a shell would: what is not
    // ASCII reaches the program as typed, not through the code page.
    std::wstring wide(commandLine.size() + 1, L'\0');
    // The length -1 includes the terminating null in the count. UTF-8 never needs more UTF-16
    // units than it has bytes, so the buffer suffices: "aé" is 3 bytes, gets 4 units of room and
    // uses 3 with the null.
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
        CP_UTF8, 0, commandLine.c_str(), -1, wide.data(), static_cast<int>(wide.size()))));
    const BOOL started = StartedDespiteWine([&] {
        return CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                              nullptr, nullptr, &si, &pi);
    });
    const DWORD startError = started ? 0 : GetLastError();
    // The child has its own copies by now. While ours stayed open, ReadAll would never see the end
    // of the pipe.
    if (outWrite) CloseHandle(outWrite);
    if (errWrite) CloseHandle(errWrite);
    EXPECT_TRUE(started) << commandLine << ": error " << startError;
    // Both read at once: a program that fills one pipe while the other is read waits.
    std::string err;
    std::thread errors([&] { err = errRead ? ReadAll(errRead) : ""; });
    const std::string out = outRead ? ReadAll(outRead) : "";
    errors.join();
    // Remains the status when the program did not start. One still running after the wait reports
    // 259, STILL_ACTIVE.
    DWORD code = 255;
    if (started) {
        WaitForSingleObject(pi.hProcess, Patience);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return {static_cast<long>(code), out, err};
}

TCtlRun RunClient(const std::string& program, const std::string& arguments, HANDLE output,
                  HANDLE input, HANDLE error) {
    return RunCommandLine(Quoted(ProgramFolder() + program) + " " + arguments, output, input,
                          error);
}

std::string EnvironmentWith(const std::vector<std::string>& extra) {
    std::string block;
    char* strings = GetEnvironmentStringsA();
    // The block is a run of null-terminated strings closed by an empty one, so each step skips the
    // text and its null.
    for (const char* p = strings; *p; p += std::strlen(p) + 1) {
        const std::string entry = p;
        // The name keeps its "=", so "PATH=" does not match "PATHEXT=...". The search starts at
        // index 1 because Windows keeps entries such as "=C:=C:\dir", whose names begin with "=".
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
TServiceProcess::TServiceProcess(const std::string& arguments, const TStartOptions& options) {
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
        // FStarted and FInfo are written on the debugger thread; waiting here makes them ready
        // before the constructor returns.
        WaitForSingleObject(started, INFINITE);
        CloseHandle(started);
    } else {
        FStarted = Create(0);
    }
    EXPECT_TRUE(FStarted) << "could not start " << FCommandLine;
}

TServiceProcess::~TServiceProcess() {
    if (!FStarted) return;
    // Asks the process to close through its window first and terminates it only if it outlasts
    // Patience. It must have ended before the join below, since the debugger thread runs until the
    // exit event.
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

// Returns a copy under the lock, because the debugger thread may still be adding faults.
std::vector<DWORD> TServiceProcess::Faults() const {
    std::lock_guard<std::mutex> lock(FFaultsMutex);
    return FFaults;
}

// Looks at least once, even with a timeout of 0, and gives up early when the process has ended.
HWND TServiceProcess::WaitForWindow(DWORD timeoutMs) const {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    do {
        if (HWND w = WindowOfThisProcess(); w && IsWindowVisible(w)) return w;
        if (!Running()) return nullptr;
        Sleep(5);
    } while (GetTickCount64() < end);
    return nullptr;
}

// Several copies may have windows of the same class, so the process id decides which one is ours.
HWND TServiceProcess::WindowOfThisProcess() const {
    for (HWND w : ServiceWindows()) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == FInfo.dwProcessId) return w;
    }
    return nullptr;
}

// Codes above 0x7FFFFFFF come back negative: 0xC0000005 is returned as -1073741819.
long TServiceProcess::WaitForExit(DWORD timeoutMs) const {
    if (WaitForSingleObject(FInfo.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(FInfo.hProcess, &code);
    return static_cast<long>(code);
}

void TServiceProcess::Kill() const {
    // TerminateProcess only begins the end, hence the wait. A later WaitForExit reports the 9.
    TerminateProcess(FInfo.hProcess, 9);
    WaitForSingleObject(FInfo.hProcess, Patience);
}

bool TServiceProcess::Create(DWORD flags) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    return StartedDespiteWine([&] {
               // CreateProcess gets writable buffers from the members. An empty FEnvironment
               // passes null, and the child then inherits this process's environment.
               return CreateProcessA(nullptr, FCommandLine.data(), nullptr, nullptr, FALSE, flags,
                                     FEnvironment.empty() ? nullptr : FEnvironment.data(), nullptr,
                                     &si, &FInfo);
           }) != 0;
}

void TServiceProcess::DebugUntilExit() {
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
            // Codes from 0xC0000000 up have error severity: an access violation, 0xC0000005, is
            // recorded, while a debug string's 0x40010006 is not. A fault that no handler takes is
            // reported a second time and so recorded twice.
            if (code >= 0xC0000000 && code != CppException) {
                std::lock_guard<std::mutex> lock(FFaultsMutex);
                FFaults.push_back(code);
            }
            break;
        }
        case CREATE_PROCESS_DEBUG_EVENT:
            // The file handle in this event belongs to the debugger, as does the one for each
            // loaded DLL, and would otherwise stay open.
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
            break;
        default: break;
        }
        // The process stands still until its event is continued. The exit event needs this too, so
        // the return comes after it.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) return;
    }
}

void ServiceTest::SetUp() {
    // Allows up to 100 rounds of 50 ms, about 5 seconds, and asks again each round, so several
    // leftover services are closed in turn.
    for (int i = 0; i < 100 && FindService(); ++i) {
        PostMessageA(FindService(), WM_CLOSE, 0, 0);
        Sleep(50);
    }
    ASSERT_EQ(FindService(), nullptr) << "a service from elsewhere is running";
}

void RunningService::SetUp() {
    ServiceTest::SetUp();
    FProcess = std::make_unique<TServiceProcess>("/C /I");
    FWindow = FProcess->WaitForWindow();
    // A fatal failure in SetUp keeps the test body from running, so tests can rely on FWindow
    // having been found.
    ASSERT_NE(FWindow, nullptr);
}

} // namespace wine_test
