// A window handle owned by one object; destroyed with it.
#pragma once

#include <windows.h>

#include <string>

namespace forms {

class TWindow {
  public:
    TWindow() = default;
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;
    virtual ~TWindow() { Destroy(); }

    HWND Handle() const { return FHandle; }

    int Left() const { return FBounds.left; }
    int Top() const { return FBounds.top; }
    int Width() const { return FBounds.right - FBounds.left; }
    int Height() const { return FBounds.bottom - FBounds.top; }
    void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
    void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
    void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
    void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
    void SetBounds(int left, int top, int width, int height);

    std::string Text() const;
    void SetText(const std::string& text) { SetWindowTextA(FHandle, text.c_str()); }

  protected:
    void Adopt(HWND handle);
    void Destroy();

  private:
    HWND FHandle = nullptr;
    RECT FBounds{}; // as requested; the platform may keep a window larger
};

} // namespace forms
