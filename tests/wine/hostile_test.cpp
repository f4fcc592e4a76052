// Another program sending the service's windows what it likes: forged creation and
// destruction, a new caption, system commands that start modal loops, every message
// below WM_USER. The time stays right, the window stays findable, and it still ends
// when asked.
#include "client/send.h"
#include "client/timeservice.h"
#include "convert/input.h"
#include "platform/handle.h"
#include "service_process.h"
#include "tests/common/text_input.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/win32link.h"

#include <aclapi.h>

#include <functional>
#include <sstream>
#include <thread>
#include <vector>

using namespace wine_test;

namespace {

// Still the one service window, findable by class and caption, answering the time.
::testing::AssertionResult StillServing(HWND window) {
    if (FindService() != window) return ::testing::AssertionFailure() << "not found any more";
    return ServesTheLocalTime(window);
}

LRESULT SendTo(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, msg, wParam, lParam, SMTO_NORMAL, Patience, &result);
    return static_cast<LRESULT>(result);
}

} // namespace

TEST_F(RunningService, ForgedCreationAndDestructionChangeNothing) {
    const HWND owner = GetWindow(FWindow, GW_OWNER);
    ASSERT_NE(owner, nullptr);
    CREATESTRUCTA made{};
    made.lpCreateParams = reinterpret_cast<void*>(0x1234);
    made.lpszClass = ClassName;
    made.lpszName = "Other";
    for (HWND target : {FWindow, owner}) {
        for (UINT msg : {UINT{WM_NCCREATE}, UINT{WM_CREATE}}) {
            SendTo(target, msg, 0, reinterpret_cast<LPARAM>(&made));
            EXPECT_TRUE(StillServing(FWindow)) << "sent " << msg;
        }
        for (UINT msg : {UINT{WM_DESTROY}, UINT{WM_NCDESTROY}}) {
            SendTo(target, msg, 0, 0);
            EXPECT_TRUE(StillServing(FWindow)) << "sent " << msg;
            PostMessageA(target, msg, 0, 0);
            EXPECT_TRUE(StillServing(FWindow)) << "posted " << msg;
        }
    }
    SendTo(FWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Other"));
    EXPECT_TRUE(StillServing(FWindow)) << "renamed";
    // And it still ends as asked, by a close request.
    Request(FWindow, protocol::TS_CLOSE);
    EXPECT_EQ(FProcess->WaitForExit(), 0);
}

// A system command that would start a menu, move or size loop, to the service
// window or its hidden owner: a close request or a stop after it still ends it.
TEST_F(ServiceTest, PostedSystemCommandsLeaveItClosable) {
    constexpr UINT PopupSystemMenu = 0x0313;
    struct Case {
        const char* name;
        UINT msg;
        WPARAM wParam;
    };
    const Case cases[] = {{"SC_KEYMENU", WM_SYSCOMMAND, SC_KEYMENU},
                          {"SC_MOUSEMENU", WM_SYSCOMMAND, SC_MOUSEMENU},
                          {"SC_MOVE", WM_SYSCOMMAND, SC_MOVE},
                          {"SC_SIZE", WM_SYSCOMMAND, SC_SIZE},
                          {"the shell's system menu", PopupSystemMenu, 0},
                          {"a context menu", WM_CONTEXTMENU, 0}};
    for (const Case& c : cases)
        for (const bool toOwner : {false, true})
            for (const bool byStop : {false, true}) {
                TServiceProcess service("/C /I");
                const HWND window = service.WaitForWindow();
                ASSERT_NE(window, nullptr);
                PostMessageA(toOwner ? GetWindow(window, GW_OWNER) : window, c.msg, c.wParam, 0);
                EXPECT_TRUE(StillServing(window)) << c.name;
                if (byStop)
                    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success) << c.name;
                else
                    Request(window, protocol::TS_CLOSE);
                EXPECT_EQ(service.WaitForExit(), 0) << c.name << (toOwner ? " to the owner" : "")
                                                    << (byStop ? ", stop" : ", close");
            }
}

// Every message below WM_USER, sent and posted with wParam and lParam 0 or 1, or an
// address as lParam (ExitProcess's: a call would show at once), to the form, its
// owner, each control of the panel and the thread: the time stays right, nothing is
// called and nothing faults; then a stop ends the service. Left out: the messages
// that end it by design (WM_CLOSE to the form or its owner, the end of the session).
TEST_F(ServiceTest, EveryMessageBelowWmUserLeavesTheTimeRight) {
    TStartOptions options;
    options.WatchFaults = true;
    TServiceProcess service("/C /I", options);
    const HWND form = service.WaitForWindow();
    ASSERT_NE(form, nullptr);
    const HWND owner = GetWindow(form, GW_OWNER);
    std::vector<HWND> targets{form, owner};
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        targets.push_back(c);
    ASSERT_EQ(targets.size(), 6u);
    const DWORD thread = GetWindowThreadProcessId(form, nullptr);
    const auto address = reinterpret_cast<LPARAM>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "ExitProcess")));
    const std::pair<WPARAM, LPARAM> parameters[] = {{0, 0}, {1, 1}, {0, address}, {1, address}};
    const auto endsByDesign = [&](HWND target, UINT msg, WPARAM wParam) {
        const bool frame = target == form || target == owner;
        return frame && (msg == WM_CLOSE || (msg == WM_ENDSESSION && wParam));
    };
    for (UINT msg = 0; msg < WM_USER; ++msg) {
        for (HWND target : targets)
            for (const auto& [wParam, lParam] : parameters) {
                if (endsByDesign(target, msg, wParam)) continue;
                SendTo(target, msg, wParam, lParam);
                PostMessageA(target, msg, wParam, lParam);
            }
        for (const auto& [wParam, lParam] : parameters)
            PostThreadMessageA(thread, msg, wParam, lParam);
        ASSERT_TRUE(StillServing(form)) << "message 0x" << std::hex << msg;
    }
    EXPECT_TRUE(service.Faults().empty()) << "a fault in the service";
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success);
    EXPECT_EQ(service.WaitForExit(), 0);
}

// A timer message posted with an address as its procedure calls nothing: not on the
// form, its owner, a control, nor the thread (the service sets no timer, so no such
// message is the system's). ExitProcess is where a call would show at once.
TEST_F(RunningService, APostedTimerCallsNoAddress) {
    const auto address = reinterpret_cast<LPARAM>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "ExitProcess")));
    ASSERT_NE(address, 0);
    std::vector<HWND> targets{FWindow, GetWindow(FWindow, GW_OWNER)};
    for (HWND c = GetWindow(FWindow, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        targets.push_back(c);
    const DWORD thread = GetWindowThreadProcessId(FWindow, nullptr);
    for (const UINT msg : {UINT{WM_TIMER}, UINT{0x118}}) { // WM_SYSTIMER
        for (HWND target : targets)
            PostMessageA(target, msg, 1, address);
        PostThreadMessageA(thread, msg, 1, address);
        ASSERT_TRUE(StillServing(FWindow)) << "message 0x" << std::hex << msg;
    }
    EXPECT_EQ(FProcess->WaitForExit(0), -1) << "the service ended";
}

// close waits for the end it asked for: a locked service does not close, and that
// is reported.
TEST_F(RunningService, CtlCloseReportsALockedService) {
    Request(FWindow, protocol::TS_LOCK);
    const TCtlRun locked = RunClient("timeprovctl.exe", "--timeout 500 close");
    EXPECT_EQ(locked.status, ctl::NotEnded);
    EXPECT_TRUE(StillServing(FWindow));
    Request(FWindow, protocol::TS_UNLOCK);
    EXPECT_EQ(RunClient("timeprovctl.exe", "close").status, ctl::Success);
    EXPECT_EQ(FProcess->WaitForExit(0), 0) << "close returned before the process had gone";
}

// The DLL's functions given NULL: a status, never a fault.
TEST_F(RunningService, DllFunctionsTakeNullPointers) {
    const HMODULE dll = LoadLibraryA((ProgramFolder() + "timeservice.dll").c_str());
    ASSERT_NE(dll, nullptr);
    using GetTime = int (*)(DWORD, int32_t*);
    using Decode = void (*)(int32_t, TimeServiceDateTime*);
    using Encode = int (*)(const TimeServiceDateTime*, int32_t*);
    const auto exported = [dll](const char* name) {
        return reinterpret_cast<void (*)()>(GetProcAddress(dll, name));
    };
    const auto getTime = reinterpret_cast<GetTime>(exported("TimeServiceGetTime"));
    const auto decode = reinterpret_cast<Decode>(exported("TimeServiceDecode"));
    const auto encode = reinterpret_cast<Encode>(exported("TimeServiceEncode"));
    ASSERT_TRUE(getTime && decode && encode);
    EXPECT_EQ(getTime(Patience, nullptr), TIMESERVICE_NULL_POINTER);
    decode(0, nullptr);
    const TimeServiceDateTime t{2060, 1, 1, 0, 0, 0};
    int32_t seconds = 7;
    EXPECT_EQ(encode(nullptr, &seconds), TIMESERVICE_ENCODE_NULL_POINTER);
    EXPECT_EQ(encode(&t, nullptr), TIMESERVICE_ENCODE_NULL_POINTER);
    EXPECT_EQ(seconds, 7);
    EXPECT_EQ(encode(&t, &seconds), TIMESERVICE_ENCODED);
    EXPECT_EQ(seconds, 0);
    FreeLibrary(dll);
    EXPECT_TRUE(StillServing(FWindow));
}

namespace {

// What Windows answers a normal program that sends to a copy at a higher integrity
// level, and Wine never does.
LRESULT WINAPI RefusedSend(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}

} // namespace

// A copy the client may not reach is told apart from none running, by the library
// and by the tool.
TEST_F(RunningService, ACopyOutOfReachIsNotCalledNotRunning) {
    const timeservice_detail::TSend before = timeservice_detail::ExchangeSend(&RefusedSend);
    TimeServiceSeconds now = 0;
    EXPECT_EQ(TimeServiceGetTime(Patience, &now), TIMESERVICE_ACCESS_DENIED);
    ctl::TWin32Link link;
    for (const char* command : {"time", "status"}) {
        test_support::TTextInput in("");
        std::ostringstream out, err;
        EXPECT_EQ(ctl::Run({command}, in, out, err, &link), ctl::AccessDenied) << command;
        EXPECT_NE(
            (out.str() + err.str()).find(command[0] == 't' ? "may not reach" : "out of reach"),
            std::string::npos)
            << out.str() << err.str();
    }
    timeservice_detail::ExchangeSend(before);
    EXPECT_EQ(TimeServiceGetTime(Patience, &now), TIMESERVICE_OK);
}

namespace {

// A top-level window of this program's, of a system class.
HWND ForeignWindow() {
    return CreateWindowExA(0, "STATIC", "foreign", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr,
                           nullptr, nullptr);
}

bool TopLevel(HWND window) {
    return GetAncestor(window, GA_PARENT) == GetDesktopWindow() &&
           !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD);
}

RECT RectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

} // namespace

// Window memory is no program's to go by: the service writes none of its addresses
// there and reads nothing back, whatever another program puts there.
TEST_F(RunningService, WindowMemoryIsNeitherWrittenNorRead) {
    const HWND owner = GetWindow(FWindow, GW_OWNER);
    for (HWND w : {FWindow, owner})
        EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 0);
    for (const LONG_PTR junk : {LONG_PTR{0x12345678}, LONG_PTR{-1}, LONG_PTR{0}}) {
        for (HWND w : {FWindow, owner})
            SetWindowLongPtrA(w, GWLP_USERDATA, junk);
        EXPECT_TRUE(StillServing(FWindow)) << junk;
        EXPECT_EQ(Request(FWindow, protocol::TS_LOCK), 0);
        EXPECT_EQ(Request(FWindow, protocol::TS_UNLOCK), 0);
    }
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success);
    EXPECT_EQ(FProcess->WaitForExit(), 0);
}

// A form made another program's child is put back: top level again, owned as before,
// off-screen where it was, and still found and serving.
TEST_F(RunningService, AFormGivenAnotherParentIsPutBack) {
    const HWND owner = GetWindow(FWindow, GW_OWNER);
    const RECT placed = RectOf(FWindow);
    const HWND parent = ForeignWindow();
    ASSERT_NE(parent, nullptr);
    for (const bool asChild : {false, true}) {
        if (asChild)
            SetWindowLongA(FWindow, GWL_STYLE, GetWindowLongA(FWindow, GWL_STYLE) | WS_CHILD);
        SetParent(FWindow, parent);
        EXPECT_TRUE(WaitUntil([this] { return TopLevel(FWindow); })) << asChild;
        EXPECT_EQ(GetWindow(FWindow, GW_OWNER), owner) << asChild;
        const RECT now = RectOf(FWindow);
        EXPECT_TRUE(EqualRect(&now, &placed)) << now.left << "," << now.top << " " << asChild;
        EXPECT_TRUE(StillServing(FWindow)) << asChild;
    }
    DestroyWindow(parent);
    EXPECT_TRUE(StillServing(FWindow));
}

// An owner given from outside with GWLP_HWNDPARENT (which reaches no window
// procedure), a window whose thread never handles messages: an app command, sent or
// made by default handling of the mouse's extra buttons, which default handling would
// hand on to it, waits on nothing, and the owner is put back; for the form and for the
// window that owns it.
TEST_F(RunningService, AnOwnerGivenFromOutsideIsNeverWaitedOn) {
    const HWND application = GetWindow(FWindow, GW_OWNER);
    const THungWindow other("HostileTestHungWindow", "hung", WS_OVERLAPPED | WS_VISIBLE);
    const HWND hung = other.Handle();
    ASSERT_NE(hung, nullptr);
    for (const auto& [target, owner] : {std::pair{FWindow, application}, {application, HWND{}}}) {
        SetWindowLongPtrA(target, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hung));
        DWORD_PTR result = 0;
        EXPECT_TRUE(SendMessageTimeoutA(target, WM_APPCOMMAND, reinterpret_cast<WPARAM>(target),
                                        MAKELPARAM(0, FAPPCOMMAND_KEY | APPCOMMAND_VOLUME_UP),
                                        SMTO_NORMAL, 2000, &result))
            << (target == FWindow ? "the form" : "its owner") << " waited on the hung owner";
        EXPECT_TRUE(WaitUntil([&, target = target, owner = owner] {
            return GetWindow(target, GW_OWNER) == owner;
        })) << (target == FWindow ? "the form" : "its owner");
        EXPECT_TRUE(StillServing(FWindow));
        // The mouse's extra buttons, in the client area and the frame, as the system
        // posts them: their default handling is an app command of this thread's own.
        // Only a loop that comes round after them puts the owner back.
        SetWindowLongPtrA(target, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hung));
        for (const UINT button : {UINT{WM_XBUTTONUP}, UINT{WM_NCXBUTTONUP}})
            PostMessageA(target, button, MAKEWPARAM(0, XBUTTON1),
                         button == WM_NCXBUTTONUP ? HTCAPTION : 0);
        EXPECT_TRUE(WaitUntil([&, target = target, owner = owner] {
            return GetWindow(target, GW_OWNER) == owner;
        })) << (target == FWindow ? "the form" : "its owner")
            << ": an extra button";
        EXPECT_TRUE(StillServing(FWindow));
    }
}

namespace {

// What the service made of a window, as another program reads it: its parent, its
// owner, its styles and its place (in its parent for a child).
struct TMade {
    HWND parent;
    HWND owner;
    LONG style;
    LONG exStyle;
    RECT place;
};

TMade Made(HWND w) {
    TMade m{GetAncestor(w, GA_PARENT), GetWindow(w, GW_OWNER), GetWindowLongA(w, GWL_STYLE),
            GetWindowLongA(w, GWL_EXSTYLE), RectOf(w)};
    if (m.style & WS_CHILD)
        MapWindowPoints(HWND_DESKTOP, m.parent, reinterpret_cast<POINT*>(&m.place), 2);
    return m;
}

::testing::AssertionResult AsMade(HWND w, const TMade& made) {
    const TMade now = Made(w);
    if (now.parent != made.parent || now.owner != made.owner)
        return ::testing::AssertionFailure() << "another parent or owner";
    if (now.style != made.style || now.exStyle != made.exStyle)
        return ::testing::AssertionFailure()
               << std::hex << "styles " << now.style << "/" << now.exStyle << ", made "
               << made.style << "/" << made.exStyle;
    if (!EqualRect(&now.place, &made.place))
        return ::testing::AssertionFailure()
               << "at " << now.place.left << "," << now.place.top << " "
               << now.place.right - now.place.left << "x" << now.place.bottom - now.place.top;
    return ::testing::AssertionSuccess();
}

// Changes another program may make to a window of the service, with what else it
// needs: a window of its own.
struct TChange {
    const char* name;
    void (*act)(HWND target, HWND other);
};

void MoveUnasked(HWND w) {
    // Without WM_WINDOWPOSCHANGING, which the service would have refused.
    SetWindowPos(w, nullptr, 30, 30, 20, 20,
                 SWP_NOSENDCHANGING | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The size alone, or the z-order alone, without WM_WINDOWPOSCHANGING.
void SizeUnasked(HWND w) {
    SetWindowPos(w, nullptr, 0, 0, 7, 7,
                 SWP_NOSENDCHANGING | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void TopmostUnasked(HWND w) {
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOSENDCHANGING | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The window and its owner, if it has one, both made topmost, moved and shown at once.
void TopmostWithOwner(HWND w) {
    std::vector<HWND> both{w};
    if (const HWND owner = GetWindow(w, GW_OWNER)) both.push_back(owner);
    for (HWND h : both)
        SetWindowLongA(h, GWL_EXSTYLE, GetWindowLongA(h, GWL_EXSTYLE) | WS_EX_TOPMOST);
    for (HWND h : both)
        SetWindowPos(h, HWND_TOPMOST, 100, 100, 300, 200, SWP_SHOWWINDOW | SWP_NOSENDCHANGING);
}

} // namespace

// Whatever another program changes of the service's windows, each is as the service
// made it again, the form, its owner and each control of the panel: at once, or,
// where the change reaches no window procedure (the owner set through
// GWLP_HWNDPARENT), by the next client's request.
TEST_F(RunningService, EveryWindowIsPutBackWhole) {
    const HWND other = ForeignWindow();
    ASSERT_NE(other, nullptr);
    const TChange topLevelChanges[] = {
        {"without WS_POPUP, moved unasked",
         [](HWND w, HWND) {
             SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) & ~WS_POPUP);
             MoveUnasked(w);
         }},
        {"with a sizing frame, moved unasked",
         [](HWND w, HWND) {
             SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_THICKFRAME);
             MoveUnasked(w);
         }},
        {"minimized", [](HWND w, HWND) { ShowWindow(w, SW_MINIMIZE); }},
        {"disabled", [](HWND w, HWND) { EnableWindow(w, FALSE); }},
        {"topmost, layered, in or out of the taskbar",
         [](HWND w, HWND) {
             SetWindowLongA(w, GWL_EXSTYLE,
                            GetWindowLongA(w, GWL_EXSTYLE) ^
                                (WS_EX_LAYERED | WS_EX_APPWINDOW | WS_EX_TOOLWINDOW));
             SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
         }},
        {"topmost unasked", [](HWND w, HWND) { TopmostUnasked(w); }},
        {"topmost at once with its owner, unasked", [](HWND w, HWND) { TopmostWithOwner(w); }},
        {"sized unasked", [](HWND w, HWND) { SizeUnasked(w); }},
        {"owned by another window",
         [](HWND w, HWND o) {
             SetWindowLongPtrA(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(o));
         }},
    };
    const TChange controlChanges[] = {
        {"given another parent", [](HWND w, HWND o) { SetParent(w, o); }},
        {"made a popup",
         [](HWND w, HWND) {
             SetWindowLongA(w, GWL_STYLE, (GetWindowLongA(w, GWL_STYLE) & ~WS_CHILD) | WS_POPUP);
         }},
        {"disabled", [](HWND w, HWND) { EnableWindow(w, FALSE); }},
        {"without its edge",
         [](HWND w, HWND) {
             SetWindowLongA(w, GWL_EXSTYLE, GetWindowLongA(w, GWL_EXSTYLE) ^ WS_EX_CLIENTEDGE);
         }},
        {"moved unasked", [](HWND w, HWND) { MoveUnasked(w); }},
        {"sized unasked", [](HWND w, HWND) { SizeUnasked(w); }},
    };
    // A change that reaches no window procedure waits for the next message to the
    // service, a client's request; each change to a control reaches the control.
    const auto putBack = [&](HWND target, const TChange& change, bool request) {
        const TMade made = Made(target);
        change.act(target, other);
        EXPECT_TRUE(WaitUntil([&] {
            return (!request || ServesTheLocalTime(FWindow)) && AsMade(target, made);
        })) << change.name
            << ": " << AsMade(target, made).message();
    };
    for (HWND target : {FWindow, GetWindow(FWindow, GW_OWNER)})
        for (const TChange& change : topLevelChanges) {
            SCOPED_TRACE(target == FWindow ? "the form" : "its owner");
            putBack(target, change, true);
        }
    std::vector<HWND> controls;
    for (HWND c = GetWindow(FWindow, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        controls.push_back(c);
    ASSERT_EQ(controls.size(), 4u);
    for (HWND c : controls)
        for (const TChange& change : controlChanges) {
            SCOPED_TRACE(c);
            putBack(c, change, false);
        }
    EXPECT_TRUE(StillServing(FWindow));
    DestroyWindow(other);
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success);
    EXPECT_EQ(FProcess->WaitForExit(), 0);
}

// Each window of the service, the form, its owner and each control of the panel,
// given a visible parent of another program's whose thread never handles messages,
// then sent Tab: nothing waits on that window (no activation tells it, no dialog
// asks it), each is put back, and a stop ends the service.
TEST_F(RunningService, AWindowMovedIntoAHungWindowHoldsNothing) {
    const THungWindow other("HostileTestHungWindow", "hung", WS_OVERLAPPED | WS_VISIBLE);
    const HWND hung = other.Handle();
    ASSERT_NE(hung, nullptr);
    const HWND owner = GetWindow(FWindow, GW_OWNER);
    std::vector<HWND> targets{FWindow, owner};
    for (HWND c = GetWindow(FWindow, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        targets.push_back(c);
    ASSERT_EQ(targets.size(), 6u);
    for (HWND target : targets) {
        const HWND parent = GetAncestor(target, GA_PARENT);
        // SetParent runs on the service's thread and waits for it: a service held
        // there would hold the test too. Meanwhile this thread handles its messages.
        ASSERT_TRUE(DoneBy([target, hung] { SetParent(target, hung); })) << "held in SetParent";
        EXPECT_TRUE(WaitUntil([&] { return GetAncestor(target, GA_PARENT) == parent; }))
            << "not put back";
        PostMessageA(target, WM_KEYDOWN, VK_TAB, 0x000F0001);
        PostMessageA(target, WM_KEYUP, VK_TAB, static_cast<LPARAM>(0xC00F0001));
        EXPECT_TRUE(StillServing(FWindow));
    }
    // A thread waiting in a send still answers what it is sent, so the time alone
    // would not show it: the loop must come round to end the service.
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success)
        << "the loop waited on the other program's window";
    EXPECT_EQ(FProcess->WaitForExit(0), 0);
}

// A form that another program's window takes along when it goes (destroyed, or ended
// with its thread): the service was either put back in time and serves, or ended as
// its own close ends it. Never a copy that holds the guard without a window.
TEST_F(ServiceTest, AFormTakenAlongByAnotherWindowNeverLeavesAGuardWithoutAWindow) {
    for (const bool threadEnds : {false, true}) {
        SCOPED_TRACE(threadEnds ? "the parent's thread ends" : "the parent is destroyed");
        TServiceProcess service("/C /I");
        const HWND window = service.WaitForWindow();
        ASSERT_NE(window, nullptr);
        if (threadEnds) {
            // The system destroys a thread's windows as it ends.
            std::thread([window] { SetParent(window, ForeignWindow()); }).join();
        } else {
            const HWND parent = ForeignWindow();
            SetParent(window, parent);
            DestroyWindow(parent);
        }
        EXPECT_TRUE(
            WaitUntil([&] { return !service.Running() || (IsWindow(window) && TopLevel(window)); },
                      Patience));
        if (service.Running()) {
            EXPECT_TRUE(StillServing(window));
            EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success);
        }
        EXPECT_EQ(service.WaitForExit(), 0);
        EXPECT_EQ(RunClient("timeprovctl.exe", "status").status, ctl::NotRunning);
        TServiceProcess next("/C /I");
        EXPECT_NE(next.WaitForWindow(), nullptr);
    }
}

// No message starts a modal loop of the system's, to any window of the service: every
// mouse message of the frame with every hit-test code, every system command, the
// menus; posted and sent. Afterwards it still ends each way it can be ended.
TEST_F(ServiceTest, NoMessageStartsAModalLoop) {
    std::vector<UINT> frameMessages;
    for (UINT msg = WM_NCMOUSEMOVE; msg <= WM_NCXBUTTONDBLCLK; ++msg)
        frameMessages.push_back(msg);
    frameMessages.insert(frameMessages.end(), {WM_NCMOUSEHOVER, WM_NCMOUSELEAVE});
    const auto sendAndPost = [](HWND target, UINT msg, WPARAM wParam, LPARAM lParam) {
        PostMessageA(target, msg, wParam, lParam);
        DWORD_PTR result = 0;
        // A send that starts a loop there does not come back.
        return SendMessageTimeoutA(target, msg, wParam, lParam, SMTO_NORMAL, 2000, &result) != 0;
    };
    enum class TEnd { Stop, Close, EndSession };
    for (const TEnd end : {TEnd::Stop, TEnd::Close, TEnd::EndSession}) {
        SCOPED_TRACE(static_cast<int>(end));
        TServiceProcess service("/C /I");
        const HWND window = service.WaitForWindow();
        ASSERT_NE(window, nullptr);
        std::vector<HWND> targets{window, GetWindow(window, GW_OWNER)};
        for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            targets.push_back(c);
        const LPARAM inside = MAKELPARAM(static_cast<WORD>(-90), static_cast<WORD>(-90));
        for (HWND target : targets) {
            for (UINT msg : frameMessages)
                for (int hit = HTERROR; hit <= HTHELP; ++hit)
                    ASSERT_TRUE(sendAndPost(target, msg, static_cast<WPARAM>(hit), inside))
                        << "message 0x" << std::hex << msg << " hit " << std::dec << hit;
            for (WPARAM command = SC_SIZE; command <= SC_CONTEXTHELP; command += 0x10) {
                if (command == SC_CLOSE) continue;
                ASSERT_TRUE(sendAndPost(target, WM_SYSCOMMAND, command, inside))
                    << "system command 0x" << std::hex << command;
            }
            for (UINT msg : {UINT{WM_CONTEXTMENU}, UINT{0x0313}})
                ASSERT_TRUE(sendAndPost(target, msg, reinterpret_cast<WPARAM>(target), inside));
            EXPECT_TRUE(StillServing(window));
        }
        switch (end) {
        case TEnd::Stop:
            EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success);
            break;
        case TEnd::Close:
            EXPECT_EQ(RunClient("timeprovctl.exe", "close").status, ctl::Success);
            break;
        case TEnd::EndSession:
            SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_NORMAL,
                                Patience, nullptr);
            break;
        }
        EXPECT_EQ(service.WaitForExit(), 0);
    }
}

// Where no program has the foreground, only the desktop's own window (as a Wine
// session starts), a click into Edit1 activates the form and focuses the edit, as its
// user expects: activation is refused only while another program has the foreground.
// wine.defaults.desktop-foreground runs it first in its session, where that holds.
TEST_F(ServiceTest, AClickFocusesTheFormWhereOnlyTheDesktopHasTheForeground) {
    if (GetForegroundWindow() != GetDesktopWindow())
        GTEST_SKIP() << "a window other than the desktop's has the foreground, or none has";
    TServiceProcess process("/C /I");
    const HWND form = process.WaitForWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(FocusEdit1(process, form));
}

// The windows stay where the service placed them and as visible as it made them,
// whatever another program asks: maximized, shown, moved, sized, renamed.
TEST_F(RunningService, OutOfSightStaysOutOfSight) {
    const HWND owner = GetWindow(FWindow, GW_OWNER);
    EXPECT_TRUE(GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    const RECT placed = RectOf(FWindow);
    struct Case {
        const char* name;
        void (*act)(HWND);
        // A call that returns once the service has handled it: the window never left
        // its place, not even until a put-back.
        bool atOnce = false;
    };
    const Case cases[] = {
        {"SC_MAXIMIZE posted", [](HWND w) { PostMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0); }},
        {"SC_MAXIMIZE sent",
         [](HWND w) {
             SendMessageTimeoutA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0, SMTO_NORMAL, Patience, nullptr);
         }},
        {"SW_MAXIMIZE", [](HWND w) { ShowWindow(w, SW_MAXIMIZE); }},
        {"SW_SHOWNORMAL", [](HWND w) { ShowWindow(w, SW_SHOWNORMAL); }, true},
        {"SW_SHOW", [](HWND w) { ShowWindow(w, SW_SHOW); }, true},
        {"ShowWindowAsync", [](HWND w) { ShowWindowAsync(w, SW_MAXIMIZE); }},
        {"SetWindowPos", [](HWND w) { SetWindowPos(w, HWND_TOP, 0, 0, 400, 300, SWP_SHOWWINDOW); },
         true},
        {"SetWindowPos without WM_WINDOWPOSCHANGING",
         [](HWND w) {
             SetWindowPos(w, HWND_TOP, 10, 10, 300, 200, SWP_SHOWWINDOW | SWP_NOSENDCHANGING);
         }},
        {"MoveWindow", [](HWND w) { MoveWindow(w, 20, 20, 100, 100, TRUE); }, true},
    };
    const auto inPlace = [&] {
        const RECT now = RectOf(FWindow);
        return EqualRect(&now, &placed) && !IsWindowVisible(owner) && IsWindowVisible(FWindow);
    };
    for (const Case& c : cases)
        for (HWND target : {FWindow, owner}) {
            c.act(target);
            if (c.atOnce) {
                EXPECT_TRUE(inPlace())
                    << c.name << (target == owner ? " to the owner" : "") << ", at once";
            }
            EXPECT_TRUE(WaitUntil(inPlace)) << c.name << (target == owner ? " to the owner" : "");
            EXPECT_TRUE(StillServing(FWindow)) << c.name;
        }
    char title[64] = {};
    GetWindowTextA(owner, title, sizeof title);
    const std::string before = title;
    SetWindowTextA(owner, "Other");
    GetWindowTextA(owner, title, sizeof title);
    EXPECT_EQ(before, title);
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success);
    EXPECT_EQ(FProcess->WaitForExit(), 0);
}

namespace {

// A control's text, as the system copies it to whoever asks.
std::string WindowText(HWND window) {
    char text[256] = {};
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

} // namespace

// The panel's controls take from another program only what the system itself sends
// them. A word-break procedure or a device context to paint into (then a double
// click, which would call the one and draw into the other), a buffer
// handle, an owner-drawn style for the button, margins that hold the thread with a scroll to the
// caret, a font, a text are refused; every message below WM_USER (WM_QUIT among them), sent and
// posted, to each control leaves the time right, with no fault in the service. A click as the mouse
// makes it still works, and a stop ends it.
TEST_F(ServiceTest, ThePanelsControlsRefuseWhatOnlyTheProgramMayAsk) {
    TStartOptions options;
    options.WatchFaults = true;
    TServiceProcess service("/C /I", options);
    const HWND form = service.WaitForWindow();
    ASSERT_NE(form, nullptr);
    std::vector<HWND> controls;
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        controls.push_back(c);
    ASSERT_EQ(controls.size(), 4u);
    const HWND button = controls[0], edit = controls[1];
    const LPARAM elsewhere = 0x41414141, corner = MAKELPARAM(4, 4);
    const struct {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } attacks[] = {{EM_SETWORDBREAKPROC, 0, elsewhere},
                   {WM_PAINT, 1, 0},
                   {WM_LBUTTONDBLCLK, MK_LBUTTON, corner},
                   {EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(32767, 0)},
                   {EM_SCROLLCARET, 0, 0},
                   {EM_SETHANDLE, static_cast<WPARAM>(elsewhere), 0},
                   {WM_SETFONT, static_cast<WPARAM>(elsewhere), TRUE},
                   {WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\elsewhere.dll")},
                   {EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("typed")}};
    for (const auto& a : attacks)
        SendTo(edit, a.msg, a.wParam, a.lParam);
    for (const auto& a : attacks)
        if (a.msg != WM_SETTEXT && a.msg != EM_REPLACESEL)
            PostMessageA(edit, a.msg, a.wParam, a.lParam);
    // The button stays a push button: an owner-drawn one would ask its parent to draw.
    SendTo(button, BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    PostMessageA(button, BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    EXPECT_TRUE(StillServing(form));
    EXPECT_EQ(WindowText(edit), "Edit1");
    EXPECT_LE(GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    for (HWND control : controls)
        for (UINT msg = 0; msg < WM_USER; ++msg) {
            for (const int both : {0, 1}) {
                SendTo(control, msg, both, both);
                PostMessageA(control, msg, both, both);
            }
            ASSERT_TRUE(StillServing(form)) << "message 0x" << std::hex << msg;
        }
    EXPECT_TRUE(service.Faults().empty()) << "a fault in the service";
    for (HWND control : controls)
        EXPECT_TRUE(IsWindow(control) && GetParent(control) == form);
    PressButton(button);
    const std::string value = WindowText(controls[2]);
    EXPECT_FALSE(value.empty() || value == "Edit2") << value;
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success);
}

// A command as the button's own would send it, sent or posted to the form from
// elsewhere: the system never sends one, so the button is not taken to be pressed.
TEST_F(RunningService, AForgedCommandPressesNothing) {
    const HWND button = GetWindow(FWindow, GW_CHILD);
    const HWND edit2 = GetWindow(GetWindow(button, GW_HWNDNEXT), GW_HWNDNEXT);
    const WPARAM clicked = MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED);
    SendTo(FWindow, WM_COMMAND, clicked, reinterpret_cast<LPARAM>(button));
    EXPECT_EQ(WindowText(edit2), "Edit2") << "sent";
    PostMessageA(FWindow, WM_COMMAND, clicked, reinterpret_cast<LPARAM>(button));
    EXPECT_TRUE(LoopComesRound(FWindow)); // after the posted command
    EXPECT_EQ(WindowText(edit2), "Edit2") << "posted";
}

// Only the service's own quit ends its loop: a WM_QUIT posted to its form, its owner
// or its thread is dropped, and the loop comes round after it and still serves; a
// close still ends it.
TEST_F(RunningService, APostedQuitEndsNothing) {
    const HWND owner = GetWindow(FWindow, GW_OWNER);
    const DWORD thread = GetWindowThreadProcessId(FWindow, nullptr);
    const struct {
        const char* name;
        std::function<void()> post;
    } cases[] = {{"to the form", [this] { PostMessageA(FWindow, WM_QUIT, 0, 0); }},
                 {"to its owner", [owner] { PostMessageA(owner, WM_QUIT, 0, 0); }},
                 {"to its thread", [thread] { PostThreadMessageA(thread, WM_QUIT, 0, 0); }}};
    for (const auto& c : cases) {
        c.post();
        EXPECT_TRUE(LoopComesRound(FWindow)) << c.name;
        EXPECT_TRUE(FProcess->Running()) << c.name;
        EXPECT_TRUE(StillServing(FWindow)) << c.name;
    }
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, ctl::Success);
    EXPECT_EQ(FProcess->WaitForExit(), 0);
}

// Assistive technology presses a push button with BM_CLICK, sent or posted: the
// panel's button shows the time then, as by the test's own clock.
TEST_F(ServiceTest, AssistiveTechnologyPressesTheButton) {
    for (const bool posted : {false, true}) {
        SCOPED_TRACE(posted ? "posted" : "sent");
        TServiceProcess service("/C /I");
        const HWND form = service.WaitForWindow();
        ASSERT_NE(form, nullptr);
        const HWND button = GetWindow(form, GW_CHILD);
        const HWND edit2 = GetWindow(GetWindow(button, GW_HWNDNEXT), GW_HWNDNEXT);
        ASSERT_EQ(WindowText(edit2), "Edit2");
        const int64_t before = LocalSecondsNow();
        if (posted)
            PostMessageA(button, BM_CLICK, 0, 0);
        else
            SendTo(button, BM_CLICK, 0, 0);
        std::string shown;
        EXPECT_TRUE(WaitUntil([&] { return (shown = WindowText(edit2)) != "Edit2"; }))
            << "not pressed";
        const int64_t after = LocalSecondsNow();
        const int64_t value = std::strtoll(shown.c_str(), nullptr, 10);
        EXPECT_TRUE(before <= value && value <= after)
            << shown << " outside [" << before << ", " << after << "]";
    }
}
