/*
 * Passes each request straight to the ANSI Win32 call and returns its result at once, so the last
 * error is still there for TCreationFailed::AfterFailedCall.
 */
#include "creationcalls.h"

namespace forms {

ATOM TCreationCalls::RegisterWindowClass(const WNDCLASSEXA& windowClass) {
    return RegisterClassExA(&windowClass);
}

HWND TCreationCalls::CreateWindowHandle(const TWindowParams& p) {
    // The null menu gives a child window the id 0, so TForm::HandleMessage tells controls apart by
    // handle.
    return CreateWindowExA(p.ExStyle, p.ClassName, p.Text, p.Style, p.Left, p.Top, p.Width,
                           p.Height, p.Parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

HFONT TCreationCalls::CreateFontHandle(int height, const char* faceName) {
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                       faceName);
}

UINT TCreationCalls::WindowDpi(HWND window) {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up once at run time: a direct import would keep the program from loading where user32
    // lacks it.
    static const auto getDpi = reinterpret_cast<TGetDpiForWindow>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (getDpi)
        if (const UINT dpi = getDpi(window)) return dpi;
    UINT dpi = DesignDpi;
    if (HDC screen = GetDC(nullptr)) {
        dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
    // Never 0, which TForm::Scaled would turn into zero sizes; at 144, 10 design pixels become 15.
    return dpi ? dpi : DesignDpi;
}

TCreationCalls& SystemCreationCalls() {
    static TCreationCalls calls;
    return calls;
}

} // namespace forms
