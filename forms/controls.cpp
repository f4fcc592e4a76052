#include "controls.h"

#include "form.h"

#include <utility>
#include <vector>

namespace forms {
namespace {

// The system's procedure of each control of this thread: kept here, since window
// memory is any program's to rewrite.
thread_local std::vector<std::pair<HWND, WNDPROC>> SystemProcedures;

LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    WNDPROC system = nullptr;
    for (const auto& [window, procedure] : SystemProcedures)
        if (window == hwnd) system = procedure;
    if (!system) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // An edit's context menu is a modal loop too.
    if (StartsSystemLoop(msg, wParam)) return 0;
    if (msg == WM_NCDESTROY)
        std::erase_if(SystemProcedures, [hwnd](const auto& entry) { return entry.first == hwnd; });
    return CallWindowProcA(system, hwnd, msg, wParam, lParam);
}

} // namespace

TControl::TControl(TForm& parent, const char* windowClass, DWORD style, DWORD exStyle,
                   TBounds bounds, const std::string& text) {
    // Each new sibling goes to the bottom of the z-order, so creation order is tab order.
    const HWND handle = parent.Calls().CreateWindowHandle(
        {exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
         bounds.Left, bounds.Top, bounds.Width, bounds.Height, parent.Handle()});
    if (!handle) TCreationFailed::AfterFailedCall("create", windowClass);
    Adopt(handle);
    SystemProcedures.emplace_back(
        handle, reinterpret_cast<WNDPROC>(GetWindowLongPtrA(handle, GWLP_WNDPROC)));
    if (!SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlProc))) {
        SystemProcedures.pop_back(); // no system call: the last error stays
        TCreationFailed::AfterFailedCall("filter", windowClass);
    }
    parent.AddControl(*this);
}

TButton::TButton(TForm& parent, TBounds bounds, const std::string& caption)
    : TControl(parent, "BUTTON", BS_PUSHBUTTON, 0, bounds, caption) {}

void TButton::Command(WORD notification) {
    if (notification == BN_CLICKED && OnClick) OnClick();
}

TEdit::TEdit(TForm& parent, TBounds bounds, const std::string& text)
    : TControl(parent, "EDIT", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, bounds, text) {}

} // namespace forms
