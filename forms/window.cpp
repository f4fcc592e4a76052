#include "window.h"

namespace forms {

void TWindow::SetBounds(int left, int top, int width, int height) {
    FBounds = {left, top, left + width, top + height};
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWindow::Adopt(HWND handle) {
    FHandle = handle;
    RECT r{};
    GetWindowRect(handle, &r);
    if (HWND parent = GetParent(handle); parent && (GetWindowLongA(handle, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    FBounds = r;
}

TRoutedWindow::~TRoutedWindow() {
    DestroyHandle();
}

void TRoutedWindow::DestroyHandle() noexcept {
    if (HWND handle = Handle()) {
        Forget();
        DestroyWindow(handle);
    }
}

void TRoutedWindow::ReleaseHandle() noexcept {
    if (HWND handle = Handle()) {
        Forget();
        FReleased = true;
        SetWindowLongPtrA(handle, GWLP_USERDATA, 0);
    }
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
    TWindowParams routed = params;
    routed.CreateParam = this;
    const HWND handle = calls.CreateWindowHandle(routed);
    if (!handle) throw TCreationFailed(std::string("cannot create ") + params.ClassName);
    Adopt(handle);
}

LRESULT TRoutedWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(Handle(), msg, wParam, lParam);
}

LRESULT CALLBACK TRoutedWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam) noexcept {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* window = reinterpret_cast<TRoutedWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    // Before the handle is adopted (creation) and after it is given up (destruction),
    // the object is not whole: the default handling applies.
    if (!window || window->Handle() != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
    try {
        return window->HandleMessage(msg, wParam, lParam);
    } catch (...) {
        // A handler that failed drops its own work; the window goes on.
        return 0;
    }
}

} // namespace forms
