#include "window.h"

#include <utility>
#include <vector>

namespace forms {
namespace {

// The routed window whose CreateWindowEx runs on this thread: a creation message
// at any other time was sent or posted by someone else.
thread_local TRoutedWindow* Creating = nullptr;

// The windows the system is destroying on this thread, as its hook tells before it
// starts (no message can fake that); their children and owned windows go with them.
class TDestructionWatch {
  public:
    TDestructionWatch() noexcept
        : FHook(SetWindowsHookExA(WH_CBT, &TDestructionWatch::Hook, nullptr, GetCurrentThreadId())),
          FError(FHook ? ERROR_SUCCESS : GetLastError()) {}
    TDestructionWatch(const TDestructionWatch&) = delete;
    TDestructionWatch& operator=(const TDestructionWatch&) = delete;
    ~TDestructionWatch() {
        if (FHook) UnhookWindowsHookEx(FHook);
    }

    bool Watching() const noexcept { return FHook != nullptr; }
    DWORD Error() const noexcept { return FError; }

    bool BeingDestroyed(HWND hwnd) const noexcept {
        for (HWND w = hwnd; w; w = GetAncestor(w, GA_PARENT) == GetDesktopWindow()
                                       ? GetWindow(w, GW_OWNER)
                                       : GetAncestor(w, GA_PARENT))
            for (HWND d : FWindows)
                if (d == w) return true;
        return false;
    }
    void Forget(HWND hwnd) noexcept { std::erase(FWindows, hwnd); }

  private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) noexcept;

    HHOOK FHook;
    DWORD FError; // why there is no hook
    std::vector<HWND> FWindows;
};

TDestructionWatch& Watch() {
    thread_local TDestructionWatch watch;
    return watch;
}

LRESULT CALLBACK TDestructionWatch::Hook(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code == HCBT_DESTROYWND) {
        try {
            // Windows not of ours end unseen: what has gone is dropped here.
            std::vector<HWND>& windows = Watch().FWindows;
            std::erase_if(windows, [](HWND d) { return !IsWindow(d); });
            windows.push_back(reinterpret_cast<HWND>(wParam));
        } catch (...) {
            // Without room to note it, the window's object keeps its handle.
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool IsLifeMessage(UINT msg) noexcept {
    return msg == WM_NCCREATE || msg == WM_CREATE || msg == WM_DESTROY || msg == WM_NCDESTROY;
}

// The routed windows of this thread and their objects: a few at most.
class TRoutes {
  public:
    TRoutedWindow* Find(HWND hwnd) const noexcept {
        for (const TRoute& route : FRoutes)
            if (route.Window == hwnd) return route.Object;
        return nullptr;
    }
    void Add(HWND hwnd, TRoutedWindow* object) { FRoutes.push_back({hwnd, object}); }
    void Erase(HWND hwnd) noexcept {
        std::erase_if(FRoutes, [hwnd](const TRoute& route) { return route.Window == hwnd; });
    }
    // A window in the table that no longer exists, or nullptr.
    TRoutedWindow* Vanished() const noexcept {
        for (const TRoute& route : FRoutes)
            if (!IsWindow(route.Window)) return route.Object;
        return nullptr;
    }

  private:
    struct TRoute {
        HWND Window;
        TRoutedWindow* Object;
    };
    std::vector<TRoute> FRoutes;
};

TRoutes& Routes() {
    thread_local TRoutes routes;
    return routes;
}

thread_local TWindowProcCall* InnermostCall = nullptr;

} // namespace

TWindowProcCall::TWindowProcCall() noexcept
    : FSend(InSendMessageEx(nullptr)), FOuter(InnermostCall) {
    InnermostCall = this;
}

TWindowProcCall::~TWindowProcCall() {
    InnermostCall = FOuter;
}

bool TWindowProcCall::SentFromElsewhere() noexcept {
    const TWindowProcCall* call = InnermostCall;
    return call && call->FSend != ISMEX_NOSEND &&
           (!call->FOuter || call->FOuter->FSend == ISMEX_NOSEND);
}

void TWindow::SetBounds(int left, int top, int width, int height) {
    FBounds = {left, top, left + width, top + height};
    const bool outer = std::exchange(FPlacing, true);
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    FPlacing = outer;
    GetWindowRect(FHandle, &FPlaced);
}

void TWindow::Adopt(HWND handle) {
    FHandle = handle;
    ReadBounds();
}

void TWindow::ReadBounds() {
    RECT r{};
    GetWindowRect(FHandle, &r);
    if (HWND parent = GetParent(FHandle); parent && (GetWindowLongA(FHandle, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    FBounds = r;
    GetWindowRect(FHandle, &FPlaced);
}

TRoutedWindow::~TRoutedWindow() {
    DestroyHandle();
    // A window that could not be destroyed keeps no route to this object.
    if (FHandle) Routes().Erase(FHandle);
}

void TRoutedWindow::DestroyHandle() noexcept {
    if (HWND handle = Handle()) DestroyWindow(handle);
}

void TRoutedWindow::Forget() noexcept {
    Routes().Erase(FHandle);
    Watch().Forget(FHandle);
    FHandle = nullptr;
    WindowDestroyed();
}

void TRoutedWindow::DropVanishedWindows() noexcept {
    while (TRoutedWindow* gone = Routes().Vanished())
        gone->Forget();
}

void TRoutedWindow::CreateRouted(TCreationCalls& calls, const WNDCLASSEXA& windowClass,
                                 const TWindowParams& params) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (!GetClassInfoExA(windowClass.hInstance, windowClass.lpszClassName, &existing)) {
        WNDCLASSEXA routed = windowClass;
        routed.lpfnWndProc = &TRoutedWindow::WindowProc;
        if (!calls.RegisterWindowClass(routed))
            TCreationFailed::AfterFailedCall("register", windowClass.lpszClassName);
    }
    if (!Watch().Watching())
        throw TCreationFailed("cannot watch the windows' destruction", Watch().Error());
    // The handle is this object's from WM_NCCREATE on.
    TRoutedWindow* const outer = Creating;
    Creating = this;
    const bool created = calls.CreateWindowHandle(params) != nullptr;
    Creating = outer;
    if (!created || !Handle()) TCreationFailed::AfterFailedCall("create", params.ClassName);
    ReadBounds();
}

void TRoutedWindow::ShowPlaced(int command) noexcept {
    FShown = true;
    const bool outer = std::exchange(FPlacing, true);
    ShowWindow(FHandle, command);
    FPlacing = outer;
}

bool TRoutedWindow::InPlace(HWND owner) const noexcept {
    // Only calls that Wine answers from the process's own copy of its windows: this
    // runs after every message.
    const HWND h = FHandle;
    if (!h || !IsWindow(h) || GetAncestor(h, GA_PARENT) != GetDesktopWindow() ||
        GetWindow(h, GW_OWNER) != owner)
        return false;
    const LONG style = GetWindowLongA(h, GWL_STYLE);
    RECT r{};
    return !(style & WS_CHILD) && (FShown || !(style & WS_VISIBLE)) && GetWindowRect(h, &r) &&
           EqualRect(&r, &FPlaced);
}

void TRoutedWindow::PutBack(HWND owner) noexcept {
    const HWND h = FHandle;
    if (!h || !IsWindow(h)) return;
    const bool outer = std::exchange(FPlacing, true);
    const bool foreignParent = GetAncestor(h, GA_PARENT) != GetDesktopWindow();
    // Leaving a parent hides the window, and hiding it repaints the parent: a parent
    // of another thread that handles no messages would hold this thread there. Hidden
    // first without a repaint, it leaves the parent without a word to it.
    if (foreignParent)
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                         SWP_NOACTIVATE);
    // A window made a child is made a popup again before it leaves its parent.
    if (const LONG style = GetWindowLongA(h, GWL_STYLE); style & WS_CHILD)
        SetWindowLongA(h, GWL_STYLE, (style & ~WS_CHILD) | WS_POPUP);
    if (foreignParent) SetParent(h, nullptr);
    if (GetWindow(h, GW_OWNER) != owner)
        SetWindowLongPtrA(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // As visible as this program made it.
    const bool visible = GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE;
    const UINT show = FShown && !visible ? SWP_SHOWWINDOW : !FShown && visible ? SWP_HIDEWINDOW : 0;
    SetWindowPos(h, nullptr, FPlaced.left, FPlaced.top, FPlaced.right - FPlaced.left,
                 FPlaced.bottom - FPlaced.top, SWP_NOZORDER | SWP_NOACTIVATE | show);
    FPlacing = outer;
}

bool StartsSystemLoop(UINT msg, WPARAM wParam) noexcept {
    // The shell's request for a window menu is as good as any other program's message.
    constexpr UINT PopupSystemMenu = 0x0313;
    if ((msg >= WM_NCLBUTTONDOWN && msg <= WM_NCMBUTTONDBLCLK) ||
        (msg >= WM_NCXBUTTONDOWN && msg <= WM_NCXBUTTONDBLCLK))
        return true;
    // A close is no loop: it ends the window's program as any WM_CLOSE does.
    if (msg == WM_SYSCOMMAND) return (wParam & 0xFFF0) != SC_CLOSE;
    return msg == WM_CONTEXTMENU || msg == PopupSystemMenu;
}

LRESULT TRoutedWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (StartsSystemLoop(msg, wParam)) return 0;
    switch (msg) {
    case WM_WINDOWPOSCHANGING:
        // Only this program moves, sizes or shows its windows; others may still hide
        // them, or change their z-order.
        if (auto* pos = reinterpret_cast<WINDOWPOS*>(lParam); pos && !FPlacing) {
            pos->flags |= SWP_NOMOVE | SWP_NOSIZE;
            pos->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
        }
        break;
    // Default handling would hand it on to the owner or parent, which another program
    // may have set to a window of its own that never answers.
    case WM_APPCOMMAND: return 0;
    // Other programs find a window by its class and caption: only this thread names it.
    case WM_SETTEXT:
        if (TWindowProcCall::SentFromElsewhere()) return FALSE;
        break;
    default: break;
    }
    return DefWindowProcA(Handle(), msg, wParam, lParam);
}

LRESULT CALLBACK TRoutedWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam) noexcept {
    // The one place where a window and its object meet and part. A forged creation
    // or destruction message gets no handling at all: its pointers are not read, and
    // default handling could free what the window still uses.
    const TWindowProcCall call;
    TRoutedWindow* window = Routes().Find(hwnd);
    if (IsLifeMessage(msg)) {
        const bool creation = msg == WM_NCCREATE || msg == WM_CREATE;
        const bool sentFromElsewhere = InSendMessageEx(nullptr) != ISMEX_NOSEND;
        if (sentFromElsewhere || !(creation ? Creating != nullptr : Watch().BeingDestroyed(hwnd))) {
            // Maybe a real end that another thread started: the owner looks afterwards.
            if (window) window->MessageHandled();
            return 0;
        }
        if (msg == WM_NCCREATE && !window) {
            window = Creating;
            try {
                Routes().Add(hwnd, window);
            } catch (...) {
                return FALSE; // no room to route it: the creation fails
            }
            window->FHandle = hwnd;
        } else if (msg == WM_NCDESTROY) {
            if (window) window->Forget();
            Watch().Forget(hwnd);
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
    }
    if (!window) return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    try {
        result = window->HandleMessage(msg, wParam, lParam);
    } catch (...) {
        // A handler that failed drops its own work; the window goes on.
    }
    // Found again: the handling may have ended the window.
    if (TRoutedWindow* still = Routes().Find(hwnd)) still->MessageHandled();
    return result;
}

} // namespace forms
