#include "form.h"

#include "application.h"

namespace forms {
namespace {

void RegisterFormClass(const std::string& className, WNDPROC windowProc) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    if (GetClassInfoExA(instance, className.c_str(), &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className.c_str();
    RegisterClassExA(&wc);
}

} // namespace

TForm::TForm(TApplication& application, const TFormDesign& design) : FApplication(application) {
    RegisterFormClass(design.ClassName, &TForm::WindowProc);
    // Owned by the application window: an owned window gets no taskbar button of its own.
    HWND handle = CreateWindowExA(0, design.ClassName.c_str(), design.Caption.c_str(),
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, design.Bounds.Left,
                                  design.Bounds.Top, design.Bounds.Width, design.Bounds.Height,
                                  application.Handle(), nullptr, GetModuleHandleA(nullptr), this);
    Adopt(handle);
    FFont = CreateFontA(design.FontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                        design.FontName.c_str());
    SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
}

TForm::~TForm() {
    // No message may reach this object once its destruction has begun.
    if (Handle()) SetWindowLongPtrA(Handle(), GWLP_USERDATA, 0);
    Destroy();
    if (FFont) DeleteObject(FFont);
}

void TForm::AddControl(TControl& control) {
    FControls.push_back(&control);
    SendMessageA(control.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
}

void TForm::Show() {
    FApplication.FormShowing(*this);
    if (OnShow) OnShow();
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
}

void TForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(canClose);
    if (canClose) FApplication.FormClosed(*this);
}

LRESULT CALLBACK TForm::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Messages during creation, before the handle is adopted, get the default handling.
    if (!form || form->Handle() != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return form->HandleMessage(msg, wParam, lParam);
}

LRESULT TForm::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    for (auto& [number, method] : FMessageMethods) {
        if (number == msg) {
            TMessage m{msg, wParam, lParam, 0};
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
    default: return DefWindowProcA(Handle(), msg, wParam, lParam);
    }
}

} // namespace forms
