// Another program holding the service's thread in a send it never answers, or
// keeping it from coming round to its loop: what reaches that thread meanwhile (a
// close, a stop) still ends the service within its time-out, and the paths that led
// there hold nothing any more.
#include "platform/handle.h"
#include "service_process.h"
#include "timeprovctl/commands.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace wine_test;

namespace {

std::vector<HWND> ControlsOf(HWND form) {
    std::vector<HWND> controls;
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        controls.push_back(c);
    return controls;
}

// The service ends by a stop within its time-out, and a new copy serves.
void StopsAndANewCopyServes(TServiceProcess& service) {
    const TCtlRun stop = RunClient("timeprovctl.exe", "--timeout 5000 stop");
    EXPECT_EQ(stop.status, ctl::Success) << stop.err;
    EXPECT_EQ(service.WaitForExit(0), 0);
    TServiceProcess next("/C /I");
    EXPECT_NE(next.WaitForWindow(), nullptr) << "no new copy serves";
}

} // namespace

// Sends from eight threads at once, without a pause: the service's thread handles
// one after another and never comes round to its loop, but the close that a stop
// sends among them, or a close request, ends it.
TEST_F(ServiceTest, AStopOrCloseEndsItAmidEndlessSends) {
    for (const char* command : {"stop", "close"}) {
        SCOPED_TRACE(command);
        TServiceProcess service("/C /I");
        const HWND form = service.WaitForWindow();
        ASSERT_NE(form, nullptr);
        std::atomic<bool> sending{true};
        std::vector<std::thread> senders;
        for (int i = 0; i < 8; ++i)
            senders.emplace_back([&] {
                while (sending) {
                    DWORD_PTR ignored = 0;
                    SendMessageTimeoutA(form, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &ignored);
                }
            });
        const TCtlRun ended =
            RunClient("timeprovctl.exe", std::string("--timeout 5000 ") + command);
        const long exitCode = service.WaitForExit(0);
        sending = false;
        for (std::thread& sender : senders)
            sender.join();
        EXPECT_EQ(ended.status, ctl::Success) << ended.err;
        EXPECT_EQ(exitCode, 0);
        TServiceProcess next("/C /I");
        EXPECT_NE(next.WaitForWindow(), nullptr) << "no new copy serves";
    }
}

// A control moved into a window of another program's that never answers, then sent
// one message whose default handling goes to the control's parent: the control
// handles nothing until the service has put it back, so nothing waits on that window.
TEST_F(ServiceTest, AControlMovedIntoAHungWindowHandlesNothingThere) {
    struct Case {
        const char* name;
        int control; // in tab order: Button1, Edit1, Edit2, Edit3
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        {"the cursor", 0, WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
        {"a click's activation", 0, WM_MOUSEACTIVATE, 0, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
        {"the wheel", 0, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0},
        {"Alt+Space", 1, WM_SYSCHAR, ' ', 0x20390001},
    };
    const THungWindow other("HeldThreadTestHungWindow", "hung", WS_OVERLAPPED | WS_VISIBLE);
    ASSERT_NE(other.Handle(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TServiceProcess service("/C /I");
        const HWND form = service.WaitForWindow();
        ASSERT_NE(form, nullptr);
        const std::vector<HWND> controls = ControlsOf(form);
        ASSERT_EQ(controls.size(), 4u);
        const HWND target = controls[static_cast<std::size_t>(c.control)];
        // The move and then the message reach the service's thread as it wakes, before
        // anything of its own can put the control back.
        const platform::THandle thread(
            OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(form, nullptr)));
        ASSERT_NE(SuspendThread(thread.Get()), static_cast<DWORD>(-1));
        const platform::THandle moved(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        std::thread([target, hung = other.Handle(), event = moved.Get()] {
            SetParent(target, hung);
            SetEvent(event);
        }).detach();
        Sleep(200); // for the move to be asked, behind which the message is posted
        PostMessageA(target, c.msg, c.wParam, c.lParam);
        ResumeThread(thread.Get());
        ASSERT_TRUE(WaitUntil([&] { return WaitForSingleObject(moved.Get(), 0) == WAIT_OBJECT_0; },
                              Patience))
            << "held in SetParent";
        EXPECT_TRUE(WaitUntil([&] { return GetAncestor(target, GA_PARENT) == form; }))
            << "not put back";
        EXPECT_TRUE(LoopComesRound(form));
        StopsAndANewCopyServes(service);
    }
}

// The keys that have an edit reach the clipboard, whose owner (another program's
// window that offers text it renders only when asked) never answers: the edits only
// show values, so they take no such key, and nothing waits on that window.
TEST_F(ServiceTest, AnEditTakesNoClipboardKey) {
    // Posted key presses with Shift or Ctrl leave the thread's key state as it is, so
    // Shift+Insert and the like reach nothing; the characters are another matter.
    struct Case {
        const char* name;
        WPARAM character;
    };
    const Case cases[] = {{"Ctrl+V", 0x16}, {"Ctrl+C", 0x03}, {"Ctrl+X", 0x18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const THungWindow owner("HeldThreadTestClipboardOwner", "owner", WS_POPUP, [](HWND w) {
            if (OpenClipboard(w)) {
                EmptyClipboard();
                SetClipboardData(CF_TEXT, nullptr); // rendered when asked
                CloseClipboard();
            }
        });
        ASSERT_EQ(GetClipboardOwner(), owner.Handle());
        TServiceProcess service("/C /I");
        const HWND form = service.WaitForWindow();
        ASSERT_NE(form, nullptr);
        const HWND edit1 = ControlsOf(form).at(1);
        // A double click selects the edit's word, which a copy or cut takes.
        PostMessageA(edit1, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));
        PostMessageA(edit1, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        PostMessageA(edit1, WM_CHAR, c.character, 1);
        EXPECT_TRUE(LoopComesRound(form));
        EXPECT_EQ(GetClipboardOwner(), owner.Handle());
        StopsAndANewCopyServes(service);
    }
}
