// The form layer in this process: what no test of the service from outside can
// reach.
#include "forms/application.h"
#include "forms/controls.h"
#include "forms/form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

class TThrowingForm : public forms::TForm {
  public:
    explicit TThrowingForm(forms::TApplication& application)
        : forms::TForm(application, {"FormsTestThrowingForm", "probe", {0, 0, 200, 100}, "", 0}),
          Button1(*this, {8, 8, 75, 25}, "Button1"), Edit1(*this, {8, 40, 100, 21}, "Edit1") {
        Button1.OnClick = [this] {
            ++Clicks;
            Edit1.SetText("half done");
            throw std::runtime_error("the handler fails");
        };
    }
    forms::TButton Button1;
    forms::TEdit Edit1;
    int Clicks = 0;
};

} // namespace

// A handler that throws: nothing passes the window procedure, the message answers
// 0, and the form goes on answering.
TEST(Forms, AThrowingHandlerLeavesTheFormWorking) {
    forms::TApplication application;
    ASSERT_TRUE(application.Initialize());
    auto* form = application.CreateForm<TThrowingForm>();
    ASSERT_NE(form, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendMessageA(form->Button1.Handle(), BM_CLICK, 0, 0), 0);
    EXPECT_EQ(form->Clicks, 3);
    EXPECT_TRUE(IsWindow(form->Handle()));
    char caption[16] = {};
    EXPECT_GT(
        SendMessageA(form->Handle(), WM_GETTEXT, sizeof caption, reinterpret_cast<LPARAM>(caption)),
        0);
    EXPECT_STREQ(caption, "probe");
}

namespace {

class TPlainForm : public forms::TForm {
  public:
    explicit TPlainForm(forms::TApplication& application)
        : forms::TForm(application, {"FormsTestPlainForm", "plain", {0, 0, 200, 100}, "", 0}),
          Button1(*this, {8, 8, 75, 25}, "Button1"), Edit1(*this, {8, 40, 100, 21}, "Edit1") {
        Button1.OnClick = [this] { ++Clicks; };
    }
    forms::TButton Button1;
    forms::TEdit Edit1;
    int Clicks = 0;
};

int WordBreaks = 0;
int CALLBACK CountingWordBreak(LPSTR, int, int, int) {
    ++WordBreaks;
    return 0;
}

std::string TextOf(HWND window) {
    char text[64] = {};
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

} // namespace

// What a window does is the same whoever sends the message, its own thread too, as
// a send nested in the thread's own call looks: a procedure, a font of another's, a
// text, a command are refused all the same; the program's own text goes through its
// own path, and a press through the button.
TEST(Forms, AWindowRefusesItsOwnThreadWhatItRefusesAnyone) {
    forms::TApplication application;
    ASSERT_TRUE(application.Initialize());
    auto* form = application.CreateForm<TPlainForm>();
    ASSERT_NE(form, nullptr);
    const HWND edit = form->Edit1.Handle();
    SendMessageA(edit, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&CountingWordBreak));
    SendMessageA(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(WordBreaks, 0) << "a word-break procedure was taken";
    const HFONT font =
        CreateFontA(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    const auto before = SendMessageA(edit, WM_GETFONT, 0, 0);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(SendMessageA(edit, WM_GETFONT, 0, 0), before) << "another's font was taken";
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed"));
    SendMessageA(form->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Other"));
    EXPECT_EQ(TextOf(edit), "Edit1");
    EXPECT_EQ(TextOf(form->Handle()), "plain");
    SendMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(form->Button1.Handle()));
    EXPECT_EQ(form->Clicks, 0) << "a forged command pressed the button";
    form->Edit1.SetText("shown");
    EXPECT_EQ(TextOf(edit), "shown");
    SendMessageA(form->Button1.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(form->Clicks, 1);
    DeleteObject(font);
}

// However a window ends, its object forgets the handle: nothing is destroyed twice.
TEST(Forms, AWindowDestroyedFromOutsideIsForgotten) {
    forms::TApplication application;
    ASSERT_TRUE(application.Initialize());
    auto* form = application.CreateForm<TThrowingForm>();
    ASSERT_NE(form, nullptr);
    const HWND handle = form->Handle();
    DestroyWindow(handle);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(form->Handle(), nullptr);
}

namespace {

// Creation calls whose window creation fails as the system fails it.
class TRefusingCalls final : public forms::TCreationCalls {
  public:
    HWND CreateWindowHandle(const forms::TWindowParams&) override {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
};

} // namespace

// A window that cannot be created is reported with the system's error code.
TEST(Forms, AFailedCreationCarriesTheSystemsErrorCode) {
    TRefusingCalls refusing;
    forms::TApplication application(refusing);
    EXPECT_FALSE(application.Initialize());
    try {
        TThrowingForm form(application);
        ADD_FAILURE() << "created";
    } catch (const forms::TCreationFailed& failed) {
        EXPECT_EQ(failed.Error(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_NE(std::string(failed.what()).find("(8)"), std::string::npos) << failed.what();
    }
}

namespace {

// The screen's DPI as a test sets it, and fonts that can be refused.
class TDpiCalls final : public forms::TCreationCalls {
  public:
    UINT WindowDpi(HWND) override { return Dpi; }
    HFONT CreateFontHandle(int height, const char* faceName) override {
        return NoFonts ? nullptr : forms::TCreationCalls::CreateFontHandle(height, faceName);
    }
    UINT Dpi = 96;
    bool NoFonts = false;
};

class TScaledForm : public forms::TForm {
  public:
    explicit TScaledForm(forms::TApplication& application)
        : forms::TForm(application,
                       {"FormsTestScaledForm", "scaled", {10, 20, 200, 100}, "MS Sans Serif", -11}),
          Button1(*this, {8, 8, 75, 25}, "Button1") {}
    forms::TButton Button1;
};

// The control's bounds in its form and the height of its font.
struct TLaidOut {
    RECT bounds;
    LONG fontHeight;
};

TLaidOut LaidOut(HWND control) {
    TLaidOut l{};
    GetWindowRect(control, &l.bounds);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&l.bounds), 2);
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    l.fontHeight = font.lfHeight;
    return l;
}

} // namespace

// Made at 144 DPI, the form and its controls are 1.5 times the design's and keep
// their place; told of a new DPI, the controls and the font follow the system's
// figure, whatever the message says, while the form keeps its place and size.
TEST(Forms, TheLayoutFollowsTheScreensDpi) {
    TDpiCalls calls;
    calls.Dpi = 144;
    forms::TApplication application(calls);
    ASSERT_TRUE(application.Initialize());
    auto* form = application.CreateForm<TScaledForm>();
    ASSERT_NE(form, nullptr);
    RECT place{};
    GetWindowRect(form->Handle(), &place);
    EXPECT_EQ(place.left, 10);
    EXPECT_EQ(place.top, 20);
    EXPECT_EQ(place.right - place.left, 300);
    EXPECT_EQ(place.bottom - place.top, 150);
    const TLaidOut at144 = LaidOut(form->Button1.Handle());
    EXPECT_EQ(at144.bounds.left, 12);
    EXPECT_EQ(at144.bounds.top, 12);
    EXPECT_EQ(at144.bounds.right - at144.bounds.left, 113); // 112.5, rounded
    EXPECT_EQ(at144.bounds.bottom - at144.bounds.top, 38);
    EXPECT_EQ(at144.fontHeight, -17); // -16.5
    calls.Dpi = 192;
    RECT suggested{0, 0, 1, 1};
    SendMessageA(form->Handle(), WM_DPICHANGED, MAKEWPARAM(1, 1),
                 reinterpret_cast<LPARAM>(&suggested));
    const TLaidOut at192 = LaidOut(form->Button1.Handle());
    EXPECT_EQ(at192.bounds.left, 16);
    EXPECT_EQ(at192.bounds.top, 16);
    EXPECT_EQ(at192.bounds.right - at192.bounds.left, 150);
    EXPECT_EQ(at192.bounds.bottom - at192.bounds.top, 50);
    EXPECT_EQ(at192.fontHeight, -22);
    RECT kept{};
    GetWindowRect(form->Handle(), &kept);
    EXPECT_TRUE(EqualRect(&kept, &place));
    // Without a new font the controls keep the one they have.
    calls.NoFonts = true;
    calls.Dpi = 96;
    SendMessageA(form->Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96),
                 reinterpret_cast<LPARAM>(&suggested));
    const TLaidOut at96 = LaidOut(form->Button1.Handle());
    EXPECT_EQ(at96.bounds.right - at96.bounds.left, 75);
    EXPECT_EQ(at96.fontHeight, -22);
}

namespace {

// A form that, while told to, keeps the place it has: a put-back cannot hold.
class TStubbornForm : public forms::TForm {
  public:
    explicit TStubbornForm(forms::TApplication& application)
        : forms::TForm(application, {"FormsTestStubbornForm", "stubborn", {0, 0, 120, 80}, "", 0}) {
        BindMessage(WM_WINDOWPOSCHANGING, &TStubbornForm::WindowPosChanging);
    }
    std::atomic<bool> Refusing{false};
    std::atomic<int> Refused{0};

  private:
    void WindowPosChanging(forms::TWindowMessage& m) {
        if (!Refusing) return;
        ++Refused;
        reinterpret_cast<WINDOWPOS*>(m.LParam)->flags |= SWP_NOMOVE | SWP_NOSIZE;
    }
};

} // namespace

// A form moved where the system keeps it, against every put-back, while messages keep
// coming: the put-back is tried again at a pace, never in a loop, and holds once it
// can.
TEST(Forms, APutBackThatDoesNotHoldIsTriedAgainAtAPace) {
    forms::TApplication application;
    ASSERT_TRUE(application.Initialize());
    auto* form = application.CreateForm<TStubbornForm>();
    ASSERT_NE(form, nullptr);
    const HWND h = form->Handle();
    int tries = 0;
    ULONGLONG refusedMs = 0;
    bool heldAtLast = false;
    std::thread other([&] {
        for (int i = 0; i < 500 && !IsWindowVisible(h); ++i)
            Sleep(10);
        form->Refusing = true;
        const ULONGLONG start = GetTickCount64();
        // Past the form's own filter, as another program may move it.
        SetWindowPos(h, nullptr, 50, 50, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
        // Messages keep coming meanwhile, each waking the loop.
        for (int i = 0; i < 1000; ++i) {
            PostMessageA(h, WM_NULL, 0, 0);
            Sleep(1);
        }
        tries = form->Refused.exchange(0);
        refusedMs = GetTickCount64() - start;
        form->Refusing = false;
        for (int i = 0; i < 200 && !heldAtLast; ++i) {
            Sleep(10);
            RECT r{};
            GetWindowRect(h, &r);
            heldAtLast = r.left == 0 && r.top == 0;
        }
        PostMessageA(h, WM_CLOSE, 0, 0);
    });
    application.Run();
    other.join();
    EXPECT_GE(tries, 2) << "not tried again";
    // One try at once, then one each 100 ms at most, however long a loaded machine
    // took over the posts.
    EXPECT_LE(tries, static_cast<int>(refusedMs / 100) + 2)
        << "tried in a loop: " << tries << " in " << refusedMs << " ms";
    EXPECT_TRUE(heldAtLast);
}

namespace {

// Sends a message from another thread of this process and handles what that thread
// sends here until it is done: as another thread's send may arrive whenever this
// thread waits.
void SendFromAnotherThread(HWND target, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::atomic<bool> done{false};
    std::thread sender([&] {
        SendMessageA(target, msg, wParam, lParam);
        done = true;
    });
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        MSG pending;
        PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    sender.join();
}

// Creation calls that, while a window is being created, have another thread send
// a creation message to the window given.
class TForgingCalls final : public forms::TCreationCalls {
  public:
    HWND CreateWindowHandle(const forms::TWindowParams& params) override {
        if (Target) {
            CREATESTRUCTA made{};
            made.lpszName = "forged";
            made.lpszClass = "FormsTestThrowingForm";
            for (UINT msg : {UINT{WM_NCCREATE}, UINT{WM_CREATE}})
                SendFromAnotherThread(Target, msg, 0, reinterpret_cast<LPARAM>(&made));
        }
        return forms::TCreationCalls::CreateWindowHandle(params);
    }
    HWND Target = nullptr;
};

// A form that, while its window is destroyed, has another thread send it the end of
// its destruction, and notes whether it still held its handle then.
class TForgedEndForm : public forms::TForm {
  public:
    explicit TForgedEndForm(forms::TApplication& application)
        : forms::TForm(application, {"FormsTestForgedEndForm", "ending", {0, 0, 120, 80}, "", 0}) {
        BindMessage(WM_DESTROY, &TForgedEndForm::Destroying);
    }
    bool HeldAfterTheForgery = false;

  private:
    void Destroying(forms::TWindowMessage&) {
        SendFromAnotherThread(Handle(), WM_NCDESTROY, 0, 0);
        HeldAfterTheForgery = Handle() != nullptr;
    }
};

} // namespace

// Creation and destruction messages that another thread of the process sends while a
// window of this thread is really being created or destroyed: they change nothing.
TEST(Forms, CreationAndDestructionSentFromAnotherThreadChangeNothing) {
    TForgingCalls calls;
    forms::TApplication application(calls);
    ASSERT_TRUE(application.Initialize());
    auto* first = application.CreateForm<TThrowingForm>();
    ASSERT_NE(first, nullptr);
    calls.Target = first->Handle();
    auto* ending = application.CreateForm<TForgedEndForm>();
    ASSERT_NE(ending, nullptr);
    calls.Target = nullptr;
    char caption[16] = {};
    GetWindowTextA(first->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "probe");
    DestroyWindow(ending->Handle());
    EXPECT_TRUE(ending->HeldAfterTheForgery);
    EXPECT_EQ(ending->Handle(), nullptr);
}
