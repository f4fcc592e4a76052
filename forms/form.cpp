#include "form.h"

#include "application.h"

namespace forms {

TForm::TForm(TApplication& application, const TFormDesign& design) : FApplication(application) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = design.ClassName.c_str();
    // Owned by the application window: an owned window gets no taskbar button of its own.
    // No caption, system menu or sizing frame: a form that no user works with needs
    // none, and each is a way into a modal loop of the system's.
    CreateRouted(Calls(), wc,
                 {0, design.ClassName.c_str(), design.Caption.c_str(),
                  WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, design.Bounds.Left, design.Bounds.Top,
                  design.Bounds.Width, design.Bounds.Height, application.Handle()});
    FFont = Calls().CreateFontHandle(design.FontHeight, design.FontName.c_str());
    if (FFont) SendMessageA(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
}

TForm::~TForm() {
    // The form's own parts are gone by now: a window still here gets only the
    // handling of this class. The controls refer to the font: it goes after them.
    FControls.clear();
    FMessageMethods.clear();
    DestroyHandle();
    if (FFont) DeleteObject(FFont);
}

TCreationCalls& TForm::Calls() const {
    return FApplication.Calls();
}

void TForm::AddControl(TControl& control) {
    FControls.push_back(&control);
    if (FFont) SendMessageA(control.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
}

void TForm::Show() {
    if (OnShow) OnShow();
    ShowPlaced(SW_SHOWNOACTIVATE);
}

void TForm::MessageHandled() noexcept {
    FApplication.WindowMessageHandled();
}

void TForm::WindowDestroyed() noexcept {
    FApplication.FormDestroyed(*this);
}

void TForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(canClose);
    if (canClose) FApplication.FormClosed(*this);
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    for (auto& [number, method] : FMessageMethods) {
        if (number == msg) {
            TWindowMessage m{msg, wParam, lParam, 0};
            method(m);
            return m.Result;
        }
    }
    switch (msg) {
    case WM_CLOSE: Close(); return 0;
    case WM_COMMAND:
        for (TControl* control : FControls)
            if (control->Handle() == reinterpret_cast<HWND>(lParam))
                control->Command(HIWORD(wParam));
        return 0;
    default:
        if (LRESULT result = 0; FApplication.SessionMessage(msg, wParam, result)) return result;
        return TRoutedWindow::HandleMessage(msg, wParam, lParam);
    }
}

} // namespace forms
