#include "form.h"

#include "application.h"

#include <utility>

namespace forms {
TForm::TForm(TApplication& application, const TFormDesign& design)
    : FApplication(application), FDesignBounds(design.Bounds), FFontHeight(design.FontHeight),
      FFontName(design.FontName) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = design.ClassName.c_str();
    // Owned by the application window: an owned window gets no taskbar button of its own.
    // A form is the platform's usual window, captioned and sizeable; the ways into the
    // system's modal loops that its frame opens are kept shut by the window's message
    // filter (StartsSystemLoop).
    CreateRouted(Calls(), wc,
                 {0, design.ClassName.c_str(), design.Caption.c_str(),
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, design.Bounds.Left, design.Bounds.Top,
                  design.Bounds.Width, design.Bounds.Height, application.Handle()});
    FDpi = Calls().WindowDpi(Handle());
    // The place stays; the size follows the DPI.
    if (FDpi != DesignDpi)
        SetBounds(Left(), Top(), Scaled(design.Bounds.Width), Scaled(design.Bounds.Height));
    FFont = Calls().CreateFontHandle(Scaled(FFontHeight), FFontName.c_str());
    if (FFont) SendMessageA(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
}

int TForm::Scaled(int designPixels) const noexcept {
    return MulDiv(designPixels, static_cast<int>(FDpi), static_cast<int>(DesignDpi));
}

TBounds TForm::Scaled(TBounds design) const noexcept {
    return {Scaled(design.Left), Scaled(design.Top), Scaled(design.Width), Scaled(design.Height)};
}

void TForm::ScaleToDpi() {
    // Read from the system, never from the message: a DPI that another program
    // sends is not the screen's.
    FDpi = Calls().WindowDpi(Handle());
    // The new font is the form's own before any window is given it (IsOwnFont).
    const HFONT font = Calls().CreateFontHandle(Scaled(FFontHeight), FFontName.c_str());
    const HFONT old = font ? std::exchange(FFont, font) : nullptr;
    for (TControl* control : FControls) {
        const TBounds b = Scaled(control->DesignBounds());
        control->SetBounds(b.Left, b.Top, b.Width, b.Height);
        if (font) SendMessageA(control->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (!font) return; // the controls keep the font they have
    SendMessageA(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (old) DeleteObject(old);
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

bool TForm::InPlace(HWND owner) const noexcept {
    if (!TWindow::InPlace(nullptr, owner)) return false;
    for (const TControl* control : FControls)
        if (!control->InPlace(Handle(), nullptr)) return false;
    return true;
}

bool TForm::TakesProtocol(UINT msg) const noexcept {
    for (const auto& bound : FMessageMethods)
        if (bound.first == msg) return true;
    return false;
}

bool TForm::Takes(UINT msg, WPARAM wParam, LPARAM lParam) const noexcept {
    switch (msg) {
    case WM_SETFONT: return IsOwnFont(wParam);
    // What a control asks of its parent as it works (its colours) or tells it (a press):
    // from the control's own procedure, never another program's word.
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
        const HWND control = reinterpret_cast<HWND>(lParam);
        if (!NotifiesNow(control)) return false;
        for (const TControl* c : FControls)
            if (c->Handle() == control) return true;
        return false;
    }
    default: return TakesProtocol(msg) || TRoutedWindow::Takes(msg, wParam, lParam);
    }
}

bool TForm::AttachedAsMade() const noexcept {
    return Attached(nullptr, FApplication.Handle());
}

bool TForm::TakesWhileDetached(UINT msg) const noexcept {
    return msg == WM_CLOSE || msg == WM_QUERYENDSESSION || msg == WM_ENDSESSION ||
           TakesProtocol(msg);
}

void TForm::PutBack(HWND owner) noexcept {
    TWindow::PutBack(nullptr, owner);
    for (TControl* control : FControls)
        control->PutBack(Handle(), nullptr);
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
    // The form keeps its own place and size, whatever the system suggests: only its
    // layout follows the new DPI.
    case WM_DPICHANGED: ScaleToDpi(); return 0;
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
