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

// The process is gone well within the time a person would notice.
constexpr DWORD Promptly = 5000;

struct TWayOut {
    const char* name;
    void (*leave)(const TServiceProcess& process, HWND form);
};

// Asked first, every top-level window lets the session (or the application) end,
// locked or not; then it ends.
void EndSession(HWND w, LPARAM why) {
    Request(w, protocol::TS_LOCK);
    const HWND owner = GetWindow(w, GW_OWNER);
    for (HWND top : {owner, w}) {
        DWORD_PTR agreed = 0;
        SendMessageTimeoutA(top, WM_QUERYENDSESSION, 0, why, SMTO_NORMAL, Patience, &agreed);
        EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
    }
    for (HWND top : {owner, w})
        SendMessageTimeoutA(top, WM_ENDSESSION, TRUE, why, SMTO_NORMAL, Patience, nullptr);
}

const TWayOut WaysOut[] = {
    {"close request while unlocked",
     [](const TServiceProcess&, HWND w) { Request(w, protocol::TS_CLOSE); }},
    {"WM_CLOSE to the form while locked",
     [](const TServiceProcess&, HWND w) {
         Request(w, protocol::TS_LOCK);
         PostMessageA(w, WM_CLOSE, 0, 0);
     }},
    {"WM_CLOSE to the hidden owner",
     [](const TServiceProcess&, HWND w) { PostMessageA(GetWindow(w, GW_OWNER), WM_CLOSE, 0, 0); }},
    {"the end of a session while locked",
     [](const TServiceProcess&, HWND w) { EndSession(w, ENDSESSION_LOGOFF); }},
    {"the Restart Manager's close while locked (an installer replacing the files)",
     [](const TServiceProcess&, HWND w) { EndSession(w, ENDSESSION_CLOSEAPP); }},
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
    EXPECT_TRUE(ServesTheLocalTime(form));
    EXPECT_TRUE(process.Running());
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

namespace {

// A start of the service whose N-th creation call fails or throws.
TStartOptions Faulty(const char* mode, int n) {
    TStartOptions options = Watched("timeprov_faulty.exe");
    options.Environment.push_back(std::string("TIMEPROV_FAULT=") + mode + " " + std::to_string(n));
    return options;
}

} // namespace

// Every creation call in turn, made to throw, counted up until a start meets no
// fault; then each of them made to fail. A start that cannot create what it needs
// ends at once with exit code 0, no fault and no window left, and the next start
// serves: the failed one kept no guard. Only one call may fail without ending the
// start, the font's: the service then serves with the system font.
TEST_F(ServiceTest, EveryCreationCallThatFailsEndsTheStartCleanly) {
    // True when the start served (and was closed), false when it ended by itself.
    auto tryStart = [](const char* mode, int n) {
        TServiceProcess start("/C /I", Faulty(mode, n));
        if (const HWND w = start.WaitForWindow()) {
            EXPECT_TRUE(ServesTheLocalTime(w)) << mode << " " << n;
            Request(w, protocol::TS_CLOSE);
            EXPECT_EQ(start.WaitForExit(), 0) << mode << " " << n;
            EXPECT_TRUE(NoFault(start)) << mode << " " << n;
            return true;
        }
        EXPECT_EQ(start.WaitForExit(Promptly), 0) << mode << " " << n;
        EXPECT_TRUE(NoFault(start)) << mode << " " << n;
        EXPECT_EQ(FindService(), nullptr) << mode << " " << n;
        TServiceProcess next("/C /I");
        const HWND w = next.WaitForWindow();
        EXPECT_NE(w, nullptr) << "after " << mode << " " << n;
        if (w) {
            EXPECT_TRUE(ServesTheLocalTime(w)) << mode << " " << n;
            Request(w, protocol::TS_CLOSE);
        }
        EXPECT_EQ(next.WaitForExit(), 0) << mode << " " << n;
        return false;
    };
    int calls = 0;
    while (!tryStart("throw", calls + 1)) {
        ++calls;
        ASSERT_LT(calls, 100) << "every start met a fault";
    }
    EXPECT_GT(calls, 0);
    int servedAnyway = 0;
    for (int n = 1; n <= calls; ++n)
        servedAnyway += tryStart("fail", n) ? 1 : 0;
    EXPECT_EQ(servedAnyway, 1) << "of " << calls << " creation calls";
}
