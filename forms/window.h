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

// A message this program sends one of its own windows, for as long as the object
// lives: it names this program's own memory (a text, a structure), which a send from
// another thread or process reaches only as a copy at another address, and a post
// not at all. So a window takes from this path alone what it refuses whoever else
// asks (a new text): no other sender can take it.
class TOwnMessage {
  public:
    TOwnMessage(HWND window, UINT msg, LPARAM lParam) noexcept;
    TOwnMessage(const TOwnMessage&) = delete;
    TOwnMessage& operator=(const TOwnMessage&) = delete;
    ~TOwnMessage();

    // Whether such a message to such a window is one of these now.
    static bool Is(HWND window, UINT msg, LPARAM lParam) noexcept;

  private:
    HWND FWindow;
    UINT FMsg;
    LPARAM FLParam;
    const TOwnMessage* FOuter;
};

// Whether this thread's own destruction of the window (or of a window it goes with)
// runs now: a destruction message that anyone sent or posted is none.
bool DestroyedNow(HWND window) noexcept;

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

    // The window's text, as only this program sets it (TOwnMessage).
    void SetText(const std::string& text);

    // Whether the window is still as this program made it: the child of parent (a
    // top-level window for nullptr) owned by owner, with the styles it was created
    // with, where this program placed it and as large as the system then kept it, and
    // out of view unless this program showed it.
    bool InPlace(HWND parent, HWND owner) const noexcept;
    // Puts it back so, whatever another program did to it.
    void PutBack(HWND parent, HWND owner) noexcept;
    // Whether it still has the parent and owner this program gave it, and is a child
    // window exactly when it was made one: else default handling would hand messages
    // on to a window of whoever made the change, which may never answer.
    bool Attached(HWND parent, HWND owner) const noexcept;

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

    // Whether the window takes a message beyond what the system sends every window of
    // its kind (FromTheSystem), whoever sends it: its program's own protocol, what
    // this program's own code sends it (TOwnMessage, its own font, its own controls'
    // notifications).
    virtual bool Takes(UINT msg, WPARAM wParam, LPARAM lParam) const noexcept;

    // Whether the window is where this program put it (TWindow::Attached). One that is
    // not handles nothing but its end (its life messages, a close, the end of the
    // session) and its program's protocol, none of which default handling sees, until
    // the loop has put it back.
    virtual bool AttachedAsMade() const noexcept { return true; }
    virtual bool TakesWhileDetached(UINT /*msg*/) const noexcept { return false; }

  protected:
    // Registers the class once and creates the window, routed to this object from
    // WM_NCCREATE on. Throws TCreationFailed.
    void CreateRouted(TCreationCalls& calls, const WNDCLASSEXA& windowClass,
                      const TWindowParams& params);

    // May throw: nothing passes the window procedure, which gives 0 for a message
    // whose handling failed. Only what the system sends and what the window Takes
    // reach it, from whichever thread or process. The default keeps the window where
    // and as visible as this program placed it, and drops what would start a modal
    // loop.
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
