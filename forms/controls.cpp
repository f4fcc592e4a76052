#include "controls.h"

#include "accessiblename.h"
#include "form.h"
#include "fromelsewhere.h"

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

// The control whose own procedure runs now on this thread, innermost.
thread_local HWND Notifying = nullptr;

// What a control takes beyond what the system sends every control: what this
// program's own code sends it, its text (TOwnMessage) and its form's font.
bool TakesOwn(const TControlEntry& entry, HWND hwnd, UINT msg, WPARAM wParam,
              LPARAM lParam) noexcept {
    switch (msg) {
    case WM_SETTEXT: return TOwnMessage::Is(hwnd, msg, lParam);
    case WM_SETFONT: return entry.Form->IsOwnFont(wParam);
    default: return false;
    }
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    const TControlEntry* entry = EntryOf(hwnd);
    if (!entry) return DefWindowProcA(hwnd, msg, wParam, lParam);
    const WNDPROC system = entry->System;
    TForm* const form = entry->Form;
    // Default handling hands much to the parent (the cursor, a click's activation, the
    // wheel, Alt+Space, a button's colours), and another program may have made its own
    // window the parent, one that never answers: until the loop has put the control
    // back, it handles nothing but its end.
    const bool end = msg == WM_DESTROY || msg == WM_NCDESTROY;
    if (end) {
        // A forged end would free what the control still uses.
        if (!DestroyedNow(hwnd)) return 0;
    } else if (GetAncestor(hwnd, GA_PARENT) != entry->Form->Handle()) {
        entry->Form->ControlMoved();
        return 0;
    } else if (!FromTheSystem(TReceiver::Control, msg, wParam, lParam) &&
               !TakesOwn(*entry, hwnd, msg, wParam, lParam)) {
        // The same whoever sends it: what the system sends a control, and this
        // program's own.
        form->ControlMoved();
        return 0;
    }
    // An edit's context menu is a modal loop too.
    if (StartsSystemLoop(msg, wParam)) return 0;
    if (LRESULT named = 0;
        msg == WM_GETOBJECT && AnswerWithName(hwnd, wParam, lParam, entry->AccessibleName, named))
        return named;
    if (msg == WM_NCDESTROY)
        std::erase_if(Controls, [hwnd](const TControlEntry& e) { return e.Window == hwnd; });
    const HWND outer = std::exchange(Notifying, hwnd);
    const LRESULT result = CallWindowProcA(system, hwnd, msg, wParam, lParam);
    Notifying = outer;
    // Another program may have changed the control (its styles, its place) by this
    // very message: the loop puts it back.
    if (!end) form->ControlMoved();
    return result;
}

} // namespace

bool IsControl(HWND window) noexcept {
    return EntryOf(window) != nullptr;
}

bool NotifiesNow(HWND control) noexcept {
    return control && control == Notifying;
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
