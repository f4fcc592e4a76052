#include "window.h"

namespace forms {

void TWindow::SetBounds(int left, int top, int width, int height) {
    FBounds = {left, top, left + width, top + height};
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string TWindow::Text() const {
    std::string text(static_cast<size_t>(GetWindowTextLengthA(FHandle)) + 1, '\0');
    text.resize(
        static_cast<size_t>(GetWindowTextA(FHandle, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TWindow::Adopt(HWND handle) {
    FHandle = handle;
    RECT r{};
    GetWindowRect(handle, &r);
    if (HWND parent = GetParent(handle); parent && (GetWindowLongA(handle, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    FBounds = r;
}

void TWindow::Destroy() {
    if (FHandle) DestroyWindow(FHandle);
    FHandle = nullptr;
}

} // namespace forms
