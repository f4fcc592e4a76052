#include "application.h"

#include "fromelsewhere.h"

#include <algorithm>
#include <string>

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

// Whether every child of the form is a control of its own: IsDialogMessage asks the
// next tab stop which keys it wants, and a window that another program made a child
// of the form may never answer.
bool OnlyOwnChildren(HWND form) noexcept {
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (!IsControl(c)) return false;
    return true;
}

} // namespace

void TApplication::TApplicationWindow::Create() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = ApplicationClassName;
    const std::string title = ModuleTitle();
    // A popup without a sizing frame keeps its zero size. It is never shown: it only
    // owns the forms, and showing a window only to hide it again costs a round trip
    // to the window manager (under X without one, a stall of seconds). A tool window,
    // so that no taskbar lists it even when another program shows it.
    CreateRouted(FApplication.Calls(), wc,
                 {WS_EX_TOOLWINDOW, ApplicationClassName, title.c_str(), WS_POPUP | WS_CLIPSIBLINGS,
                  0, 0, 0, 0, nullptr});
}

LRESULT TApplication::TApplicationWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Default handling would destroy this window, and the forms it owns, while the
    // loop ran on.
    case WM_CLOSE:
        if (FApplication.FMainForm) FApplication.FMainForm->Close();
        return 0;
    default:
        if (LRESULT result = 0; FApplication.SessionMessage(msg, wParam, result)) return result;
        return TRoutedWindow::HandleMessage(msg, wParam, lParam);
    }
}

bool TApplication::SessionMessage(UINT msg, WPARAM wParam, LRESULT& result) noexcept {
    // The end of a session is never held off, locked or not; when it comes, the
    // application ends as after its main form closed.
    if (msg == WM_QUERYENDSESSION) {
        result = TRUE;
        return true;
    }
    if (msg == WM_ENDSESSION) {
        if (wParam) Terminate();
        result = 0;
        return true;
    }
    return false;
}

bool TApplication::Initialize() noexcept {
    try {
        FWindow.Create();
        return true;
    } catch (...) {
        return false;
    }
}

TApplication::~TApplication() {
    FMainForm = nullptr;
    while (!FForms.empty())
        DropLastForm();
    FWindow.DestroyHandle();
}

void TApplication::DropLastForm() noexcept {
    // The window goes while the form is whole; then the object.
    if (FForms.back().get() == FMainForm) FMainForm = nullptr;
    FForms.back()->DestroyHandle();
    FForms.pop_back();
}

void TApplication::Run() {
    if (!FMainForm) return;
    // A main form already asked to close is not shown: a window mapped only to be
    // unmapped is a flash on the screen and a round trip to the window manager
    // (under X without one, a stall of seconds while the process holds on).
    MSG pending;
    if (!PeekMessageA(&pending, FMainForm->Handle(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE))
        FMainForm->Show();
    FRunning = true;
    MSG msg;
    while (true) {
        FCheckPosted = false;
        NoteTurn();
        KeepWindows();
        if (FTerminated) break;
        if (FRetrying) {
            // A put-back that did not hold is due again after its pause, message or not.
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjectsEx(0, nullptr, RetryWait(), QS_ALLINPUT,
                                            MWMO_INPUTAVAILABLE);
                continue;
            }
        } else if (GetMessageA(&msg, nullptr, 0, 0) < 0) {
            break;
        }
        HandleQueued(msg);
    }
    FRunning = false;
}

void TApplication::HandleQueued(MSG& msg) noexcept {
    // Only this program's own quit ends the loop (Terminate, which notes the end
    // first): anyone may post WM_QUIT to its windows or its thread.
    if (msg.message == WM_QUIT) return;
    if (!TakesQueuedMessage(msg)) return;
    // Tab and the like move between a form's controls: only one of our own forms is
    // the dialog, never a window another program made a control's parent, which
    // IsDialogMessage would ask and wait on.
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        const HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        if (root && IsOwnForm(root) && OnlyOwnChildren(root) && IsDialogMessageA(root, &msg))
            return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

void TApplication::TakeStarvedPosted() noexcept {
    // Sent messages come before posted ones, and a thread that looks for a posted
    // message is handed every send that arrives meanwhile: while sends from elsewhere
    // keep coming, the loop never gets a posted message, a close among them. The
    // senders are what keeps the queue full, and each waits for its answer: so once
    // posted messages have waited through a run of sends, this send's answer waits
    // while the thread looks for a close or a message of its protocol, and so does
    // the answer of each send that comes first meanwhile, until every sender waits on
    // this thread and nothing sent is left before the posted messages.
    if (!FRunning || FTerminated || !InSendMessage()) return;
    ++FSendsSeen;
    if (FTurnDepth == 0) {
        if (++FSendsSinceTurn < StarvedAfter || GetTickCount() - FTurnTick < FTurnWait) return;
        FSendsSinceTurn = 0;
        FTurnTick = GetTickCount();
        if (!(HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE)) return;
        FTurnDone = false;
        FTurnTaken = 0;
    } else if (FTurnDone || FTurnDepth >= MaxTurnDepth) {
        return;
    }
    ++FTurnDepth;
    TakePosted();
    FTurnDone = true;
    if (--FTurnDepth > 0) return;
    FTurnTick = GetTickCount();
    // What waits may be none of what a turn takes: each turn that took nothing waits
    // twice as long for the next, so that such messages hold the senders seldom.
    FTurnWait = FTurnTaken > 0 ? StarvedMs : std::min(2 * FTurnWait, MaxTurnWait);
}

void TApplication::TakePosted() noexcept {
    // False once the turn is over.
    const auto take = [this](UINT kind) {
        for (int taken = 0, tries = 0; taken < MaxTurnMessages && tries < MaxTurnTries;) {
            if (FTurnDone || FTerminated) return false;
            const unsigned seen = FSendsSeen;
            MSG msg;
            if (PeekMessageA(&msg, nullptr, kind, kind, PM_REMOVE | PM_QS_POSTMESSAGE)) {
                // Only the thread's own quit (Terminate's) comes whatever the range: it
                // wakes the loop once the turn is over.
                if (msg.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    return false;
                }
                HandleQueued(msg);
                ++taken;
                ++FTurnTaken;
            } else if (FSendsSeen == seen) {
                return true; // nothing sent came first, and nothing of this kind waits
            } else {
                ++tries; // sends came first, each held by a turn of its own
            }
        }
        return !FTurnDone && !FTerminated;
    };
    if (!take(WM_CLOSE)) return;
    for (const auto& form : FForms)
        for (const auto& bound : form->FMessageMethods)
            if (!take(bound.first)) return;
}

void TApplication::Terminate() noexcept {
    const bool first = !FTerminated;
    FTerminated = true;
    // Only a running loop needs waking: a quit left in the queue would end the next
    // loop of this thread at once.
    if (!FRunning) return;
    PostQuitMessage(0);
    if (first && OnTerminate) {
        try {
            OnTerminate();
        } catch (...) {
            // The loop still ends as it comes round.
        }
    }
}

void TApplication::NoteTurn() noexcept {
    FSendsSinceTurn = 0;
    FTurnTick = GetTickCount();
    FTurnWait = StarvedMs;
}

DWORD TApplication::RetryWait() const noexcept {
    const DWORD waited = GetTickCount() - FPutBackTick;
    return waited < RetryPause ? RetryPause - waited : 0;
}

bool TApplication::IsOwnForm(HWND window) const noexcept {
    for (const auto& form : FForms)
        if (form->Handle() == window) return true;
    return false;
}

bool TApplication::WindowsInPlace() const noexcept {
    return FWindow.InPlace(nullptr, nullptr) &&
           (!FMainForm || FMainForm->InPlace(FWindow.Handle()));
}

void TApplication::WindowMessageHandled() noexcept {
    TakeStarvedPosted();
    // While a put-back is to be tried again, the loop's own wait wakes it.
    if (!FRunning || FTerminated || FCheckPosted || FRetrying || WindowsInPlace()) return;
    // Any message wakes the loop; one with no window does nothing else.
    FCheckPosted = PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0) != FALSE;
}

void TApplication::KeepWindows() noexcept {
    // A window gone by a path that never reached it (another program's parent window
    // took it along): the main form's end ends the application.
    TRoutedWindow::DropVanishedWindows();
    if (FTerminated || !FMainForm || WindowsInPlace()) {
        FRetrying = false;
        return;
    }
    if (FRetrying && RetryWait() > 0) return;
    FWindow.PutBack(nullptr, nullptr);
    FMainForm->PutBack(FWindow.Handle());
    FPutBackTick = GetTickCount();
    FRetrying = !WindowsInPlace();
}

void TApplication::FormDestroyed(TForm& form) noexcept {
    if (&form == FMainForm) Terminate();
}

void TApplication::FormClosed(TForm& form) {
    if (&form == FMainForm)
        Terminate();
    else
        ShowWindow(form.Handle(), SW_HIDE);
}

} // namespace forms
