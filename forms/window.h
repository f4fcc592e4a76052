// Windows as objects. A TWindow is a handle with the bounds last asked for; a
// TRoutedWindow is one of our own classes whose messages reach a virtual method.
#pragma once

#include "creationcalls.h"

#include <windows.h>

#include <string>

namespace forms {

class TWindow {
  public:
    TWindow() = default;
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;
    virtual ~TWindow() = default;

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

    void SetText(const std::string& text) { SetWindowTextA(FHandle, text.c_str()); }

  protected:
    // Takes a window of a system class created for this object, and the bounds it got.
    void Adopt(HWND handle);
    void ReadBounds();

  private:
    friend class TRoutedWindow;
    HWND FHandle = nullptr;
    RECT FBounds{}; // as requested; the platform may keep a window larger
};

// The window routes to its object from WM_NCCREATE to WM_NCDESTROY, and the object
// holds its handle for exactly that time, however the window ends. Only the
// window's own creation and destruction set and clear the routing: those messages
// sent from another thread or process, or posted, change nothing and answer 0.
class TRoutedWindow : public TWindow {
  public:
    ~TRoutedWindow() override;

    // Destroys the window, if it still exists. The messages of its destruction reach
    // the object as it is then: owners call it while the object is whole.
    void DestroyHandle() noexcept;

  protected:
    // Registers the class once and creates the window, routed to this object from
    // WM_NCCREATE on. Throws TCreationFailed.
    void CreateRouted(TCreationCalls& calls, const WNDCLASSEXA& windowClass,
                      const TWindowParams& params);

    // May throw: nothing passes the window procedure, which gives 0 for a message
    // whose handling failed.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // The window has gone (its own WM_NCDESTROY); the handle is already cleared.
    virtual void WindowDestroyed() noexcept {}

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
};

} // namespace forms
