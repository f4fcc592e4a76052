/*
 * Reads from Windows the facts that decide whether a copy serves, and starts the program again at
 * the shell's own level when asked. ReadTokenFacts sets the process's token beside that of the
 * shell window's process. StartAgain then loads COM, walks from the desktop's shell view to the
 * shell's dispatch object and hands it the path and arguments. NewCopyServes has meaning only
 * after that, as it waits for a service window to appear. RegisterForRestart stands apart and
 * concerns restarts by the system.
 */
#include "startup.h"

#include "forms/systemlibrary.h"
#include "platform/handle.h"
#include "platform/win32text.h"
#include "protocol/protocol.h"
#include "service/core/switches.h"

#include <windows.h>

#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>

#include <optional>
#include <string>

namespace service {
namespace {

using platform::TBstr;
using platform::TComPointer;
using platform::THandle;
using platform::TModule;

// The caller owns the handle and must close it; null means the token could not be opened.
HANDLE TokenOf(HANDLE process) noexcept {
    HANDLE token = nullptr;
    return OpenProcessToken(process, TOKEN_QUERY, &token) ? token : nullptr;
}

// The integrity level of a token (its mandatory label's last RID), when it can be read.
std::optional<uint32_t> IntegrityLevel(HANDLE token) noexcept {
    // Aligned for the structure read out of it, with room behind it for the SID its pointer refers
    // to: at most 68 bytes, for 15 sub-authorities.
    alignas(TOKEN_MANDATORY_LABEL) char buffer[128];
    DWORD size = 0;
    if (!token || !GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size))
        return std::nullopt;
    const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    const UCHAR count = *GetSidSubAuthorityCount(sid);
    if (!count) return std::nullopt;
    // For S-1-16-8192 the count is 1, so index 0 gives 8192, the medium level.
    return *GetSidSubAuthority(sid, count - 1u);
}

// COM and its strings, loaded only when a start through the shell needs them: linked
// in, they would be loaded at every start, a cost in time and memory for nothing.
class TCom {
  public:
    // Has to be asked for, since the deleted copy constructor suppresses the implicit one.
    TCom() = default;
    TCom(const TCom&) = delete;
    TCom& operator=(const TCom&) = delete;
    bool Loaded() const noexcept {
        return Initialize && Uninitialize && Create && AllocString && FreeString;
    }

  private:
    template <class F>
    static F Get(const TModule& module, const char* name) noexcept {
        // The step through void (*)() keeps compilers from warning about a cast between unlike
        // function types.
        return module ? reinterpret_cast<F>(
                            reinterpret_cast<void (*)()>(GetProcAddress(module.Get(), name)))
                      : nullptr;
    }
    // Both modules must stay declared above the function pointers: members are initialized in that
    // order, and Get reads the modules.
    TModule FOle32{forms::LoadSystemLibrary(L"ole32.dll")};
    TModule FOleAut32{forms::LoadSystemLibrary(L"oleaut32.dll")};

  public:
    decltype(&CoInitializeEx) Initialize = Get<decltype(&CoInitializeEx)>(FOle32, "CoInitializeEx");
    decltype(&CoUninitialize) Uninitialize =
        Get<decltype(&CoUninitialize)>(FOle32, "CoUninitialize");
    decltype(&CoCreateInstance) Create =
        Get<decltype(&CoCreateInstance)>(FOle32, "CoCreateInstance");
    decltype(&SysAllocString) AllocString =
        Get<decltype(&SysAllocString)>(FOleAut32, "SysAllocString");
    decltype(&SysFreeString) FreeString = Get<decltype(&SysFreeString)>(FOleAut32, "SysFreeString");
};

// A BSTR of text, freed by the SysFreeString of the COM that made it.
TBstr Bstr(const TCom& com, const std::wstring& text) {
    // The TBstr calls into com's module when it frees, so com must outlive it.
    return TBstr(com.AllocString(text.c_str()), com.FreeString);
}

// The VARIANT only borrows the string: it is never cleared, and the TBstr behind it must last
// through the call.
VARIANT Text(BSTR text) noexcept {
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

VARIANT Number(LONG value) noexcept {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// The shell's dispatch object, reached through the desktop's shell view: what it
// starts runs with the shell's token.
HRESULT ShellExecuteAsTheShell(const TCom& com, const std::wstring& file,
                               const std::wstring& arguments) {
    TComPointer<IShellWindows> windows;
    if (const HRESULT created = com.Create(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                           IID_IShellWindows, windows.OutVoid());
        FAILED(created))
        return created;
    VARIANT desktop = Number(CSIDL_DESKTOP);
    // Zeroed, its type is VT_EMPTY: no second location to match.
    VARIANT empty{};
    long window = 0;
    TComPointer<IDispatch> found;
    // Compared with S_OK, not tested by FAILED: S_FALSE, for no window found, is a success code
    // too.
    if (windows->FindWindowSW(&desktop, &empty, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                              found.Out()) != S_OK ||
        !found.Get())
        return E_FAIL;
    TComPointer<IServiceProvider> provider;
    TComPointer<IShellBrowser> browser;
    TComPointer<IShellView> view;
    TComPointer<IDispatch> background;
    TComPointer<IShellFolderViewDual> folderView;
    TComPointer<IDispatch> application;
    TComPointer<IShellDispatch2> shell;
    // Each step uses the pointer the one before it filled, so the order is fixed and the first
    // failure stops the chain.
    if (FAILED(found->QueryInterface(IID_IServiceProvider, provider.OutVoid())) ||
        FAILED(
            provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.OutVoid())) ||
        FAILED(browser->QueryActiveShellView(view.Out())) ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.OutVoid())) ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.OutVoid())) ||
        FAILED(folderView->get_Application(application.Out())) ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, shell.OutVoid())))
        return E_FAIL;
    // Named, not temporaries, so that the strings outlive the call that borrows them.
    const TBstr fileText = Bstr(com, file), argumentText = Bstr(com, arguments),
                directory = Bstr(com, L""), verb = Bstr(com, L"open");
    return shell->ShellExecute(fileText.Get(), Text(argumentText.Get()), Text(directory.Get()),
                               Text(verb.Get()), Number(SW_SHOWNORMAL));
}

} // namespace

TTokenFacts ReadTokenFacts() noexcept {
    TTokenFacts facts;
    const THandle token(TokenOf(GetCurrentProcess()));
    // The defaults say neither system account nor session 0, and no shell to compare with, so such
    // a copy serves as it is.
    if (!token.Get()) return facts;
    alignas(TOKEN_USER) char user[256];
    DWORD size = 0;
    if (GetTokenInformation(token.Get(), TokenUser, user, sizeof user, &size))
        facts.SystemAccount =
            IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, WinLocalSystemSid);
    DWORD session = 1;
    // Session 0 counts only when the call succeeded; a failure reads as a user's session.
    facts.SessionZero = ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0;
    DWORD shellProcess = 0;
    if (const HWND shell = GetShellWindow()) GetWindowThreadProcessId(shell, &shellProcess);
    if (!shellProcess) return facts;
    // The limited right is enough to open the token, and is granted in more cases than full query
    // access.
    const THandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcess));
    const THandle shellToken(process.Get() ? TokenOf(process.Get()) : nullptr);
    // A token that could not be opened gives no level here, and the comparison then yields None.
    facts.Shell = CompareShellLevel(IntegrityLevel(token.Get()), IntegrityLevel(shellToken.Get()));
    return facts;
}

int32_t TDesktopShellStart::StartAgain() {
    try {
        wchar_t path[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A result equal to the buffer's size means the path was cut short.
        if (n == 0 || n == MAX_PATH) return E_FAIL;
        const TCom com;
        if (!com.Loaded()) return E_FAIL;
        if (const HRESULT initialized =
                com.Initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            FAILED(initialized))
            return initialized;
        const std::wstring mark(ShellStartMark.begin(), ShellStartMark.end());
        // The splitter works on bytes, so the line goes through UTF-8, where no byte of a
        // multi-byte character can pass for a blank or quote. From "C:\x\timeprov.exe" /C /I it
        // keeps /C /I, and the mark follows after a blank. The view points into a temporary, hence
        // the copy within the same expression.
        const std::wstring arguments =
            platform::Utf16(std::string(ArgumentsAfterProgram(platform::Utf8(GetCommandLineW()))));
        const HRESULT started = ShellExecuteAsTheShell(com, path, arguments + L" " + mark);
        // Only after ShellExecuteAsTheShell has returned, when its interface pointers are
        // released; a failed Initialize must not be paired with this.
        com.Uninitialize();
        return started;
    } catch (...) {
        return E_FAIL;
    }
}

bool TDesktopShellStart::NewCopyServes() {
    // The new copy takes the guard and shows its window within moments; a few seconds
    // leave room for a loaded machine.
    constexpr ULONGLONG PatienceMs = 5000;
    const ULONGLONG end = GetTickCount64() + PatienceMs;
    // Looks before it checks the time, so a window already there is found without a sleep.
    while (!FindWindowA(protocol::ServiceClassName, protocol::ServiceCaption)) {
        if (GetTickCount64() >= end) return false;
        Sleep(50);
    }
    return true;
}

void RegisterForRestart() noexcept {
    using TRegister = HRESULT(WINAPI*)(PCWSTR, DWORD);
    // Looked up at run time, so the program still loads where kernel32 lacks the function. The
    // handle is not counted and needs no release.
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto registerRestart = reinterpret_cast<TRegister>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "RegisterApplicationRestart")));
    // The three flags rule out crash, hang and reboot, which leaves restarts after an update. The
    // switches go without the program's name, which the system supplies, and the array includes
    // the terminating zero.
    if (registerRestart)
        registerRestart(protocol::WideServiceSwitches.data(),
                        RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT);
}

} // namespace service
