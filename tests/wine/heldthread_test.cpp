// Another program holding the service's thread in a send it never answers, or
// keeping it from coming round to its loop: what reaches that thread meanwhile (a
// close, a stop) still ends the service within its time-out, and the paths that led
// there hold nothing any more.
#include "platform/handle.h"
#include "service_process.h"
#include "timeprovctl/commands.h"

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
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

// Keeps sending to the windows from threads of its own, each with many sends out at
// once (SendMessageCallback does not wait for its answer), so that the thread of the
// windows always has a send to handle and its loop never comes round, for as long as
// this lives.
class TEndlessSends {
  public:
    explicit TEndlessSends(std::vector<HWND> targets) {
        for (int i = 0; i < 8; ++i)
            FSenders.emplace_back([this, target = targets[i % targets.size()]] { Send(target); });
    }
    ~TEndlessSends() {
        FSending = false;
        for (std::thread& sender : FSenders)
            sender.join();
    }
    TEndlessSends(const TEndlessSends&) = delete;
    TEndlessSends& operator=(const TEndlessSends&) = delete;

  private:
    static void CALLBACK Answered(HWND, UINT, ULONG_PTR out, LRESULT) {
        --*reinterpret_cast<int*>(out);
    }
    void Send(HWND target) {
        int out = 0;
        while (FSending) {
            while (out < 200 && FSending &&
                   SendMessageCallbackA(target, WM_NULL, 0, 0, &Answered,
                                        reinterpret_cast<ULONG_PTR>(&out)))
                ++out;
            // Answers are delivered as this thread looks at its queue.
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            if (!IsWindow(target)) Sleep(1);
        }
        // Answers still out come to nobody once this thread has gone.
    }

    std::atomic<bool> FSending{true};
    std::vector<std::thread> FSenders;
};

} // namespace

// Sends from eight threads at once, without a pause, to the form and its owner: the
// service's thread handles one after another and never comes round to its loop, but
// the close that a stop sends among them, a close request, or the end of the session
// ends it within its bound.
TEST_F(ServiceTest, AStopOrCloseEndsItAmidEndlessSends) {
    for (const char* command : {"stop", "close", "the end of a session"}) {
        SCOPED_TRACE(command);
        TServiceProcess service("/C /I");
        const HWND form = service.WaitForWindow();
        ASSERT_NE(form, nullptr);
        // To the owner too, which outlives the form that the close destroys: the
        // sends hold the thread until the process ends.
        const HWND owner = GetWindow(form, GW_OWNER);
        ASSERT_NE(owner, nullptr);
        long exitCode = -1;
        TCtlRun ended{ctl::Success, "", ""};
        {
            const TEndlessSends sends({form, owner});
            Sleep(200); // for the sends to be under way
            if (command[0] == 't') {
                DWORD_PTR agreed = 0;
                SendMessageTimeoutA(form, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, Patience, &agreed);
                SendMessageTimeoutA(form, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, Patience, nullptr);
                exitCode = service.WaitForExit(5000);
            } else {
                ended = RunClient("timeprovctl.exe", std::string("--timeout 5000 ") + command);
                exitCode = service.WaitForExit(0);
            }
        }
        EXPECT_EQ(ended.status, ctl::Success) << ended.err;
        EXPECT_EQ(exitCode, 0);
        TServiceProcess next("/C /I");
        EXPECT_NE(next.WaitForWindow(), nullptr) << "no new copy serves";
    }
}

// A close posted amid endless sends from sixteen threads, each waiting for its answer:
// sent messages come before posted ones, and the thread is handed every send that
// arrives while it handles one, so its loop never comes round to the close. Half the
// threads ask the time, half send a DPI change (as the system does), which the form
// takes a while to lay out: answers come slower than any sender asks again, however
// busy the machine, so that nothing but the service's own doing lets the close
// through. It still takes the close within its time-out and ends, and a new copy
// serves.
TEST_F(ServiceTest, APostedCloseEndsItAmidEndlessSends) {
    struct TCase {
        const char* name;
        UINT msg;
        WPARAM wParam;
    };
    for (const TCase c : {TCase{"WM_CLOSE", WM_CLOSE, 0},
                          TCase{"close request", WM_TIMESERVICE, protocol::TS_CLOSE}}) {
        SCOPED_TRACE(c.name);
        TServiceProcess service("/C /I");
        const HWND form = service.WaitForWindow();
        ASSERT_NE(form, nullptr);
        std::atomic<int> answered{0};
        long exitCode = -1;
        {
            // Joined at the end of the block, whatever fails in it.
            std::vector<std::jthread> senders;
            for (int i = 0; i < 16; ++i)
                senders.emplace_back([&, i](std::stop_token stop) {
                    const UINT msg = i % 2 ? WM_DPICHANGED : WM_TIMESERVICE;
                    const WPARAM wParam = i % 2 ? MAKEWPARAM(96, 96) : protocol::TS_GETTIME;
                    while (!stop.stop_requested()) {
                        DWORD_PTR result = 0;
                        if (SendMessageTimeoutA(form, msg, wParam, 0, SMTO_NORMAL, 1000, &result))
                            ++answered;
                    }
                });
            ASSERT_TRUE(WaitUntil([&] { return answered >= 1000; }, Patience)) << answered;
            ASSERT_TRUE(PostMessageA(form, c.msg, c.wParam, 0));
            exitCode = service.WaitForExit(5000);
            EXPECT_NE(exitCode, -1) << "the posted close waited behind " << answered << " answers";
        }
        EXPECT_EQ(exitCode, 0);
        TServiceProcess next("/C /I");
        EXPECT_NE(next.WaitForWindow(), nullptr) << "no new copy serves";
    }
}

// Requests posted amid endless sends (half of them DPI changes, which the form takes
// a while to lay out, as above), each kept from the loop: while answers wait for the
// thread to take them, every send that comes first is handled as from elsewhere, as at
// the loop. A new caption from another program, sent by the other half, is not taken
// then either.
TEST_F(ServiceTest, WhatIsSentWhileAnswersWaitIsFilteredAsAtTheLoop) {
    TServiceProcess service("/C /I");
    const HWND form = service.WaitForWindow();
    ASSERT_NE(form, nullptr);
    std::atomic<int> answered{0};
    {
        std::vector<std::jthread> senders;
        for (int i = 0; i < 16; ++i)
            senders.emplace_back([&, i](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    DWORD_PTR result = 0;
                    if (i % 2 == 0 && SendMessageTimeoutA(form, WM_DPICHANGED, MAKEWPARAM(96, 96),
                                                          0, SMTO_NORMAL, 1000, &result))
                        ++answered;
                    if (i % 2 == 1)
                        SendMessageTimeoutA(form, WM_SETTEXT, 0,
                                            reinterpret_cast<LPARAM>("Hijacked"), SMTO_NORMAL, 1000,
                                            &result);
                }
            });
        ASSERT_TRUE(WaitUntil([&] { return answered >= 500; }, Patience)) << answered;
        for (int i = 0; i < 100; ++i) {
            PostMessageA(form, WM_TIMESERVICE, protocol::TS_GETTIME, 0);
            Sleep(10);
        }
    }
    char caption[64] = {};
    GetWindowTextA(form, caption, sizeof caption);
    EXPECT_STREQ(caption, Caption);
    EXPECT_TRUE(ServesTheLocalTime(form));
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
        const platform::THandle moved =
            CallOnItsOwnThread([target, hung = other.Handle()] { SetParent(target, hung); });
        ASSERT_TRUE(moved) << GetLastError();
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

namespace {

// A window of this test's that another program (this test) made the form's parent.
// What default handling of the form would hand on to it arrives here, on this thread,
// while the service's thread waits for the answer and takes every send meanwhile:
// then it is sent what only the service's own code may do, a word-break procedure
// (the system's ExitProcess, which a double click would call) and a new caption.
// The message is known by its parameters, which default handling hands on as they
// are and the system never gives (it may send the window such messages of its own).
struct TNestedRoute {
    HWND form = nullptr;
    HWND edit1 = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    int reached = 0;
};
TNestedRoute* Route = nullptr;

LRESULT CALLBACK NestedRouteProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (Route && msg == Route->msg && wParam == Route->wParam && lParam == Route->lParam) {
        ++Route->reached;
        const auto exitProcess = reinterpret_cast<LPARAM>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "ExitProcess"));
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(Route->edit1, EM_SETWORDBREAKPROC, 0, exitProcess, SMTO_NORMAL, 2000,
                            &ignored);
        SendMessageTimeoutA(Route->form, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Other"),
                            SMTO_NORMAL, 2000, &ignored);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Runs each call on a thread of its own, in this order, while the service's thread
// is suspended: each is a send to that thread, and it handles them in the order sent
// before its loop can come round and put anything back.
void SentInTurnWhileHeld(HWND form, const std::vector<std::function<void()>>& calls) {
    const platform::THandle thread(
        OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(form, nullptr)));
    ASSERT_NE(SuspendThread(thread.Get()), static_cast<DWORD>(-1));
    std::vector<std::thread> callers;
    for (const auto& call : calls) {
        callers.emplace_back(call);
        Sleep(200); // for this call to be sent before the next
    }
    ResumeThread(thread.Get());
    std::atomic<std::size_t> done{0};
    std::thread joiner([&] {
        for (std::thread& caller : callers)
            caller.join();
        done = callers.size();
    });
    EXPECT_TRUE(WaitUntil([&] { return done == callers.size(); }, Patience))
        << "the service held a call";
    if (done == callers.size())
        joiner.join();
    else
        joiner.detach();
}

} // namespace

// The nested route: the form made a child of another program's window, then sent a
// message whose default handling goes to the parent (the cursor, a click's
// activation, the wheel). The form handles nothing but its end until it is back, so
// nothing reaches that window; and what that window sends back meanwhile is refused as
// from anyone. The service is put back, keeps its caption, and a double click in
// Edit1 calls nothing.
TEST_F(ServiceTest, AFormGivenAnotherParentHandsNothingOnToIt) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &NestedRouteProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "HeldThreadTestNestedRoute";
    RegisterClassA(&wc);
    const HWND parent = CreateWindowExA(0, wc.lpszClassName, "parent", WS_OVERLAPPED | WS_VISIBLE,
                                        0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    struct Case {
        const char* name;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        {"the cursor", WM_SETCURSOR, 0x4321, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
        {"a click's activation", WM_MOUSEACTIVATE, 0x4321, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
        {"the wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(4321, 1234)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TServiceProcess service("/C /I");
        const HWND form = service.WaitForWindow();
        ASSERT_NE(form, nullptr);
        TNestedRoute route{form, ControlsOf(form).at(1), c.msg, c.wParam, c.lParam, 0};
        Route = &route;
        SentInTurnWhileHeld(form, {[form] {
                                       SetWindowLongA(form, GWL_STYLE,
                                                      GetWindowLongA(form, GWL_STYLE) | WS_CHILD);
                                   },
                                   [form, parent] { SetParent(form, parent); },
                                   [form, c] {
                                       DWORD_PTR ignored = 0;
                                       SendMessageTimeoutA(form, c.msg, c.wParam, c.lParam,
                                                           SMTO_NORMAL, Patience, &ignored);
                                   }});
        Route = nullptr;
        EXPECT_EQ(route.reached, 0) << "handed on to the parent another program gave it";
        EXPECT_TRUE(WaitUntil([&] { return GetAncestor(form, GA_PARENT) == GetDesktopWindow(); }))
            << "not put back";
        PostMessageA(route.edit1, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));
        PostMessageA(route.edit1, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        EXPECT_TRUE(LoopComesRound(form));
        ASSERT_TRUE(service.Running()) << "ended with " << service.WaitForExit(0);
        EXPECT_EQ(FindService(), form) << "renamed";
        EXPECT_TRUE(ServesTheLocalTime(form));
        StopsAndANewCopyServes(service);
    }
    DestroyWindow(parent);
}

// The form held as a child of a window that never answers, while endless sends keep
// its loop from coming round to put it back: status and stop find it all the same
// (the thread still handles what it is sent), and stop ends it within its time-out.
TEST_F(ServiceTest, AFormHeldInAHungWindowIsFoundAndStopped) {
    TServiceProcess service("/C /I");
    const HWND form = service.WaitForWindow();
    ASSERT_NE(form, nullptr);
    const THungWindow hung("HeldThreadTestHungWindow", "hung", WS_OVERLAPPED | WS_VISIBLE);
    ASSERT_NE(hung.Handle(), nullptr);
    const TEndlessSends sends({GetWindow(form, GW_OWNER)});
    Sleep(200); // for the sends to be under way
    ASSERT_TRUE(DoneBy([form, parent = hung.Handle()] {
        SetWindowLongA(form, GWL_STYLE, GetWindowLongA(form, GWL_STYLE) | WS_CHILD);
        SetParent(form, parent);
    }));
    ASSERT_EQ(GetAncestor(form, GA_PARENT), hung.Handle());
    const std::string process = "(process " + std::to_string(service.Info().dwProcessId) + ", ";
    const TCtlRun status = RunClient("timeprovctl.exe", "--timeout 5000 status");
    EXPECT_EQ(status.status, ctl::Success) << status.out << status.err;
    EXPECT_EQ(status.out.rfind("answering " + process, 0), 0u) << status.out;
    EXPECT_EQ(GetAncestor(form, GA_PARENT), hung.Handle()) << "put back meanwhile";
    const ULONGLONG start = GetTickCount64();
    const TCtlRun stop = RunClient("timeprovctl.exe", "--timeout 5000 stop");
    EXPECT_EQ(stop.status, ctl::Success) << stop.err;
    EXPECT_LT(GetTickCount64() - start, 5000u);
    EXPECT_EQ(service.WaitForExit(0), 0);
}

// A window of another program's, whose thread never handles messages, made a child of
// the form and a tab stop; then Tab, as a person presses it. The dialog keys would ask
// that window which keys it wants as the next tab stop and wait for its answer: the
// form takes no dialog keys while a window not of its own is among its children.
TEST_F(ServiceTest, TheDialogKeysAskNoWindowOfAnotherProgram) {
    TServiceProcess service("/C /I");
    const HWND form = service.WaitForWindow();
    ASSERT_NE(form, nullptr);
    const THungWindow child("HeldThreadTestHungChild", "child", WS_POPUP, [form](HWND w) {
        SetWindowLongA(w, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
        SetParent(w, form);
    });
    ASSERT_EQ(GetAncestor(child.Handle(), GA_PARENT), form);
    PostMessageA(form, WM_KEYDOWN, VK_TAB, 0x000F0001);
    PostMessageA(form, WM_KEYUP, VK_TAB, static_cast<LPARAM>(0xC00F0001));
    EXPECT_TRUE(LoopComesRound(form));
    StopsAndANewCopyServes(service);
}
