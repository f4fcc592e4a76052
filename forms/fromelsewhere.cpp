#include "fromelsewhere.h"

#include "controls.h"
#include "window.h"

namespace forms {
namespace {

constexpr UINT SystemTimer = 0x0118; // WM_SYSTIMER, the system's own (the caret's blink)
constexpr UINT SyncPaint = 0x0088;   // WM_SYNCPAINT, painting across threads

bool InRange(UINT msg, UINT first, UINT last) noexcept {
    return msg >= first && msg <= last;
}

// Input as the system posts it: the mouse in the client area and the frame, its
// hovering and leaving, and the keyboard.
bool IsInput(UINT msg) noexcept {
    return InRange(msg, WM_MOUSEFIRST, WM_MOUSELAST) || InRange(msg, WM_KEYFIRST, WM_KEYLAST) ||
           InRange(msg, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK) ||
           InRange(msg, WM_NCXBUTTONDOWN, WM_NCXBUTTONDBLCLK) ||
           InRange(msg, WM_NCMOUSEHOVER, WM_MOUSELEAVE);
}

// A window's placing, showing and styles as the system carries out SetWindowPos,
// ShowWindow and SetWindowLong on the window's own thread (this program's calls and
// any other's), its structures reaching the window as copies.
bool IsPlacing(UINT msg) noexcept {
    switch (msg) {
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_GETMINMAXINFO:
    case WM_NCCALCSIZE:
    case WM_MOVE:
    case WM_SIZE:
    case WM_SHOWWINDOW:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
    case WM_ENABLE:
    case WM_CHILDACTIVATE: return true;
    default: return false;
    }
}

// What the system sends or posts to any window: drawing, input, focus, the cursor,
// the keyboard's language, the questions of anyone who reads a window (its text,
// which the system copies to whoever asks, and its accessible object).
bool ToAnyWindow(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    // A control character is an edit's clipboard or undo key (Ctrl+V, C, X, Z): the
    // edits only show values, and the clipboard's owner, another program's window, may
    // never answer. A posted character cannot be told from a person's.
    if ((msg == WM_CHAR || msg == WM_UNICHAR) && (wParam < 0x20 || wParam == 0x7F)) return false;
    if (IsInput(msg)) return true;
    switch (msg) {
    // The system's own WM_PAINT names no device context: a window paints into the one
    // it is given, and another program's is no handle of this process at all.
    case WM_PAINT: return wParam == 0;
    // A timer of the system's own, never one with a procedure to call.
    case WM_TIMER:
    case SystemTimer: return lParam == 0;
    case WM_NULL:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case SyncPaint:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_MOUSEACTIVATE:
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
    case WM_INPUTLANGCHANGEREQUEST:
    case WM_INPUTLANGCHANGE:
    case WM_GETFONT:
    case WM_QUERYUISTATE:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_GETOBJECT: return true;
    default: return IsPlacing(msg);
    }
}

// What only a top-level window is sent: its restoring, activation, the settings every top-level
// window is told of, the end of the session, a close (a system command: the frame's
// filter drops those that would start a modal loop), and the questions of the shell.
bool ToFrame(UINT msg) noexcept {
    switch (msg) {
    case WM_QUERYOPEN: // a minimized window restored
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
    case WM_SETTINGCHANGE:
    case WM_DEVMODECHANGE:
    case WM_FONTCHANGE:
    case WM_TIMECHANGE:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_THEMECHANGED:
    case WM_DPICHANGED:
    case WM_POWERBROADCAST:
    case WM_DEVICECHANGE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_CLOSE:
    case WM_SYSCOMMAND:
    case WM_GETICON:
    case WM_QUERYDRAGICON: return true;
    default: return false;
    }
}

// What the system sends a control beyond that: a button's press, as assistive
// technology's standard object makes it, and its pushed look as it works; and as a
// form's dialog keys move the focus (IsDialogMessage), its question for the keys a
// control wants (the message it names reaches the control as a copy when sent from
// elsewhere, and cannot be posted), the edit's selection, and which push button is
// the default one, a push button still.
bool ToControl(UINT msg, WPARAM wParam) noexcept {
    switch (msg) {
    case BM_CLICK:
    case BM_SETSTATE:
    case EM_SETSEL:
    case WM_GETDLGCODE: return true;
    case BM_SETSTYLE: return (wParam & BS_TYPEMASK) <= BS_DEFPUSHBUTTON;
    default: return false;
    }
}

} // namespace

bool FromTheSystem(TReceiver receiver, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (ToAnyWindow(msg, wParam, lParam)) return true;
    switch (receiver) {
    case TReceiver::Frame: return ToFrame(msg);
    case TReceiver::Control: return ToControl(msg, wParam);
    }
    return false;
}

bool TakesQueuedMessage(const MSG& message) noexcept {
    const UINT msg = message.message;
    if ((msg == WM_TIMER || msg == SystemTimer) && message.lParam != 0) return false;
    if (!message.hwnd) return msg == WM_NULL;
    if (IsControl(message.hwnd))
        return FromTheSystem(TReceiver::Control, msg, message.wParam, message.lParam);
    if (const TRoutedWindow* window = TRoutedWindow::Routed(message.hwnd))
        return FromTheSystem(TReceiver::Frame, msg, message.wParam, message.lParam) ||
               window->Takes(msg, message.wParam, message.lParam);
    // Not of this layer: the system's own windows of this thread (its input method's,
    // COM's) take their messages as they come.
    return true;
}

} // namespace forms
