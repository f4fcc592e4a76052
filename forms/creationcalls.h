// The Win32 calls that create what a form needs, and the screen's DPI it is sized
// by. The layer makes every such call through this interface, so that a test build
// can make any one of them fail, or give any DPI.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace forms {

// The DPI a form's design is laid out at.
inline constexpr UINT DesignDpi = 96;

struct TWindowParams {
    DWORD ExStyle;
    const char* ClassName;
    const char* Text;
    DWORD Style;
    int Left, Top, Width, Height;
    HWND Parent;
};

class TCreationCalls {
  public:
    virtual ~TCreationCalls() = default;
    // 0 when the class cannot be registered.
    virtual ATOM RegisterWindowClass(const WNDCLASSEXA& windowClass);
    // nullptr when the window cannot be created.
    virtual HWND CreateWindowHandle(const TWindowParams& params);
    // nullptr when there is no such font; the controls then keep the system font.
    virtual HFONT CreateFontHandle(int height, const char* faceName);
    // The DPI of the window's screen: its own where the system tells (Windows 10 on,
    // for a program aware of each screen's DPI), else the system's.
    virtual UINT WindowDpi(HWND window);
};

// The calls as the system makes them.
TCreationCalls& SystemCreationCalls();

// Something a form needs could not be created, with the system's error code.
class TCreationFailed : public std::runtime_error {
  public:
    TCreationFailed(const std::string& what, DWORD error)
        : std::runtime_error(what + " (" + std::to_string(error) + ")"), FError(error) {}
    DWORD Error() const noexcept { return FError; }

    // Throws for the call that has just failed, "cannot DOING NAME", with the thread's
    // last error read before anything else can change it.
    [[noreturn]] static void AfterFailedCall(const char* doing, const char* name) {
        const DWORD error = GetLastError();
        throw TCreationFailed(std::string("cannot ") + doing + " " + name, error);
    }

  private:
    DWORD FError;
};

} // namespace forms
