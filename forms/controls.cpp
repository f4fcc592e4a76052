#include "controls.h"

#include "form.h"

namespace forms {

TControl::TControl(TForm& parent, const char* windowClass, DWORD style, DWORD exStyle,
                   TBounds bounds, const std::string& text) {
    // Each new sibling goes to the bottom of the z-order, so creation order is tab order.
    const HWND handle = parent.Calls().CreateWindowHandle(
        {exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
         bounds.Left, bounds.Top, bounds.Width, bounds.Height, parent.Handle(), nullptr});
    if (!handle) throw TCreationFailed(std::string("cannot create ") + windowClass);
    Adopt(handle);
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
