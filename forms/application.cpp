#include "application.h"

namespace forms {
namespace {

constexpr const char* ApplicationClassName = "FormsApplicationWindow";

std::string ModuleTitle() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string title = path;
    if (auto slash = title.find_last_of("\\/"); slash != std::string::npos)
        title.erase(0, slash + 1);
    if (auto dot = title.find_last_of('.'); dot != std::string::npos) title.erase(dot);
    return title;
}

} // namespace

void TApplication::Initialize() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TApplication::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = ApplicationClassName;
    RegisterClassExA(&wc);
    // A popup without a sizing frame keeps its zero size.
    FHandle = CreateWindowExA(0, ApplicationClassName, ModuleTitle().c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    SetWindowLongPtrA(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TApplication::~TApplication() {
    FMainForm = nullptr;
    while (!FForms.empty())
        FForms.pop_back();
    if (FHandle) {
        SetWindowLongPtrA(FHandle, GWLP_USERDATA, 0);
        DestroyWindow(FHandle);
    }
}

void TApplication::Run() {
    if (!FMainForm) return;
    FMainForm->Show();
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Tab and the like move between a form's controls.
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
            HWND root = GetAncestor(msg.hwnd, GA_ROOT);
            if (root && root != FHandle && IsDialogMessageA(root, &msg)) continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void TApplication::FormShowing(TForm& form) {
    // The main form's owner carries the taskbar button: it is shown with the main form
    // (without taking the focus), before the form's show event.
    if (&form == FMainForm) ShowWindow(FHandle, SW_SHOWNA);
}

void TApplication::FormClosed(TForm& form) {
    ShowWindow(form.Handle(), SW_HIDE);
    if (&form == FMainForm) PostQuitMessage(0);
}

LRESULT CALLBACK TApplication::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* application = reinterpret_cast<TApplication*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Closing the application window closes the main form, so the loop still ends.
    if (msg == WM_CLOSE && application) {
        if (application->FMainForm) application->FMainForm->Close();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace forms
