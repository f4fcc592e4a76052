#include "win32link.h"

#include "client/send.h"
#include "client/timeservice.h"
#include "localpath.h"
#include "platform/handle.h"
#include "platform/win32text.h"
#include "protocol/protocol.h"
#include "systemerror.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ctl {
namespace {

DWORD ProcessOf(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

TProcess ProcessOfWindow(HWND window) {
    TProcess process;
    process.id = ProcessOf(window);
    if (process.id) process.path = ProgramOf(process.id);
    return process;
}

// No window to be found: whether a copy still holds the single-instance guard. A
// guard this program may not open is held all the same; one that this program can
// take at once is held by nobody, only left open somewhere, and is given back at
// once: a copy that starts meanwhile waits longer than that for it.
TServiceLink::Status WithoutWindow() {
    const platform::THandle guard(
        OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, protocol::MutexName));
    if (!guard.Get())
        return GetLastError() == ERROR_ACCESS_DENIED ? TServiceLink::NoWindow
                                                     : TServiceLink::NotRunning;
    const DWORD waited = WaitForSingleObject(guard.Get(), 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return TServiceLink::NoWindow;
    ReleaseMutex(guard.Get());
    return TServiceLink::NotRunning;
}

TServiceLink::Status FromClient(TimeServiceStatus status) {
    switch (status) {
    case TIMESERVICE_OK: return TServiceLink::Ok;
    case TIMESERVICE_NO_ANSWER: return TServiceLink::NoAnswer;
    case TIMESERVICE_ACCESS_DENIED: return TServiceLink::AccessDenied;
    default: return WithoutWindow();
    }
}

} // namespace

std::string ProgramOf(DWORD processId) {
    const platform::THandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.Get()) return "";
    wchar_t path[32768];
    DWORD size = sizeof path / sizeof path[0];
    return QueryFullProcessImageNameW(process.Get(), 0, path, &size)
               ? platform::Utf8(std::wstring(path, size))
               : std::string();
}

TServiceLink::Status TWin32Link::Request(uint32_t code, int32_t lParam, uint32_t timeoutMs,
                                         int32_t& reply) {
    LRESULT result = 0;
    const TServiceLink::Status status =
        FromClient(TimeServiceRequest(code, lParam, timeoutMs, &result));
    if (status == Ok) reply = static_cast<int32_t>(result);
    return status;
}

TServiceLink::Status TWin32Link::Probe(uint32_t timeoutMs, TProcess& process) {
    const HWND service = TimeServiceFind();
    if (!service) return WithoutWindow();
    process = ProcessOfWindow(service);
    // Code 0 does nothing and answers 0.
    return FromClient(TimeServiceRequest(0, 0, timeoutMs, nullptr));
}

TProcess TWin32Link::Found() {
    const HWND service = TimeServiceFind();
    return service ? ProcessOfWindow(service) : TProcess{};
}

TServiceLink::Status TWin32Link::End(bool forced, uint32_t timeoutMs, TProcess& found,
                                     std::vector<TProcess>& ended, std::string& failure) {
    const ULONGLONG start = GetTickCount64();
    const auto left = [&]() -> DWORD {
        const ULONGLONG spent = GetTickCount64() - start;
        return spent < timeoutMs ? static_cast<DWORD>(timeoutMs - spent) : 0;
    };
    // Every service window in turn until none is left: another copy, or a window
    // another program made with the same class and caption, may stand behind the
    // first. A window whose process has ended may outlive it for a moment.
    const auto endedAlready = [&](DWORD id) {
        return std::any_of(ended.begin(), ended.end(),
                           [id](const TProcess& p) { return p.id == id; });
    };
    for (;;) {
        const HWND service = TimeServiceFind();
        if (!service) return ended.empty() ? WithoutWindow() : Ok;
        const DWORD processId = ProcessOf(service);
        if (processId && endedAlready(processId)) {
            if (!left()) return Ok;
            Sleep(10);
            continue;
        }
        // Opened first: while the handle is open, its id cannot pass to another
        // process, so a window that still names it is the service's.
        const platform::THandle process(processId ? OpenProcess(SYNCHRONIZE, FALSE, processId)
                                                  : nullptr);
        // A window that went between the search and the check is looked for again.
        if (ProcessOf(service) != processId || !processId) continue;
        found = ProcessOfWindow(service);
        // A copy this program may not open or send to runs out of its reach, as a
        // refused request tells.
        if (!process.Get()) {
            const DWORD error = GetLastError();
            if (error == ERROR_ACCESS_DENIED) return AccessDenied;
            failure = "cannot open the time service's process: " + SystemErrorText(error);
            return NoAnswer;
        }
        // Sent to this window, whatever may stand behind it: WM_CLOSE, which the window
        // takes before anything waiting in its queue, or the close request.
        if (!(forced ? SendClose(service, left()) : SendCloseRequest(service, left()))) {
            const DWORD error = GetLastError();
            // A receiver that ends as it handles the close fails the send: that is an
            // end like any other, waited for below.
            const bool ending =
                !IsWindow(service) || WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
            if (!ending) {
                if (error == ERROR_ACCESS_DENIED) return AccessDenied;
                // The system gives up at once on a window it marks hung.
                if (error == ERROR_TIMEOUT && !forced) return NoAnswer;
                if (error == ERROR_TIMEOUT)
                    return left() > 0 && MarkedHung(service) ? Hung : NotEnded;
                failure = std::string(forced ? "cannot ask the time service to end: "
                                             : "cannot ask the time service to close: ") +
                          SystemErrorText(error);
                return NoAnswer;
            }
        }
        if (WaitForSingleObject(process.Get(), left()) != WAIT_OBJECT_0) return NotEnded;
        ended.push_back(found);
    }
}

bool TWin32Link::WaitFor(uint32_t timeoutMs) {
    return TimeServiceWait(timeoutMs) == TIMESERVICE_OK;
}

bool TWin32Link::Launch(const std::string& program, std::string& failure) {
    // The path is the program itself, never searched for (a quote, which could end
    // it early in the command line, is in no file's name).
    const std::wstring path = platform::Utf16(program);
    std::wstring commandLine = L"\"" + path + L"\" /C /I";
    // Its own folder as the current one, so that the service holds no folder of the
    // caller's open.
    std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        failure = SystemErrorText(GetLastError());
        return false;
    }
    CloseHandle(started.hThread);
    if (FLaunched) CloseHandle(FLaunched);
    FLaunched = started.hProcess;
    return true;
}

bool TWin32Link::EndLaunched() {
    if (!FLaunched || WaitForSingleObject(FLaunched, 0) != WAIT_TIMEOUT) return false;
    TerminateProcess(FLaunched, 1);
    WaitForSingleObject(FLaunched, 5000);
    return true;
}

TWin32Link::~TWin32Link() {
    if (FLaunched) CloseHandle(FLaunched);
}

bool TWin32Link::Startable(const std::string& program, std::string& failure) {
    const std::wstring path = platform::Utf16(program);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failure = SystemErrorText(GetLastError());
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        failure = "it is a folder, not a program";
        return false;
    }
    // A Windows program begins with the letters MZ.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failure = SystemErrorText(GetLastError());
        return false;
    }
    char start[2] = {};
    DWORD read = 0;
    const bool isProgram = ReadFile(file, start, sizeof start, &read, nullptr) &&
                           read == sizeof start && start[0] == 'M' && start[1] == 'Z';
    CloseHandle(file);
    if (!isProgram) failure = "it is not a Windows program";
    return isProgram;
}

std::string TWin32Link::DefaultProgram() {
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    std::wstring self(path, n < sizeof path / sizeof path[0] ? n : 0);
    return platform::Utf8(self.substr(0, self.find_last_of(L"\\/") + 1) + L"timeprov.exe");
}

BOOL TWin32Link::SendCloseRequest(HWND window, DWORD timeoutMs) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutA(window, protocol::WM_TIMESERVICE, protocol::TS_CLOSE, 0, SMTO_NORMAL,
                               timeservice_detail::Bounded(timeoutMs), &ignored) != 0;
}

bool TWin32Link::MarkedHung(HWND window) {
    return IsHungAppWindow(window) != FALSE;
}

namespace {

// The volume and file index of a file, where it can be opened and lies on a local
// fixed drive (localpath.h: any other would reach out with this account's credentials).
bool FileIndexOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    const auto fixed = [](char letter) {
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        return GetDriveTypeW(root) == DRIVE_FIXED;
    };
    if (RefusalOf(path, fixed) != TPathRefusal::None) return false;
    const HANDLE file = CreateFileW(platform::Utf16(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != FALSE;
    CloseHandle(file);
    return known;
}

} // namespace

bool TWin32Link::SameProgram(const std::string& a, const std::string& b) {
    // The paths first, so that a path that is the same opens nothing; then one file by
    // any of its names (another letter case, a short name, a link).
    const std::wstring wa = platform::Utf16(a), wb = platform::Utf16(b);
    if (CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                             static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL)
        return true;
    BY_HANDLE_FILE_INFORMATION fa{}, fb{};
    return FileIndexOf(a, fa) && FileIndexOf(b, fb) &&
           fa.dwVolumeSerialNumber == fb.dwVolumeSerialNumber &&
           fa.nFileIndexHigh == fb.nFileIndexHigh && fa.nFileIndexLow == fb.nFileIndexLow;
}

BOOL TWin32Link::SendClose(HWND window, DWORD timeoutMs) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                               timeservice_detail::Bounded(timeoutMs), &ignored) != 0;
}

} // namespace ctl
