#include "window.h"

#include "fromelsewhere.h"

#include <string>
#include <utility>
#include <vector>

namespace forms {
namespace {

// The routed window whose CreateWindowEx runs on this thread: a creation message
// at any other time was sent or posted by someone else.
thread_local TRoutedWindow* Creating = nullptr;

// The windows the system is destroying on this thread, as its hook tells before it
// starts (no message can fake that); their children and owned windows go with them.
// The same hook keeps this thread's windows from being activated where that would
// wait on another thread.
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
    // Activating a window of this thread tells the window that has the foreground,
    // by a send to its thread under Wine, which a program that never answers holds for
    // ever (a focus moved by another program's keys or SetParent is enough). These
    // windows are never for the user to work with: while another thread has the
    // foreground, none of them is activated, as Windows would give a program in the
    // background no foreground either. The desktop's own window is no program's: it
    // has the foreground where none of theirs does (under Wine, as a session starts).
    if (code == HCBT_ACTIVATE) {
        const HWND foreground = GetForegroundWindow();
        if (foreground && foreground != GetDesktopWindow() &&
            GetWindowThreadProcessId(foreground, nullptr) != GetCurrentThreadId())
            return 1;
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

thread_local const TOwnMessage* InnermostOwn = nullptr;

} // namespace

TOwnMessage::TOwnMessage(HWND window, UINT msg, LPARAM lParam) noexcept
    : FWindow(window), FMsg(msg), FLParam(lParam), FOuter(InnermostOwn) {
    InnermostOwn = this;
}

TOwnMessage::~TOwnMessage() {
    InnermostOwn = FOuter;
}

bool DestroyedNow(HWND window) noexcept {
    return InSendMessageEx(nullptr) == ISMEX_NOSEND && Watch().BeingDestroyed(window);
}

bool TOwnMessage::Is(HWND window, UINT msg, LPARAM lParam) noexcept {
    for (const TOwnMessage* own = InnermostOwn; own; own = own->FOuter)
        if (own->FWindow == window && own->FMsg == msg && own->FLParam == lParam) return true;
    return false;
}

namespace {

// The styles the put-back keeps: the window styles of the high word. The low word is
// the class's own (a push button becomes the default one as the focus moves, by the
// system's doing on this thread), and visibility has a rule of its own.
constexpr LONG KeptStyles = static_cast<LONG>(0xFFFF0000u & ~static_cast<DWORD>(WS_VISIBLE));

} // namespace

void TWindow::SetBounds(int left, int top, int width, int height) {
    FBounds = {left, top, left + width, top + height};
    const bool outer = std::exchange(FPlacing, true);
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    FPlacing = outer;
    FPlaced = PlacedRect();
}

void TWindow::SetText(const std::string& text) {
    const TOwnMessage own(FHandle, WM_SETTEXT, reinterpret_cast<LPARAM>(text.c_str()));
    SetWindowTextA(FHandle, text.c_str());
}

void TWindow::Adopt(HWND handle) {
    FHandle = handle;
    Recorded();
}

RECT TWindow::PlacedRect() const noexcept {
    RECT r{};
    GetWindowRect(FHandle, &r);
    if (HWND parent = GetAncestor(FHandle, GA_PARENT);
        parent && (GetWindowLongA(FHandle, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void TWindow::Recorded() {
    FPlaced = FBounds = PlacedRect();
    const LONG style = GetWindowLongA(FHandle, GWL_STYLE);
    FStyle = style & KeptStyles;
    FExStyle = GetWindowLongA(FHandle, GWL_EXSTYLE);
    FShown = style & WS_VISIBLE;
}

void TWindow::ShowPlaced(int command) noexcept {
    FShown = command != SW_HIDE;
    const bool outer = std::exchange(FPlacing, true);
    ShowWindow(FHandle, command);
    FPlacing = outer;
}

bool TWindow::InPlace(HWND parent, HWND owner) const noexcept {
    // Only calls that Wine answers from the process's own copy of its windows: this
    // runs after every message.
    const HWND h = FHandle;
    if (!h || !IsWindow(h) || GetAncestor(h, GA_PARENT) != (parent ? parent : GetDesktopWindow()) ||
        GetWindow(h, GW_OWNER) != owner)
        return false;
    const LONG style = GetWindowLongA(h, GWL_STYLE);
    const RECT r = PlacedRect();
    return (style & KeptStyles) == FStyle && GetWindowLongA(h, GWL_EXSTYLE) == FExStyle &&
           (FShown || !(style & WS_VISIBLE)) && EqualRect(&r, &FPlaced);
}

bool TWindow::Attached(HWND parent, HWND owner) const noexcept {
    const HWND h = FHandle;
    return h && GetAncestor(h, GA_PARENT) == (parent ? parent : GetDesktopWindow()) &&
           GetWindow(h, GW_OWNER) == owner &&
           (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) == (FStyle & WS_CHILD);
}

void TWindow::PutBack(HWND parent, HWND owner) noexcept {
    const HWND h = FHandle;
    if (!h || !IsWindow(h)) return;
    const bool outer = std::exchange(FPlacing, true);
    const bool otherParent = GetAncestor(h, GA_PARENT) != (parent ? parent : GetDesktopWindow());
    // The styles first: a top-level window made a child leaves its parent as a popup
    // again, a child made a popup comes back as a child, and the frame the size
    // depends on is ours again before the size is.
    const LONG style = GetWindowLongA(h, GWL_STYLE);
    const LONG restored = (style & ~KeptStyles) | FStyle;
    if (restored != style) SetWindowLongA(h, GWL_STYLE, restored);
    // Topmost is a place in the z-order, which only SetWindowPos changes.
    const LONG exStyle = GetWindowLongA(h, GWL_EXSTYLE);
    const LONG topmost = exStyle & WS_EX_TOPMOST;
    const bool topmostChanged = topmost != (FExStyle & WS_EX_TOPMOST);
    if ((exStyle & ~WS_EX_TOPMOST) != (FExStyle & ~WS_EX_TOPMOST))
        SetWindowLongA(h, GWL_EXSTYLE, (FExStyle & ~WS_EX_TOPMOST) | topmost);
    // This thread carries out SetParent of its own window: the old parent is not told,
    // and no activation that would tell the foreground window passes the watch's hook,
    // so nothing waits on the window another program chose.
    if (otherParent) SetParent(h, parent);
    // An owned window stays above its owner: Wine keeps one topmost when its owner was
    // made topmost too and has been put back first, right below it, where the window's
    // own SetWindowPos leaves it (Windows makes it non-topmost with its owner). Unowned
    // for that one call, it leaves the topmost band as any window does.
    bool zOrder = topmostChanged;
    if (zOrder && !(FExStyle & WS_EX_TOPMOST) && owner) {
        SetWindowLongPtrA(h, GWLP_HWNDPARENT, 0);
        SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        zOrder = false;
    }
    if (GetWindow(h, GW_OWNER) != owner)
        SetWindowLongPtrA(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // Minimized or maximized, which no style alone undoes: a show command restores
    // it, and a window this program never showed is hidden again at once.
    if (GetWindowLongA(h, GWL_STYLE) & (WS_MINIMIZE | WS_MAXIMIZE) & ~FStyle) {
        ShowWindow(h, SW_SHOWNOACTIVATE);
        if (!FShown) ShowWindow(h, SW_HIDE);
    }
    // As visible as this program made it.
    const bool visible = GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE;
    const UINT show = FShown && !visible ? SWP_SHOWWINDOW : !FShown && visible ? SWP_HIDEWINDOW : 0;
    const HWND after = (FExStyle & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST;
    // SWP_FRAMECHANGED: styles set with SetWindowLong take effect only so, by the
    // system's documented rule (Wine applies them at once).
    SetWindowPos(h, after, FPlaced.left, FPlaced.top, FPlaced.right - FPlaced.left,
                 FPlaced.bottom - FPlaced.top,
                 SWP_NOACTIVATE | SWP_FRAMECHANGED | show | (zOrder ? 0 : SWP_NOZORDER));
    FPlacing = outer;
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

const TRoutedWindow* TRoutedWindow::Routed(HWND window) noexcept {
    return Routes().Find(window);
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
    Recorded();
}

bool StartsSystemLoop(UINT msg, WPARAM wParam) noexcept {
    // The shell's request for a window menu is as good as any other program's message.
    constexpr UINT PopupSystemMenu = 0x0313;
    // The frame's extra buttons open no loop: their default handling is a WM_APPCOMMAND,
    // which the windows drop.
    if (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCMBUTTONDBLCLK) return true;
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
    default: break;
    }
    return DefWindowProcA(Handle(), msg, wParam, lParam);
}

bool TRoutedWindow::Takes(UINT msg, WPARAM /*wParam*/, LPARAM lParam) const noexcept {
    return msg == WM_SETTEXT && TOwnMessage::Is(Handle(), msg, lParam);
}

LRESULT CALLBACK TRoutedWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam) noexcept {
    // The one place where a window and its object meet and part. A forged creation
    // or destruction message gets no handling at all: its pointers are not read, and
    // default handling could free what the window still uses.
    TRoutedWindow* window = Routes().Find(hwnd);
    const bool life = IsLifeMessage(msg);
    if (life) {
        const bool creation = msg == WM_NCCREATE || msg == WM_CREATE;
        if (creation ? InSendMessageEx(nullptr) != ISMEX_NOSEND || !Creating
                     : !DestroyedNow(hwnd)) {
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
    // What a window does is the same whoever sends the message: a thread that waits in
    // a send takes every send, from anyone, nested in its own call, so the sender cannot
    // be told. Anything else is refused from all: a new caption (other programs find
    // the window by it), a pointer, a handle, a procedure, a command.
    const bool taken =
        life || (window->AttachedAsMade() ? FromTheSystem(TReceiver::Frame, msg, wParam, lParam) ||
                                                window->Takes(msg, wParam, lParam)
                                          : window->TakesWhileDetached(msg));
    if (!taken) {
        window->MessageHandled();
        return 0;
    }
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
