// A long life in little: memory stays flat over many requests and panel clicks.
#include "service_process.h"

#include <psapi.h> // after windows.h, which it needs

#include <thread>

using namespace wine_test;

namespace {

PROCESS_MEMORY_COUNTERS MemoryOf(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(process, &counters, sizeof counters);
    return counters;
}

class LongRun : public RunningService {
  protected:
    // Requests from four client threads, with clicks on the panel's button among them.
    void Work(int requests, int clicks) {
        const HWND button = FindWindowExA(FWindow, nullptr, "Button", nullptr);
        std::vector<std::thread> clients;
        for (int t = 0; t < 4; ++t)
            clients.emplace_back([&, t] {
                const int share = requests / 4;
                const int every = clicks ? share / (clicks / 4) : share + 1;
                for (int i = 0; i < share; ++i) {
                    SendMessageA(FWindow, WM_TIMESERVICE, protocol::TS_GETTIME, 0);
                    if (t == 0 && i % (every / 4 + 1) == 0) PressButton(button);
                }
            });
        for (auto& c : clients)
            c.join();
    }
};

constexpr int RequestsPerControl = 3000;

} // namespace

TEST_F(LongRun, MemoryStaysFlatAfterTheWarmUp) {
    Work(10000, 200); // the first clicks grow the working set by a few MiB
    const PROCESS_MEMORY_COUNTERS warm = MemoryOf(FProcess->Info().hProcess);
    Work(100000, 1000);
    const PROCESS_MEMORY_COUNTERS end = MemoryOf(FProcess->Info().hProcess);
    ASSERT_TRUE(Serving());
    constexpr SIZE_T Slack = 256 * 1024;
    EXPECT_LE(end.PagefileUsage, warm.PagefileUsage + Slack)
        << "private bytes " << warm.PagefileUsage << " -> " << end.PagefileUsage;
    EXPECT_LE(end.WorkingSetSize, warm.WorkingSetSize + warm.WorkingSetSize / 100 + Slack)
        << "working set " << warm.WorkingSetSize << " -> " << end.WorkingSetSize;
}

// Requests for a control's accessible object from a program that never collects the
// answers: what the service keeps for them stays bounded, and a client that does
// collect still gets an answer.
TEST_F(LongRun, UncollectedAccessibleObjectsCostNoMemoryThatStays) {
    std::vector<HWND> controls;
    for (HWND c = GetWindow(FWindow, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        controls.push_back(c);
    ASSERT_EQ(controls.size(), 4u);
    const auto ask = [&](int times) {
        for (HWND control : controls)
            for (int i = 0; i < times; ++i) {
                DWORD_PTR ignored = 0;
                SendMessageTimeoutA(control, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT),
                                    SMTO_NORMAL, Patience, &ignored);
            }
    };
    ask(200); // the accessibility libraries load at the first
    const PROCESS_MEMORY_COUNTERS warm = MemoryOf(FProcess->Info().hProcess);
    ask(RequestsPerControl);
    const PROCESS_MEMORY_COUNTERS end = MemoryOf(FProcess->Info().hProcess);
    ASSERT_TRUE(Serving());
    constexpr SIZE_T Slack = 256 * 1024;
    EXPECT_LE(end.PagefileUsage, warm.PagefileUsage + Slack)
        << "private bytes " << warm.PagefileUsage << " -> " << end.PagefileUsage;
}
