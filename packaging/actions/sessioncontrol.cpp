#include "sessioncontrol.h"

#include "folderaccess.h"
#include "platform/handle.h"
#include "platform/win32text.h"
#include "protocol/protocol.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/systemerror.h"
#include "timeprovctl/win32link.h"

#include <windows.h>

#include <bcrypt.h>
#include <sddl.h>
#include <tlhelp32.h>
#include <userenv.h>
#include <wtsapi32.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace actions {
namespace {

using platform::THandle;
using sessions::TStopOutcome;

// Beyond its own time-out, the stopper may take this long to start and end.
constexpr DWORD StopperGraceMs = 5000;

// The user token of a session; none, with the error, when nobody is signed in there
// (ERROR_NO_TOKEN) or it cannot be had.
HANDLE SessionToken(uint32_t session, DWORD& error) {
    HANDLE token = nullptr;
    // Windows grants this only to a caller with the system account's privileges. The token belongs
    // to the caller, who must close it; error is written only on failure.
    if (WTSQueryUserToken(session, &token)) return token;
    error = GetLastError();
    return nullptr;
}

std::wstring SystemFolderForThisProgram() {
    // rundll32 of this DLL's own kind: the 32-bit one on 64-bit Windows.
    wchar_t folder[MAX_PATH + 1];
    // Returns 0 on 32-bit Windows, which has no such folder, so the plain system folder serves
    // there. A result above MAX_PATH is the size needed, not a length, and the buffer then holds
    // no path.
    UINT n = GetSystemWow64DirectoryW(folder, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) n = GetSystemDirectoryW(folder, MAX_PATH + 1);
    return n && n <= MAX_PATH ? std::wstring(folder, n) : L"";
}

static_assert(sessions::NoTokenError == ERROR_NO_TOKEN);

std::string Meaning(int status) {
    for (const ctl::TExitStatusMeaning& s : ctl::ExitStatuses)
        if (s.status == status) return s.meaning;
    // A status missing from the table still gets a readable text, such as "exit status 42".
    return "exit status " + std::to_string(status);
}

// Starts a program as the token's user in its session, on its desktop, with the
// user's own environment.
bool LaunchAs(HANDLE token, const std::wstring& program, std::wstring commandLine,
              const std::wstring& folder, DWORD flags, PROCESS_INFORMATION& started,
              std::string& reason) {
    // The FALSE keeps this process's own variables out of the block. The block is in UTF-16, so
    // the launch must pass CREATE_UNICODE_ENVIRONMENT or it would be misread.
    void* environment = nullptr;
    if (!CreateEnvironmentBlock(&environment, token, FALSE)) {
        reason = "cannot make the user's environment: " + ctl::SystemErrorText(GetLastError());
        return false;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // An array and not a literal, as lpDesktop points to writable text. Without a desktop named
    // here, the process would not be sure to land on the user's visible one.
    wchar_t desktop[] = L"winsta0\\default";
    startup.lpDesktop = desktop;
    const BOOL launched =
        CreateProcessAsUserW(token, program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                             flags | CREATE_UNICODE_ENVIRONMENT, environment,
                             folder.empty() ? nullptr : folder.c_str(), &startup, &started);
    // Taken before the block is destroyed, since that call may overwrite the error. On success
    // both handles in started are the caller's to close.
    const DWORD error = GetLastError();
    DestroyEnvironmentBlock(environment);
    if (!launched) reason = ctl::SystemErrorText(error);
    return launched;
}

// The file of a module and the Windows folder; false, the error left for
// GetLastError, when either cannot be had.
bool ThisFileAndWindows(HMODULE module, std::wstring& self, std::wstring& windows) {
    wchar_t file[32768];
    const DWORD n = GetModuleFileNameW(module, file, sizeof file / sizeof file[0]);
    wchar_t folder[MAX_PATH + 1];
    const UINT w = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    if (!n || n >= sizeof file / sizeof file[0] || !w || w > MAX_PATH) return false;
    self.assign(file, n);
    windows.assign(folder, w);
    return true;
}

// Appends 32 hexadecimal digits from the system's random numbers; false when it has
// none.
bool AppendUnguessableName(std::wstring& text) {
    unsigned char random[16];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return false;
    for (const unsigned char byte : random) {
        text += L"0123456789abcdef"[byte >> 4];
        text += L"0123456789abcdef"[byte & 15];
    }
    return true;
}

// In the system's temporary folder, which every user may pass through (the system
// account's own may be closed to them) and where every user may make files: so in a
// folder of its own, made new under a name nobody can guess, with the access of the
// machine install's folder from the start (read for every user, written by the system
// and administrators alone). rundll32 looks for the stopper's imports in the
// stopper's folder first, and nobody else can put a DLL there.
bool MakeFolderOfItsOwn(const std::wstring& windows, std::wstring& folder, std::string& reason) {
    platform::TLocal<PSECURITY_DESCRIPTOR> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(TP_FOLDER_ACCESS, SDDL_REVISION_1,
                                                              descriptor.Out(), nullptr)) {
        reason = "cannot describe the stopper's access: " + ctl::SystemErrorText(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.Get(), FALSE};
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 8 && error == ERROR_ALREADY_EXISTS; ++attempt) {
        folder = windows + L"\\Temp\\timeprovmsi-";
        if (!AppendUnguessableName(folder)) {
            error = ERROR_GEN_FAILURE;
            break;
        }
        error = CreateDirectoryW(folder.c_str(), &security) ? ERROR_SUCCESS : GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        reason = "cannot make the stopper's folder: " + ctl::SystemErrorText(error);
        return false;
    }
    return true;
}

// Makes the new file name (it takes its folder's access) with the bytes of source:
// ERROR_SUCCESS, or the error that stopped it, what it made left to the caller.
DWORD CopyOf(const std::wstring& source, const std::wstring& name) {
    const platform::TFileHandle target(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target) return GetLastError();
    const HANDLE file = target.Get();
    bool copied = false;
    {
        const platform::TFileHandle owned(
            CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (owned) {
            const HANDLE from = owned.Get();
            char block[65536];
            DWORD read = 0, written = 0;
            for (;;) {
                if (!ReadFile(from, block, sizeof block, &read, nullptr)) break;
                if (!read) {
                    copied = true;
                    break;
                }
                if (!WriteFile(file, block, read, &written, nullptr) || written != read) break;
            }
        }
    }
    return copied ? ERROR_SUCCESS : GetLastError(); // before the file is closed
}

} // namespace

std::vector<sessions::TCopy> CopiesOfTheService(const std::string& serviceFileName) {
    std::vector<sessions::TCopy> copies;
    const platform::TFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return copies;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
        if (!sessions::IsServiceProgram(platform::Utf8(entry.szExeFile), serviceFileName)) continue;
        DWORD session = 0;
        if (!ProcessIdToSessionId(entry.th32ProcessID, &session)) continue;
        copies.push_back({session, ctl::ProgramOf(entry.th32ProcessID)});
    }
    return copies;
}

bool AmongPrograms(const std::string& program, const std::vector<std::string>& programs) {
    ctl::TWin32Link link;
    return !program.empty() &&
           std::any_of(programs.begin(), programs.end(),
                       [&](const std::string& our) { return link.SameProgram(program, our); });
}

sessions::TUser UserOf(uint32_t session) {
    DWORD error = 0;
    const THandle token(SessionToken(session, error));
    if (!token.Get()) return sessions::TUser::None;
    // The call writes the structure and, behind it, the SID it points to. Room for the largest SID
    // lets one call do, without asking for the size first; the alignment is what the cast below
    // relies on.
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &size))
        return sessions::TUser::None;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer);
    return IsWellKnownSid(user->User.Sid, WinLocalSystemSid) ? sessions::TUser::SystemAccount
                                                             : sessions::TUser::Person;
}

TUserSessions::TUserSessions(HMODULE actions, std::function<void(const std::string&)> log)
    : FActions(actions), FLog(std::move(log)) {}

TUserSessions::~TUserSessions() {
    if (FStopper.empty()) return;
    // A stopper that was ended may hold it a moment longer: then both go at the restart,
    // the file first.
    if (!DeleteFileW(FStopper.c_str()))
        MoveFileExW(FStopper.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    if (!RemoveDirectoryW(FStopperFolder.c_str()))
        MoveFileExW(FStopperFolder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

const std::wstring& TUserSessions::Stopper(std::string& reason) {
    if (!FStopper.empty()) return FStopper;
    std::wstring self, windows;
    if (!ThisFileAndWindows(FActions, self, windows)) {
        reason = "cannot find the installer's actions: " + ctl::SystemErrorText(GetLastError());
        return FStopper;
    }
    std::wstring folder;
    if (!MakeFolderOfItsOwn(windows, folder, reason)) return FStopper;
    const std::wstring name = folder + L"\\timeprovmsi.dll";
    if (const DWORD error = CopyOf(self, name); error != ERROR_SUCCESS) {
        DeleteFileW(name.c_str());
        RemoveDirectoryW(folder.c_str());
        reason = "cannot make the stopper: " + ctl::SystemErrorText(error);
        return FStopper;
    }
    FStopperFolder = folder;
    FStopper = name;
    FLog("the stopper, alone in a folder of its own: " + platform::Utf8(name));
    return FStopper;
}

sessions::TStopResult TUserSessions::StopIn(uint32_t session, uint32_t timeoutMs) {
    DWORD error = 0;
    const THandle token(SessionToken(session, error));
    if (!token.Get()) return sessions::WithoutToken(error, ctl::SystemErrorText(error));
    std::string reason;
    const std::wstring& stopper = Stopper(reason);
    if (stopper.empty()) return {TStopOutcome::Failed, reason};
    const std::wstring folder = SystemFolderForThisProgram();
    const std::wstring rundll32 = folder + L"\\rundll32.exe";
    const std::wstring command =
        L"\"" + rundll32 + L"\" \"" + stopper + L"\",StopServiceHere " + std::to_wstring(timeoutMs);
    PROCESS_INFORMATION started{};
    if (!LaunchAs(token.Get(), rundll32, command, folder, CREATE_NO_WINDOW, started, reason))
        return {TStopOutcome::Failed, "cannot run the stop there: " + reason};
    const THandle thread(started.hThread), process(started.hProcess);
    if (WaitForSingleObject(process.Get(), timeoutMs + StopperGraceMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        return {TStopOutcome::Failed, "the stop there did not end in time"};
    }
    DWORD code = 0;
    GetExitCodeProcess(process.Get(), &code);
    return sessions::AfterStopper(code, Meaning);
}

sessions::TLeftovers TUserSessions::EndLeftovers(const std::vector<std::string>& programs,
                                                 uint32_t timeoutMs) {
    sessions::TLeftovers leftovers;
    const platform::TFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return leftovers;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
        if (!sessions::IsServiceProgram(platform::Utf8(entry.szExeFile), TP_SERVICE_PROGRAM))
            continue;
        // Its program read through the handle that ends it: never another process's
        // that took the number meanwhile.
        const THandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                        entry.th32ProcessID));
        sessions::TCopy copy;
        DWORD session = 0;
        if (ProcessIdToSessionId(entry.th32ProcessID, &session)) copy.session = session;
        if (process.Get()) {
            wchar_t path[32768];
            DWORD size = sizeof path / sizeof path[0];
            if (QueryFullProcessImageNameW(process.Get(), 0, path, &size))
                copy.program = platform::Utf8(std::wstring(path, size));
        } else {
            copy.program = ctl::ProgramOf(entry.th32ProcessID);
        }
        if (!AmongPrograms(copy.program, programs)) continue;
        bool ended = false;
        if (process.Get()) {
            // One that is ending already refuses; the wait tells.
            TerminateProcess(process.Get(), 1);
            const ULONGLONG now = GetTickCount64();
            ended = WaitForSingleObject(process.Get(), now < end ? static_cast<DWORD>(end - now)
                                                                 : 0) == WAIT_OBJECT_0;
        }
        (ended ? leftovers.ended : leftovers.left).push_back(copy);
    }
    return leftovers;
}

bool TUserSessions::StartIn(uint32_t session, const std::string& program, std::string& reason) {
    DWORD error = 0;
    const THandle token(SessionToken(session, error));
    if (!token.Get()) {
        reason = "cannot reach its user: " + ctl::SystemErrorText(error);
        return false;
    }
    const std::wstring path = platform::Utf16(program);
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    PROCESS_INFORMATION started{};
    if (!LaunchAs(token.Get(), path, L"\"" + path + L"\" " + protocol::WideServiceSwitches.data(),
                  folder, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, started, reason))
        return false;
    const THandle thread(started.hThread), process(started.hProcess);
    return true;
}

uint64_t TUserSessions::NowMs() {
    // Counts from the system's start, so setting the clock does not disturb a time-out measured
    // with it.
    return GetTickCount64();
}

void TUserSessions::Log(const std::string& line) {
    FLog(line);
}

} // namespace actions
