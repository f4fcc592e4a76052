#include "controls.h"

#include "accessiblename.h"
#include "form.h"

#include <utility>
#include <vector>

namespace forms {
namespace {

// The system's procedure of each control of this thread, and its name for assistive
// technology: kept here, since window memory is any program's to rewrite.
struct TControlEntry {
    HWND Window;
    WNDPROC System;
    std::wstring AccessibleName;
    TForm* Form; // its parent, where this program put it
};
thread_local std::vector<TControlEntry> Controls;

TControlEntry* EntryOf(HWND hwnd) noexcept {
    for (TControlEntry& entry : Controls)
        if (entry.Window == hwnd) return &entry;
    return nullptr;
}

// What another thread or process may have a control of ours handle: what the system
// itself sends or posts for drawing, the mouse, the keyboard and focus, and what
// assistive technology asks and does (the text, which the system copies to whoever
// asks, the accessible object, and a button's press, which is how its standard
// object presses one). The rest carries a pointer, a handle or a
// callback to be taken at its word (EM_SETWORDBREAKPROC, EM_SETHANDLE, WM_SETTEXT,
// WM_SETFONT), or work that holds the thread (EM_SETMARGINS with EM_SCROLLCARET), or
// changes what the panel is: none of it is another program's to ask.
bool AllowedFromElsewhere(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    constexpr UINT SystemTimer = 0x0118; // the caret's blink
    // A control character is an edit's clipboard or undo key (Ctrl+V, C, X, Z): the
    // edits only show values, and the clipboard's owner, another program's window, may
    // never answer. A posted character cannot be told from a person's.
    if ((msg == WM_CHAR || msg == WM_UNICHAR) && (wParam < 0x20 || wParam == 0x7F)) return false;
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST))
        return true;
    switch (msg) {
    // The system's own WM_PAINT names no device context: a control paints into the
    // one it is given, and another program's is no handle of this process at all.
    case WM_PAINT: return wParam == 0;
    case WM_NULL:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_MOUSEACTIVATE:
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
    case WM_INPUTLANGCHANGEREQUEST:
    case WM_INPUTLANGCHANGE:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_GETOBJECT:
    case BM_CLICK: return true;
    // A timer of the system's own, never one with a procedure to call.
    case WM_TIMER:
    case SystemTimer: return lParam == 0;
    default: return false;
    }
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    const TControlEntry* entry = EntryOf(hwnd);
    if (!entry) return DefWindowProcA(hwnd, msg, wParam, lParam);
    const WNDPROC system = entry->System;
    const TWindowProcCall call;
    // Default handling hands much to the parent (the cursor, a click's activation, the
    // wheel, Alt+Space, a button's colours), and another program may have made its own
    // window the parent, one that never answers: until the loop has put the control
    // back, it handles nothing but its end.
    if (msg != WM_DESTROY && msg != WM_NCDESTROY &&
        GetAncestor(hwnd, GA_PARENT) != entry->Form->Handle()) {
        entry->Form->ControlMoved();
        return 0;
    }
    if (TWindowProcCall::SentFromElsewhere() && !AllowedFromElsewhere(msg, wParam, lParam))
        return 0;
    // An edit's context menu is a modal loop too.
    if (StartsSystemLoop(msg, wParam)) return 0;
    if (LRESULT named = 0;
        msg == WM_GETOBJECT && AnswerWithName(hwnd, wParam, lParam, entry->AccessibleName, named))
        return named;
    if (msg == WM_NCDESTROY)
        std::erase_if(Controls, [hwnd](const TControlEntry& e) { return e.Window == hwnd; });
    return CallWindowProcA(system, hwnd, msg, wParam, lParam);
}

} // namespace

bool TakesQueuedMessage(const MSG& message) noexcept {
    // A timer message with a procedure would have DispatchMessage call it, and the
    // service sets no timer: such a message was posted by someone, with any address.
    constexpr UINT SystemTimer = 0x118; // WM_SYSTIMER, the system's own (the caret's)
    if ((message.message == WM_TIMER || message.message == SystemTimer) && message.lParam != 0)
        return false;
    return !EntryOf(message.hwnd) ||
           AllowedFromElsewhere(message.message, message.wParam, message.lParam);
}

TControl::TControl(TForm& parent, const char* windowClass, DWORD style, DWORD exStyle,
                   TBounds bounds, const std::string& text)
    : FDesignBounds(bounds) {
    // Each new sibling goes to the bottom of the z-order, so creation order is tab order.
    const TBounds b = parent.Scaled(bounds);
    const HWND handle = parent.Calls().CreateWindowHandle(
        {exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, b.Left,
         b.Top, b.Width, b.Height, parent.Handle()});
    if (!handle) TCreationFailed::AfterFailedCall("create", windowClass);
    Adopt(handle);
    Controls.push_back(
        {handle, reinterpret_cast<WNDPROC>(GetWindowLongPtrA(handle, GWLP_WNDPROC)), {}, &parent});
    if (!SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlProc))) {
        Controls.pop_back(); // no system call: the last error stays
        TCreationFailed::AfterFailedCall("filter", windowClass);
    }
    parent.AddControl(*this);
}

void TControl::SetAccessibleName(const std::string& name) {
    TControlEntry* entry = EntryOf(Handle());
    if (!entry) return;
    std::wstring wide(name.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                            static_cast<int>(wide.size()))));
    entry->AccessibleName = std::move(wide);
}

TButton::TButton(TForm& parent, TBounds bounds, const std::string& caption)
    : TControl(parent, "BUTTON", BS_PUSHBUTTON, 0, bounds, caption) {}

void TButton::Command(WORD notification) {
    if (notification == BN_CLICKED && OnClick) OnClick();
}

TEdit::TEdit(TForm& parent, TBounds bounds, const std::string& text)
    : TControl(parent, "EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, bounds, text) {}

} // namespace forms
