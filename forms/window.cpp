#include "window.h"

namespace forms {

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
    TWindowParams routed = params;
    routed.CreateParam = this;
    // The handle is this object's from WM_NCCREATE on.
    if (!calls.CreateWindowHandle(routed) || !Handle())
        throw TCreationFailed(std::string("cannot create ") + params.ClassName);
    ReadBounds();
}

LRESULT TRoutedWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(Handle(), msg, wParam, lParam);
}

LRESULT CALLBACK TRoutedWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam) noexcept {
    // The one place where a window and its object meet and part.
    if (msg == WM_NCCREATE) {
        auto* created = static_cast<TRoutedWindow*>(
            reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        created->FHandle = hwnd;
    }
    auto* window = reinterpret_cast<TRoutedWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!window) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        window->FHandle = nullptr;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    try {
        return window->HandleMessage(msg, wParam, lParam);
    } catch (...) {
        // A handler that failed drops its own work; the window goes on.
        return 0;
    }
}

} // namespace forms
