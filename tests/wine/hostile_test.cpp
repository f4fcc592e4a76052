// Another program sending the service's windows what it likes: forged creation and
// destruction, a new caption, system commands that start modal loops, every message
// below WM_USER. The time stays right, the window stays findable, and it still ends
// when asked.
#include "client/send.h"
#include "client/timeservice.h"
#include "convert/input.h"
#include "service_process.h"
#include "tests/common/text_input.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/win32link.h"

#include <aclapi.h>

#include <sstream>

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
                    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, 0) << c.name;
                else
                    Request(window, protocol::TS_CLOSE);
                EXPECT_EQ(service.WaitForExit(), 0) << c.name << (toOwner ? " to the owner" : "")
                                                    << (byStop ? ", stop" : ", close");
            }
}

// Every message below WM_USER, sent and posted with wParam and lParam 0 or 1, leaves
// the time right; then a stop ends the service. Left out: the messages that end it
// by design (WM_CLOSE, a posted WM_QUIT, the end of the session).
TEST_F(RunningService, EveryMessageBelowWmUserLeavesTheTimeRight) {
    const HWND owner = GetWindow(FWindow, GW_OWNER);
    const auto endsByDesign = [](UINT msg, WPARAM wParam) {
        return msg == WM_CLOSE || msg == WM_QUIT || (msg == WM_ENDSESSION && wParam);
    };
    for (HWND target : {FWindow, owner})
        for (UINT msg = 0; msg < WM_USER; ++msg) {
            for (WPARAM wParam : {0, 1})
                for (LPARAM lParam : {0, 1}) {
                    if (endsByDesign(msg, wParam)) continue;
                    SendTo(target, msg, wParam, lParam);
                    PostMessageA(target, msg, wParam, lParam);
                }
            ASSERT_TRUE(StillServing(FWindow))
                << "message 0x" << std::hex << msg << (target == owner ? " to the owner" : "");
        }
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop").status, 0);
    EXPECT_EQ(FProcess->WaitForExit(0), 0);
}

// close waits for the end it asked for: a locked service does not close, and that
// is reported.
TEST_F(RunningService, CtlCloseReportsALockedService) {
    Request(FWindow, protocol::TS_LOCK);
    const TCtlRun locked = RunClient("timeprovctl.exe", "--timeout 500 close");
    EXPECT_EQ(locked.status, 1);
    EXPECT_TRUE(StillServing(FWindow));
    Request(FWindow, protocol::TS_UNLOCK);
    EXPECT_EQ(RunClient("timeprovctl.exe", "close").status, 0);
    EXPECT_EQ(FProcess->WaitForExit(0), 0) << "close returned before the process had gone";
}

namespace {

// The guard's name held by an object this program may not open: a mutex with an
// empty DACL, as a copy of another integrity level or account holds it.
class TForeignGuard {
  public:
    TForeignGuard() {
        InitializeSecurityDescriptor(&FDescriptor, SECURITY_DESCRIPTOR_REVISION);
        InitializeAcl(&FEmpty, sizeof FEmpty, ACL_REVISION);
        SetSecurityDescriptorDacl(&FDescriptor, TRUE, &FEmpty, FALSE);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &FDescriptor, FALSE};
        FHandle = CreateMutexA(&attributes, TRUE, protocol::MutexName);
    }
    ~TForeignGuard() {
        if (FHandle) CloseHandle(FHandle);
    }
    HANDLE Handle() const { return FHandle; }

  private:
    SECURITY_DESCRIPTOR FDescriptor{};
    ACL FEmpty{};
    HANDLE FHandle = nullptr;
};

} // namespace

// A copy that may not open the guard ends as a second copy; the tools report a copy
// that holds the guard with no window as what it is, never as "not running".
TEST_F(ServiceTest, AGuardThisCopyMayNotOpenMeansAnotherCopy) {
    const TForeignGuard guard;
    ASSERT_NE(guard.Handle(), nullptr);

    TServiceProcess second("/C /I");
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_EQ(FindService(), nullptr);

    const TCtlRun status = RunClient("timeprovctl.exe", "status");
    EXPECT_EQ(status.status, 5);
    EXPECT_EQ(status.out, "running without a window\n");
    EXPECT_EQ(RunClient("timeprovctl.exe", "stop --if-running").status, 5);
    EXPECT_EQ(RunClient("timeprovctl.exe", "time").status, 5);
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
