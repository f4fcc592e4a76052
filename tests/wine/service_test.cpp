/*
 * Tests a real service process from outside, through its window, its replies and its exit code.
 * The RunningService tests get a fresh service each, send it requests and then see whether the
 * process goes on or exits; the switch test starts its own copies instead. Requests that are sent
 * return after they are handled, while posted ones are queued, so both ways are tried. A wait of
 * 300 ms that yields -1 stands for "still running", and an orderly end is exit code 0.
 */
#include "service_process.h"

#include <cstdlib>

using namespace wine_test;

TEST_F(RunningService, TimeRepliesAreTheLocalTime) {
    // Many rounds in quick succession make it likely that some fall close to a change of second,
    // where the reply may match either reading.
    for (int i = 0; i < 200; ++i) {
        const int64_t before = LocalSecondsNow();
        const int32_t reply = AskTime(FWindow);
        const int64_t after = LocalSecondsNow();
        ASSERT_LE(before, reply);
        ASSERT_LE(reply, after);
    }
}

// Under the zone the test runs in (TZ), the reply is local time, not UTC.
TEST_F(RunningService, TimeFollowsTheLocalTimeZone) {
    char zoneText[64] = "";
    const DWORD length = GetEnvironmentVariableA("TZ", zoneText, sizeof zoneText);
    // The length is 0 when TZ is unset, and the size needed when the text does not fit the buffer;
    // both lead to the skip at the end.
    const char* zone = length && length < sizeof zoneText ? zoneText : nullptr;
    struct Zone {
        const char* name;
        int64_t offsetWinter, offsetSummer;
    };
    // Offsets are seconds east of UTC: 19800 is 5 h 30 min, and -18000 is 5 hours behind.
    const Zone zones[] = {{"UTC", 0, 0},
                          {"Asia/Kolkata", 19800, 19800},
                          {"America/New_York", -18000, -14400},
                          {"Europe/Berlin", 3600, 7200}};
    const int64_t before = UtcSecondsNow();
    const int64_t reply = AskTime(FWindow);
    const int64_t after = UtcSecondsNow();
    for (const Zone& z : zones) {
        if (zone && std::string(zone) == z.name) {
            // The reply, less the zone's offset, lies between the readings around it.
            auto within = [&](int64_t offset) {
                return before <= reply - offset && reply - offset <= after;
            };
            // Either offset will do, since the test does not work out whether summer time is in
            // force. In Berlin in July the reply is UTC + 7200, so the summer offset brings it
            // back between the readings.
            EXPECT_TRUE(within(z.offsetWinter) || within(z.offsetSummer))
                << "reply " << reply << ", UTC " << before << " to " << after << " in " << zone;
            return;
        }
    }
    GTEST_SKIP() << "no known zone in TZ";
}

TEST_F(RunningService, OtherRequestsAnswerZero) {
    // 1 << 16 | 2 is 0x10002, which would look like 2 to a service that read just the low 16 bits.
    // The whole code has to count.
    for (WPARAM code : {0u, 1u << 16 | 2u, 3u, 4u, 5u, 6u, 7u, 0x10001u, 0xFFFFFFFFu})
        EXPECT_EQ(Request(FWindow, code, 12345), 0) << code;
    EXPECT_TRUE(Serving());
    // A message number next to ours is not ours.
    EXPECT_EQ(SendMessageA(FWindow, WM_TIMESERVICE + 1, 2, 0), 0);
}

TEST_F(RunningService, LockedServiceRefusesClose) {
    // Locks are counted: two locks need two unlocks. The first unlock takes the count from 2 to 1
    // and the close is still refused; the second reaches 0 and the close works.
    Request(FWindow, protocol::TS_LOCK);
    Request(FWindow, protocol::TS_LOCK);
    Request(FWindow, protocol::TS_CLOSE);
    EXPECT_EQ(FProcess->WaitForExit(300), -1);
    Request(FWindow, protocol::TS_UNLOCK);
    Request(FWindow, protocol::TS_CLOSE);
    EXPECT_EQ(FProcess->WaitForExit(300), -1);
    ASSERT_TRUE(Serving());
    Request(FWindow, protocol::TS_UNLOCK);
    Request(FWindow, protocol::TS_CLOSE);
    EXPECT_EQ(FProcess->WaitForExit(), 0);
}

TEST_F(RunningService, PostedRequestsWorkToo) {
    PostMessageA(FWindow, WM_TIMESERVICE, protocol::TS_LOCK, 0);
    PostMessageA(FWindow, WM_TIMESERVICE, protocol::TS_REGISTER, 777);
    // Posted messages are taken in order, so the lock is in force when this close arrives and the
    // service must survive it.
    PostMessageA(FWindow, WM_TIMESERVICE, protocol::TS_CLOSE, 0);
    PostMessageA(FWindow, WM_TIMESERVICE, protocol::TS_GETTIME,
                 0);                                    // its reply is lost; it changes nothing
    // The two arguments may be evaluated in either order; the slack of 2 seconds allows for the
    // clock reading coming after the reply.
    EXPECT_LE(LocalSecondsNow() - 2, AskTime(FWindow)); // the posts before it are handled
    EXPECT_EQ(FProcess->WaitForExit(300), -1);
    PostMessageA(FWindow, WM_TIMESERVICE, protocol::TS_UNLOCK, 0);
    PostMessageA(FWindow, WM_TIMESERVICE, protocol::TS_CLOSE, 0);
    EXPECT_EQ(FProcess->WaitForExit(), 0);
}

// An unlock without a lock is not ignored at zero, so it blocks TS_CLOSE until one more lock
// brings the count round.
TEST_F(RunningService, LockCountWrapsAround) {
    Request(FWindow, protocol::TS_UNLOCK); // 0 - 1 = 65535: locked
    Request(FWindow, protocol::TS_CLOSE);
    EXPECT_EQ(FProcess->WaitForExit(300), -1);
    Request(FWindow, protocol::TS_LOCK); // back to 0
    Request(FWindow, protocol::TS_CLOSE);
    EXPECT_EQ(FProcess->WaitForExit(), 0);
}

TEST_F(RunningService, WmCloseClosesEvenWhenLocked) {
    Request(FWindow, protocol::TS_LOCK);
    SendMessageA(FWindow, WM_CLOSE, 0, 0);
    // Waiting for the exit first makes sure that the window has gone before it is looked up.
    EXPECT_EQ(FProcess->WaitForExit(), 0);
    EXPECT_FALSE(IsWindow(FWindow));
}

TEST_F(RunningService, WindowIsOffEveryScreenWithoutTaskbarEntry) {
    RECT r{};
    ASSERT_TRUE(GetWindowRect(FWindow, &r));
    EXPECT_EQ(r.left, -100);
    EXPECT_EQ(r.top, -100);
    // 20 x 20 is asked for; a captioned window may be kept larger, but not onto a screen.
    EXPECT_GE(r.right - r.left, 20);
    // Null means that no monitor overlaps the rectangle. From -100, a window must be more than 100
    // wide and high to reach a screen whose corner is at 0, 0.
    EXPECT_EQ(MonitorFromRect(&r, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_TRUE(IsWindowVisible(FWindow));

    char caption[64] = {};
    GetWindowTextA(FWindow, caption, sizeof caption);
    EXPECT_STREQ(caption, Caption);

    // The taskbar shows unowned visible windows and those marked as app windows.
    const HWND owner = GetWindow(FWindow, GW_OWNER);
    // The owner is what keeps a visible window off the taskbar, so it must itself be hidden, empty
    // and of the same process.
    ASSERT_NE(owner, nullptr);
    EXPECT_FALSE(IsWindowVisible(owner));
    RECT o{};
    GetWindowRect(owner, &o);
    EXPECT_EQ(o.right - o.left, 0);
    EXPECT_EQ(o.bottom - o.top, 0);
    EXPECT_EQ(GetWindowLongA(FWindow, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    DWORD ownerPid = 0;
    GetWindowThreadProcessId(owner, &ownerPid);
    EXPECT_EQ(ownerPid, FProcess->Info().dwProcessId);
}

TEST_F(ServiceTest, SwitchesDecideWhetherItStaysUp) {
    // 259 + 2 + 39 = 300 characters with "/I" far inside. As "x/Iy" is accepted below, it is the
    // distance and not the letters around it that makes this switch go unnoticed.
    const std::string distant = std::string(259, 'x') + "/I" + std::string(39, 'x');
    struct Case {
        std::string arguments;
        bool staysUp;
    };
    const Case cases[] = {{"/C /I", true},
                          {"/c /i", true},
                          {"/C/I", true},
                          {"x/Iy /Cz", true},
                          {"\"/I\" \"a /C\"", true},
                          {"/CI", false},
                          {"", false},
                          {"/C", false},
                          {"/I", false},
                          {"/C " + distant, false},
                          {"-C -I", false}};
    for (const auto& [arguments, staysUp] : cases) {
        // Lives for one round: its destructor ends the copy before the next starts, also when an
        // assertion leaves the test early.
        TServiceProcess process(arguments);
        if (staysUp) {
            const HWND w = process.WaitForWindow();
            ASSERT_NE(w, nullptr) << arguments;
            EXPECT_EQ(process.WaitForExit(300), -1) << arguments;
            EXPECT_TRUE(ServesTheLocalTime(w)) << arguments;
            Request(w, protocol::TS_CLOSE);
        }
        // Copies that stay up were closed by request just above; the others must end by
        // themselves, and with code 0 as well.
        EXPECT_EQ(process.WaitForExit(), 0) << arguments;
    }
}
