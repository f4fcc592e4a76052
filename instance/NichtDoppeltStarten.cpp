#include "NichtDoppeltStarten.h"

#include "protocol/protocol.h"

#include <cstring>
#include <vector>

namespace instance {
namespace {

// Whether the window is of the service's class and caption and of another process.
// Read from the system's own record of the window: GetWindowText sends nothing to a
// window of another process.
bool IsServiceWindow(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (!process || process == GetCurrentProcessId()) return false;
    char text[sizeof protocol::ServiceClassName + 1] = {};
    if (GetClassNameA(window, text, sizeof text) != sizeof protocol::ServiceClassName - 1 ||
        std::strcmp(text, protocol::ServiceClassName) != 0)
        return false;
    char caption[sizeof protocol::ServiceCaption + 1] = {};
    return GetWindowTextA(window, caption, sizeof caption) == sizeof protocol::ServiceCaption - 1 &&
           std::strcmp(caption, protocol::ServiceCaption) == 0;
}

BOOL CALLBACK CollectServiceWindow(HWND window, LPARAM list) {
    // Nothing is thrown through the system's frames: without room, the search ends.
    try {
        if (IsServiceWindow(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectFromTopLevel(HWND window, LPARAM list) {
    CollectServiceWindow(window, list);
    // Another program may hold a copy's window as a child of one of its own.
    EnumChildWindows(window, &CollectServiceWindow, list);
    return TRUE;
}

// Every window of the service's class and caption of another process, top-level or a
// child, in whatever order: any program may make one, in front of a copy's.
std::vector<HWND> ServiceWindows() {
    std::vector<HWND> windows;
    // Without room for the list, what was found so far is asked.
    EnumWindows(&CollectFromTopLevel, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The answers to the last question, counted on this thread as they come.
thread_local unsigned Answers = 0;

void CALLBACK CountAnswer(HWND, UINT, ULONG_PTR, LRESULT) {
    ++Answers;
}

// Whether a window of the service's class and caption answers a request that does
// nothing (code 0). All are asked at once, so that one that never answers, made in
// front of a copy's, keeps the copy's from being heard within the time.
bool ServiceWindowAnswers() {
    const std::vector<HWND> windows = ServiceWindows();
    Answers = 0;
    for (HWND window : windows)
        SendMessageCallbackA(window, protocol::WM_TIMESERVICE, 0, 0, &CountAnswer, 0);
    const ULONGLONG end = GetTickCount64() + NichtDoppeltStarten::AnswerWaitMs;
    for (ULONGLONG now = GetTickCount64(); !windows.empty() && Answers == 0 && now < end;
         now = GetTickCount64()) {
        // An answer is delivered as this thread looks at its queue.
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        if (Answers) break;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
    return Answers != 0;
}

// The mutex, owned by this thread, or none: when another copy holds it, or the
// name cannot be had (error set).
platform::THandle TakeMutex(DWORD waitMs, DWORD& error) {
    platform::THandle mutex(CreateMutexA(nullptr, TRUE, protocol::MutexName));
    error = GetLastError();
    if (mutex && error == ERROR_ALREADY_EXISTS) {
        // Not owned: the name was there. Held by a copy, or only open elsewhere?
        const DWORD waited = WaitForSingleObject(mutex.Get(), waitMs);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return {};
    }
    return mutex;
}

} // namespace

NichtDoppeltStarten::NichtDoppeltStarten() {
    // Asked before the mutex is taken: a copy that serves without it (started while its
    // name was taken) takes it as it answers, and a copy that serves with it answers too.
    if (ServiceWindowAnswers()) {
        FAnotherCopyRuns = true;
        return;
    }
    DWORD error = ERROR_SUCCESS;
    FHandle = TakeMutex(HeldWaitMs, error);
    if (FHandle) return;
    if (error == ERROR_ALREADY_EXISTS) {
        FAnotherCopyRuns = true;
    } else {
        // A name this copy may not open is held by a copy of another integrity level
        // or account: running beside it would put two service windows on one desktop.
        // A name held by an object of another kind tells nothing: then any window of
        // the service's, answering or busy, is another copy.
        FAnotherCopyRuns = error == ERROR_ACCESS_DENIED ||
                           (error == ERROR_INVALID_HANDLE && !ServiceWindows().empty());
    }
}

bool NichtDoppeltStarten::HoldWhenFree() noexcept {
    if (FHandle || FAnotherCopyRuns) return true;
    DWORD error = ERROR_SUCCESS;
    // A mutex held for longer than a look is another copy's: it took the guard once the
    // name was free, and serves.
    FHandle = TakeMutex(HeldWaitMs, error);
    return static_cast<bool>(FHandle) ||
           (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED);
}

} // namespace instance
