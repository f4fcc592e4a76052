#include "creationcalls.h"

namespace forms {

ATOM TCreationCalls::RegisterWindowClass(const WNDCLASSEXA& windowClass) {
    return RegisterClassExA(&windowClass);
}

HWND TCreationCalls::CreateWindowHandle(const TWindowParams& p) {
    return CreateWindowExA(p.ExStyle, p.ClassName, p.Text, p.Style, p.Left, p.Top, p.Width,
                           p.Height, p.Parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

HFONT TCreationCalls::CreateFontHandle(int height, const char* faceName) {
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                       faceName);
}

TCreationCalls& SystemCreationCalls() {
    static TCreationCalls calls;
    return calls;
}

} // namespace forms
