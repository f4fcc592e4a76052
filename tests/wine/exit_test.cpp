// Every way out ends with exit code 0 and no fault, and a start that cannot create
// what it needs ends at once without blocking the next one.
#include "service_process.h"

#include <cstdio>

using namespace wine_test;

namespace {

// Wine, like Windows before it, swallows a fault inside a window procedure and the
// exit code stays 0: only a debugger sees it.
TStartOptions Watched(const char* program = "timeprov.exe") {
    TStartOptions options;
    options.Program = program;
    options.WatchFaults = true;
    return options;
}

::testing::AssertionResult NoFault(const TServiceProcess& process) {
    const std::vector<DWORD> faults = process.Faults();
    if (faults.empty()) return ::testing::AssertionSuccess();
    std::string codes;
    for (DWORD code : faults) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%08lx", static_cast<unsigned long>(code));
        codes += hex;
    }
    return ::testing::AssertionFailure() << "faults:" << codes;
}

// The first edit in z-order, which is tab order.
HWND Edit1Of(HWND form) {
    return FindWindowExA(form, nullptr, "Edit", nullptr);
}

// Clicks into Edit1, as a user would, so that its destruction moves the focus.
bool FocusEdit1(const TServiceProcess& process, HWND form) {
    const HWND edit = Edit1Of(form);
    if (!edit) return false;
    PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    PostMessageA(edit, WM_LBUTTONUP, 0, 0);
    const ULONGLONG end = GetTickCount64() + Patience;
    while (GetTickCount64() < end) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(process.Info().dwThreadId, &info) && info.hwndFocus == edit)
            return true;
        Sleep(5);
    }
    return false;
}

// The process is gone well within the time a person would notice.
constexpr DWORD Promptly = 5000;

struct TWayOut {
    const char* name;
    void (*leave)(const TServiceProcess& process, HWND form);
};

const TWayOut WaysOut[] = {
    {"close request while unlocked", [](const TServiceProcess&, HWND w) { Request(w, 1); }},
    {"WM_CLOSE to the form while locked",
     [](const TServiceProcess&, HWND w) {
         Request(w, 5);
         PostMessageA(w, WM_CLOSE, 0, 0);
     }},
    {"WM_CLOSE to the hidden owner",
     [](const TServiceProcess&, HWND w) { PostMessageA(GetWindow(w, GW_OWNER), WM_CLOSE, 0, 0); }},
    {"WM_QUIT posted to the thread",
     [](const TServiceProcess& p, HWND) {
         PostThreadMessageA(p.Info().dwThreadId, WM_QUIT, 0, 0);
     }},
    {"the end of a session while locked",
     [](const TServiceProcess&, HWND w) {
         Request(w, 5);
         const HWND owner = GetWindow(w, GW_OWNER);
         // Asked first, every top-level window lets the session end; then it ends.
         for (HWND top : {owner, w}) {
             DWORD_PTR agreed = 0;
             SendMessageTimeoutA(top, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                 Patience, &agreed);
             EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
         }
         for (HWND top : {owner, w})
             SendMessageTimeoutA(top, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, Patience,
                                 nullptr);
     }},
};

} // namespace

TEST_F(ServiceTest, EveryWayOutEndsCleanlyWithTheFocusInEdit1) {
    for (const TWayOut& way : WaysOut) {
        TServiceProcess process("/C /I", Watched());
        const HWND form = process.WaitForWindow();
        ASSERT_NE(form, nullptr) << way.name;
        ASSERT_TRUE(FocusEdit1(process, form)) << way.name;
        way.leave(process, form);
        EXPECT_EQ(process.WaitForExit(Promptly), 0) << way.name;
        EXPECT_TRUE(NoFault(process)) << way.name;
    }
}

TEST_F(ServiceTest, SessionThatDoesNotEndLeavesItServing) {
    TServiceProcess process("/C /I");
    const HWND form = process.WaitForWindow();
    ASSERT_NE(form, nullptr);
    SendMessageA(form, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(process.WaitForExit(300), -1);
    EXPECT_TRUE(ServesTheLocalTime(form));
}

TEST_F(ServiceTest, StartsThatDoNotServeEndCleanly) {
    {
        TServiceProcess withoutSwitches("/C", Watched());
        EXPECT_EQ(withoutSwitches.WaitForExit(Promptly), 0);
        EXPECT_TRUE(NoFault(withoutSwitches));
    }
    TServiceProcess first("/C /I");
    ASSERT_NE(first.WaitForWindow(), nullptr);
    TServiceProcess second("/C /I", Watched());
    EXPECT_EQ(second.WaitForExit(Promptly), 0);
    EXPECT_TRUE(NoFault(second));
    EXPECT_TRUE(first.Running());
}

// Each creation step made to fail in turn: the start ends at once, and the next
// start serves, so the failed one did not keep the guard.
TEST_F(ServiceTest, FailedStartEndsAtOnceAndTheNextOneServes) {
    for (const char* fault :
         {"fail register FormsApplicationWindow", "fail window FormsApplicationWindow",
          "fail register TfrmZentibTimeProvider", "fail window TfrmZentibTimeProvider",
          "fail window BUTTON", "fail window EDIT 1", "fail window EDIT 3",
          "throw window FormsApplicationWindow", "throw register TfrmZentibTimeProvider",
          "throw window EDIT 2", "throw font"}) {
        TStartOptions options = Watched("timeprov_faulty.exe");
        options.Environment.push_back(std::string("TIMEPROV_FAULT=") + fault);
        {
            TServiceProcess failed("/C /I", options);
            EXPECT_EQ(failed.WaitForExit(Promptly), 0) << fault;
            EXPECT_TRUE(NoFault(failed)) << fault;
        }
        EXPECT_EQ(FindService(), nullptr) << fault;
        TServiceProcess next("/C /I");
        const HWND w = next.WaitForWindow();
        ASSERT_NE(w, nullptr) << "after " << fault;
        EXPECT_TRUE(ServesTheLocalTime(w)) << fault;
        Request(w, 1);
        EXPECT_EQ(next.WaitForExit(), 0) << fault;
    }
}

// Without its font the panel keeps the system font and the service serves.
TEST_F(ServiceTest, MissingFontIsNoFailure) {
    TStartOptions options;
    options.Program = "timeprov_faulty.exe";
    options.Environment = {"TIMEPROV_FAULT=fail font"};
    TServiceProcess process("/C /I", options);
    const HWND w = process.WaitForWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SendMessageA(Edit1Of(w), WM_GETFONT, 0, 0), 0);
    EXPECT_TRUE(ServesTheLocalTime(w));
    Request(w, 1);
    EXPECT_EQ(process.WaitForExit(), 0);
}

// A handler that throws drops its own work; the service goes on and still closes.
TEST_F(ServiceTest, ThrowingHandlerLeavesTheServiceServing) {
    TStartOptions options = Watched("timeprov_faulty.exe");
    options.Environment.push_back("TIMEPROV_FAULT=throw click");
    TServiceProcess process("/C /I", options);
    const HWND w = process.WaitForWindow();
    ASSERT_NE(w, nullptr);
    const HWND button = FindWindowExA(w, nullptr, "Button", "Button1");
    for (int i = 0; i < 3; ++i)
        SendMessageA(button, BM_CLICK, 0, 0);
    char text[64] = {};
    SendMessageA(Edit1Of(w), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Edit1");
    EXPECT_TRUE(ServesTheLocalTime(w));
    Request(w, 1);
    EXPECT_EQ(process.WaitForExit(), 0);
    EXPECT_TRUE(NoFault(process));
}
