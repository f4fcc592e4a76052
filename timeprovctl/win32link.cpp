#include "win32link.h"

#include "client/send.h"
#include "client/timeservice.h"
#include "localpath.h"
#include "platform/handle.h"
#include "platform/win32text.h"
#include "protocol/protocol.h"
#include "systemerror.h"
#include "versionrecord.h"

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
    if (!process.path.empty()) process.serviceVersion = ServiceVersionOf(process.path);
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

// Whether the window is of the service's class and caption. Read from the system's
// own record of the window, which sends it nothing (GetWindowText would send to a
// window of this process).
bool OfServiceName(HWND window) {
    wchar_t text[64] = {};
    const int n = GetClassNameW(window, text, 64);
    if (n <= 0 || platform::Utf8(std::wstring(text, static_cast<std::size_t>(n))) !=
                      protocol::ServiceClassName)
        return false;
    const int c = InternalGetWindowText(window, text, 64);
    return c > 0 && platform::Utf8(std::wstring(text, static_cast<std::size_t>(c))) ==
                        protocol::ServiceCaption;
}

BOOL CALLBACK CollectOfServiceName(HWND window, LPARAM list) {
    // Nothing is thrown through the system's frames: without room, the search ends.
    try {
        if (OfServiceName(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectFromTopLevel(HWND window, LPARAM list) {
    CollectOfServiceName(window, list);
    // Another program may hold the service's window as a child of one of its own.
    EnumChildWindows(window, &CollectOfServiceName, list);
    return TRUE;
}

// Every window of the service's class and caption, top-level or a child, front first.
std::vector<HWND> WindowsOfServiceName() {
    std::vector<HWND> windows;
    EnumWindows(&CollectFromTopLevel, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A text value of the registry (in the 32-bit view, where the packages write), or
// empty.
std::wstring RegistryText(HKEY root, const wchar_t* key, const wchar_t* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS)
        return L"";
    wchar_t value[MAX_PATH + 16] = {};
    DWORD size = sizeof value - sizeof value[0];
    DWORD type = 0;
    const bool read = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value),
                                       &size) == ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(opened);
    return read ? value : L"";
}

// The service's programs where its installs put them, of the user and of the machine,
// as packaging/timeprovider.wxs.in writes them: the package's own InstallDir, and the
// Run value "Timeprovider" that starts it at log-on ("\"PATH\" /C /I", which
// packaging/README.txt also tells a person to write). Another account may write
// neither.
std::vector<std::string> InstalledPrograms() {
    std::vector<std::string> programs;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (const std::wstring folder =
                RegistryText(root, L"Software\\Timeprovider", L"InstallDir");
            !folder.empty())
            programs.push_back(platform::Utf8(folder) + "timeprov.exe");
        const std::wstring line = RegistryText(
            root, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Timeprovider");
        if (line.size() > 1 && line[0] == L'"' && line.find(L'"', 1) != std::wstring::npos)
            programs.push_back(platform::Utf8(line.substr(1, line.find(L'"', 1) - 1)));
    }
    return programs;
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(platform::Utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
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

// The file is mapped as data: nothing of it runs.
std::string ServiceVersionOf(const std::string& program) {
    const platform::TModule image(
        LoadLibraryExW(platform::Utf16(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!image.Get()) return "";
    // RT_VERSION, which the headers give in the build's character width only.
    constexpr WORD VersionType = 16;
    const HRSRC found = FindResourceW(image.Get(), MAKEINTRESOURCEW(VS_VERSION_INFO),
                                      MAKEINTRESOURCEW(VersionType));
    const HGLOBAL loaded = found ? LoadResource(image.Get(), found) : nullptr;
    const void* record = loaded ? LockResource(loaded) : nullptr;
    if (!record) return "";
    return ServiceVersionIn(
        std::string_view(static_cast<const char*>(record), SizeofResource(image.Get(), found)));
}

void TWin32Link::KnowServiceBy(const std::string& program) {
    FPrograms.push_back(program);
}

std::vector<TProcess> TWin32Link::Others() {
    return FOthers;
}

bool TWin32Link::OfTheService(const TProcess& process) {
    // Where its program cannot be read (another account's or level's), or no program
    // of the service's is there to compare with, nothing tells it apart.
    if (process.path.empty()) return true;
    std::vector<std::string> programs = FPrograms;
    programs.push_back(DefaultProgram());
    for (std::string& program : InstalledPrograms())
        programs.push_back(std::move(program));
    bool known = false;
    for (const std::string& program : programs) {
        if (!Exists(program)) continue;
        known = true;
        if (SameProgram(process.path, program)) return true;
    }
    return !known;
}

TWin32Link::TWindowFound TWin32Link::FindService() {
    FOthers.clear();
    TWindowFound service{nullptr, {}};
    for (HWND window : WindowsOfServiceName()) {
        TProcess process = ProcessOfWindow(window);
        if (!OfTheService(process)) {
            if (std::none_of(FOthers.begin(), FOthers.end(),
                             [&](const TProcess& p) { return p.id == process.id; }))
                FOthers.push_back(std::move(process));
        } else if (!service.window) {
            service = {window, std::move(process)};
        }
    }
    return service;
}

TServiceLink::Status TWin32Link::Request(uint32_t code, int32_t lParam, uint32_t timeoutMs,
                                         int32_t& reply) {
    // A window that goes as it is asked is looked for once more: a new copy may be there.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const TWindowFound found = FindService();
        if (!found.window) break;
        LRESULT result = 0;
        const TimeServiceStatus status =
            timeservice_detail::RequestTo(found.window, code, lParam, timeoutMs, &result);
        if (status == TIMESERVICE_OK) reply = static_cast<int32_t>(result);
        if (status != TIMESERVICE_NOT_RUNNING) return FromClient(status);
    }
    return FOthers.empty() ? WithoutWindow() : OtherProgram;
}

TServiceLink::Status TWin32Link::Probe(uint32_t timeoutMs, TProcess& process) {
    const TWindowFound found = FindService();
    if (!found.window) {
        if (FOthers.empty()) return WithoutWindow();
        process = FOthers.front();
        return OtherProgram;
    }
    process = found.process;
    // Code 0 does nothing and answers 0.
    return FromClient(timeservice_detail::RequestTo(found.window, 0, 0, timeoutMs, nullptr));
}

TProcess TWin32Link::Found() {
    const TWindowFound found = FindService();
    if (found.window) return found.process;
    return FOthers.empty() ? TProcess{} : FOthers.front();
}

TServiceLink::Status TWin32Link::End(bool forced, uint32_t timeoutMs, TProcess& found,
                                     std::vector<TProcess>& ended, std::string& failure) {
    const ULONGLONG start = GetTickCount64();
    const auto left = [&]() -> DWORD {
        const ULONGLONG spent = GetTickCount64() - start;
        return spent < timeoutMs ? static_cast<DWORD>(timeoutMs - spent) : 0;
    };
    // Every window of the service's program in turn until none is left: another copy
    // may stand behind the first. A window whose process has ended may outlive it for a
    // moment. Another program's window of the service's name is never sent anything.
    const auto endedAlready = [&](DWORD id) {
        return std::any_of(ended.begin(), ended.end(),
                           [id](const TProcess& p) { return p.id == id; });
    };
    // The processes whose window went while they stayed, looked past: given the rest of
    // the time once no window is left.
    std::vector<TProcess> windowless;
    for (;;) {
        const HWND service = FindService().window;
        if (!service) {
            for (const TProcess& p : windowless) {
                const platform::THandle process(OpenProcess(SYNCHRONIZE, FALSE, p.id));
                if (process.Get() && WaitForSingleObject(process.Get(), left()) != WAIT_OBJECT_0) {
                    found = p;
                    return NotEnded;
                }
                ended.push_back(p);
            }
            if (!ended.empty()) return Ok;
            return FOthers.empty() ? WithoutWindow() : NotRunning;
        }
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
        // Until its process ends, or the window goes: then the rest is looked at again,
        // whether the process stays or not.
        while (WaitForSingleObject(process.Get(), left() ? 10 : 0) == WAIT_TIMEOUT) {
            if (!left()) return NotEnded;
            if (!IsWindow(service)) break;
        }
        std::erase_if(windowless, [&](const TProcess& p) { return p.id == processId; });
        if (WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0)
            ended.push_back(found);
        else
            windowless.push_back(found);
    }
}

bool TWin32Link::WaitFor(uint32_t timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!FindService().window) {
        if (GetTickCount64() >= end) return false;
        Sleep(20);
    }
    return true;
}

bool TWin32Link::Launch(const std::string& program, std::string& failure) {
    // The path is the program itself, never searched for (a quote, which could end
    // it early in the command line, is in no file's name).
    const std::wstring path = platform::Utf16(program);
    std::wstring commandLine = L"\"" + path + L"\" " + protocol::WideServiceSwitches.data();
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
    const platform::THandle thread(started.hThread);
    FLaunched.Reset(started.hProcess);
    return true;
}

bool TWin32Link::EndLaunched() {
    if (!FLaunched || WaitForSingleObject(FLaunched.Get(), 0) != WAIT_TIMEOUT) return false;
    TerminateProcess(FLaunched.Get(), 1);
    WaitForSingleObject(FLaunched.Get(), 5000);
    return true;
}

TWin32Link::~TWin32Link() = default;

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
    const platform::TFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
    if (!file) {
        failure = SystemErrorText(GetLastError());
        return false;
    }
    char start[2] = {};
    DWORD read = 0;
    const bool isProgram = ReadFile(file.Get(), start, sizeof start, &read, nullptr) &&
                           read == sizeof start && start[0] == 'M' && start[1] == 'Z';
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
    const platform::TFileHandle file(CreateFileW(
        platform::Utf16(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr));
    return file && GetFileInformationByHandle(file.Get(), &info) != FALSE;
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
