// Windows as objects. A TWindow is a handle with the bounds last asked for; a
// TRoutedWindow is one of our own classes whose messages reach a virtual method.
#pragma once

#include "creationcalls.h"

#include <windows.h>

#include <string>

namespace forms {

// Whether default handling of a message would start a modal loop of the system's (a
// menu, move, size or scroll loop, or a button tracked in the frame), which runs a
// message loop of its own in which the end of the application can be lost. Windows
// of this layer are never shown for the user to work with, so they drop all of them,
// whatever another program sends.
bool StartsSystemLoop(UINT msg, WPARAM wParam) noexcept;

// One call of a window procedure of this layer, for as long as it runs: the calls of
// a thread nest, as handling one message sends others.
class TWindowProcCall {
  public:
    TWindowProcCall() noexcept;
    TWindowProcCall(const TWindowProcCall&) = delete;
    TWindowProcCall& operator=(const TWindowProcCall&) = delete;
    ~TWindowProcCall();

    // Whether the message of the innermost call came from another thread or process.
    // The system's InSendMessageEx says so also of every message that handling such a
    // message sends on this thread itself: only a call that began another thread's
    // send, outside any or within the handling of one of this thread's own, is one.
    static bool SentFromElsewhere() noexcept;

  private:
    DWORD FSend;
    TWindowProcCall* FOuter;
};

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

    // Whether the window is still as this program made it: the child of parent (a
    // top-level window for nullptr) owned by owner, with the styles it was created
    // with, where this program placed it and as large as the system then kept it, and
    // out of view unless this program showed it.
    bool InPlace(HWND parent, HWND owner) const noexcept;
    // Puts it back so, whatever another program did to it.
    void PutBack(HWND parent, HWND owner) noexcept;

  protected:
    // Takes a window of a system class created for this object as it is now.
    void Adopt(HWND handle);
    // Notes the window as created: its bounds, styles and visibility.
    void Recorded();
    // Shows or hides the window as this program's own placing.
    void ShowPlaced(int command) noexcept;
    // While true, the window is being placed or shown by this program itself.
    bool FPlacing = false;

  private:
    friend class TRoutedWindow;
    // The window's rectangle as SetWindowPos takes it: in its parent's client area
    // for a child, on the screen otherwise.
    RECT PlacedRect() const noexcept;

    HWND FHandle = nullptr;
    RECT FBounds{};  // as requested; the platform may keep a window larger
    RECT FPlaced{};  // as the platform placed it then (PlacedRect)
    LONG FStyle = 0; // the window styles of the high word, but visibility
    LONG FExStyle = 0;
    bool FShown = false; // by this program
};

// The window routes to its object from WM_NCCREATE to WM_NCDESTROY, and the object
// holds its handle for exactly that time, however the window ends. The object is
// found in a table of the window's thread, never in window memory, which any program
// may rewrite. Only the window's own creation and destruction fill and empty that
// table: those messages sent from another thread or process, or posted, change
// nothing and answer 0. A window that has gone without its own destruction reaching
// it (another program's parent window took it along) is forgotten by
// DropVanishedWindows.
class TRoutedWindow : public TWindow {
  public:
    ~TRoutedWindow() override;

    // Destroys the window, if it still exists. The messages of its destruction reach
    // the object as it is then: owners call it while the object is whole.
    void DestroyHandle() noexcept;

    // Every window of this thread's table that no longer exists leaves it, as if its
    // own destruction had reached it.
    static void DropVanishedWindows() noexcept;

    // The object of a routed window of this thread, or nullptr.
    static const TRoutedWindow* Routed(HWND window) noexcept;

    // Whether the window takes a message of its program's own protocol from another
    // thread or process, beside what the system sends (FromTheSystem).
    virtual bool TakesFromElsewhere(UINT /*msg*/) const noexcept { return false; }

  protected:
    // Registers the class once and creates the window, routed to this object from
    // WM_NCCREATE on. Throws TCreationFailed.
    void CreateRouted(TCreationCalls& calls, const WNDCLASSEXA& windowClass,
                      const TWindowParams& params);

    // May throw: nothing passes the window procedure, which gives 0 for a message
    // whose handling failed. Only what the system sends, and the window's own protocol,
    // reach it from another thread or process. The default keeps the window where and
    // as visible as this program placed it, and drops what would start a modal loop.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // After each message the window procedure handled, whatever its source.
    virtual void MessageHandled() noexcept {}

    // The window has gone (its own WM_NCDESTROY, or found gone); the handle is
    // already cleared.
    virtual void WindowDestroyed() noexcept {}

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    void Forget() noexcept;
};

} // namespace forms
