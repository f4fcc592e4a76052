#include "window.h"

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
        : FHook(
              SetWindowsHookExA(WH_CBT, &TDestructionWatch::Hook, nullptr, GetCurrentThreadId())) {}
    TDestructionWatch(const TDestructionWatch&) = delete;
    TDestructionWatch& operator=(const TDestructionWatch&) = delete;
    ~TDestructionWatch() {
        if (FHook) UnhookWindowsHookEx(FHook);
    }

    bool Watching() const noexcept { return FHook != nullptr; }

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

} // namespace

void TWindow::SetBounds(int left, int top, int width, int height) {
    FBounds = {left, top, left + width, top + height};
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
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
}

TRoutedWindow::~TRoutedWindow() {
    DestroyHandle();
}

void TRoutedWindow::DestroyHandle() noexcept {
    if (HWND handle = Handle()) DestroyWindow(handle);
}

void TRoutedWindow::CreateRouted(TCreationCalls& calls, const WNDCLASSEXA& windowClass,
                                 const TWindowParams& params) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (!GetClassInfoExA(windowClass.hInstance, windowClass.lpszClassName, &existing)) {
        WNDCLASSEXA routed = windowClass;
        routed.lpfnWndProc = &TRoutedWindow::WindowProc;
        if (!calls.RegisterWindowClass(routed))
            throw TCreationFailed(std::string("cannot register ") + windowClass.lpszClassName);
    }
    if (!Watch().Watching()) throw TCreationFailed("cannot watch the windows' destruction");
    TWindowParams routed = params;
    routed.CreateParam = this;
    // The handle is this object's from WM_NCCREATE on.
    TRoutedWindow* const outer = Creating;
    Creating = this;
    const bool created = calls.CreateWindowHandle(routed) != nullptr;
    Creating = outer;
    if (!created || !Handle())
        throw TCreationFailed(std::string("cannot create ") + params.ClassName);
    ReadBounds();
}

LRESULT TRoutedWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // No modal loop of the system's: a menu, move or size loop runs a message loop of
    // its own, in which the end of the application is lost. Windows of this layer are
    // never moved, sized or given a menu by hand, and the shell's request for a
    // window menu (0x313) is as good as any other program's message.
    constexpr UINT PopupSystemMenu = 0x0313;
    const auto command = static_cast<UINT>(wParam & 0xFFF0);
    if (msg == PopupSystemMenu || msg == WM_CONTEXTMENU ||
        (msg == WM_SYSCOMMAND && (command == SC_KEYMENU || command == SC_MOUSEMENU ||
                                  command == SC_MOVE || command == SC_SIZE)))
        return 0;
    return DefWindowProcA(Handle(), msg, wParam, lParam);
}

LRESULT CALLBACK TRoutedWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam) noexcept {
    // The one place where a window and its object meet and part. A forged creation
    // or destruction message gets no handling at all: its pointers are not read, and
    // default handling could free what the window still uses.
    auto* window = reinterpret_cast<TRoutedWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (IsLifeMessage(msg)) {
        const bool creation = msg == WM_NCCREATE || msg == WM_CREATE;
        const bool sentFromElsewhere = InSendMessageEx(nullptr) != ISMEX_NOSEND;
        if (sentFromElsewhere || !(creation ? Creating != nullptr : Watch().BeingDestroyed(hwnd)))
            return 0;
        if (msg == WM_NCCREATE && !window) {
            window = Creating;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
            window->FHandle = hwnd;
        } else if (msg == WM_NCDESTROY) {
            Watch().Forget(hwnd);
            if (!window) return DefWindowProcA(hwnd, msg, wParam, lParam);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            window->FHandle = nullptr;
            window->WindowDestroyed();
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
    }
    if (!window) return DefWindowProcA(hwnd, msg, wParam, lParam);
    try {
        return window->HandleMessage(msg, wParam, lParam);
    } catch (...) {
        // A handler that failed drops its own work; the window goes on.
        return 0;
    }
}

} // namespace forms
