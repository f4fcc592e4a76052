// Under Wine or on Windows: the service against a bare window answering the same
// message, measured from outside as a client program sees them, in alternating
// rounds. Prints markdown tables with figures, ratios and goals.
//   service_bench SETTING DATAFILE [ROUNDS] [REQUESTS]
//       start-to-ready, single round trips right after the start, close-to-exit,
//       peak working set; concurrent clients; the client library. The round-trip
//       times of every request go to DATAFILE as a histogram.
//   service_bench --long REQUESTS CLICKS
//       one service through a long run: memory after a warm-up and at the end.
#include "client/timeservice.h"
#include "protocol/protocol.h"
#include "tests/common/program_folder.h"

#include <windows.h>

#include <psapi.h> // after windows.h, which it needs

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT WM_TIMESERVICE = protocol::WM_TIMESERVICE;

// The goals, as ratios of timeprov over the bare window (or the library over a raw
// send): every table takes them from here.
constexpr double RoundTripGoal = 1.05; // a request costs what the floor costs
constexpr double StartAndCloseGoal = 1.25;
constexpr double MemoryGoal = 1.10;
constexpr double LibraryGoal = 1.10;

struct TTarget {
    const char* exe;
    const char* arguments;
    const char* windowClass;
    const char* caption;
    WPARAM closeCode; // 0: close it with WM_CLOSE
};

const TTarget Service{"timeprov.exe", " /C /I", protocol::ServiceClassName,
                      protocol::ServiceCaption, protocol::TS_CLOSE};
const TTarget Bare{"bare_window.exe", "", "BareTimeWindow", "BareTime", 0};

double Now() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

using test_support::ProgramFolder;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

struct TRunning {
    PROCESS_INFORMATION info{};
    HWND window = nullptr;
    double readySeconds = 0;
};

// A quoted program path and its arguments (appended piecewise: GCC 12 warns
// falsely about chains of string additions).
std::string CommandLine(const std::string& program, const std::string& arguments) {
    std::string line;
    line.reserve(program.size() + arguments.size() + 2);
    line += '"';
    line += program;
    line += '"';
    line += arguments;
    return line;
}

bool StartProcess(const std::string& commandLine, PROCESS_INFORMATION& info) {
    std::string line = commandLine;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &info) != 0;
}

// Starts a target and waits until its window can be found by class and caption.
bool Start(const TTarget& target, TRunning& running) {
    const std::string commandLine = CommandLine(ProgramFolder() + target.exe, target.arguments);
    const double start = Now();
    if (!StartProcess(commandLine, running.info)) return false;
    while (!(running.window = FindWindowA(target.windowClass, target.caption))) {
        if (Now() - start > 30) return false;
        Sleep(0);
    }
    running.readySeconds = Now() - start;
    return true;
}

PROCESS_MEMORY_COUNTERS Memory(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(process, &counters, sizeof counters);
    return counters;
}

// Asks the target to close as its clients would; seconds until its process is gone.
double Stop(const TTarget& target, TRunning& running) {
    const double start = Now();
    if (target.closeCode)
        PostMessageA(running.window, WM_TIMESERVICE, target.closeCode, 0);
    else
        PostMessageA(running.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(running.info.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(running.info.hProcess, 1);
    const double seconds = Now() - start;
    CloseHandle(running.info.hThread);
    CloseHandle(running.info.hProcess);
    return seconds;
}

LRESULT Ask(HWND window) {
    return SendMessageA(window, WM_TIMESERVICE, protocol::TS_GETTIME, 0);
}

// Client threads each send their share of requests; microseconds per request.
double Concurrent(HWND window, int threads, int requests) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t)
        clients.emplace_back([&] {
            ++ready;
            while (!go)
                Sleep(0);
            for (int i = 0; i < requests / threads; ++i)
                Ask(window);
        });
    while (ready < threads)
        Sleep(0);
    const double start = Now();
    go = true;
    for (auto& c : clients)
        c.join();
    return (Now() - start) * 1e6 / (requests / threads * threads);
}

// Client processes (this program, --client) each send their share of requests.
double ConcurrentProcesses(HWND window, int processes, int requests) {
    const std::string eventName = "service_bench_go_" + std::to_string(GetCurrentProcessId());
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    const std::string self = test_support::ProgramPath();
    std::vector<PROCESS_INFORMATION> clients(static_cast<size_t>(processes));
    for (auto& c : clients) {
        std::string arguments = " --client ";
        arguments += std::to_string(reinterpret_cast<uintptr_t>(window));
        arguments += ' ';
        arguments += std::to_string(requests / processes);
        arguments += ' ';
        arguments += eventName;
        StartProcess(CommandLine(self, arguments), c);
    }
    Sleep(1500); // every client started and waiting
    const double start = Now();
    SetEvent(go);
    for (auto& c : clients) {
        WaitForSingleObject(c.hProcess, INFINITE);
        CloseHandle(c.hThread);
        CloseHandle(c.hProcess);
    }
    const double seconds = Now() - start;
    CloseHandle(go);
    return seconds * 1e6 / (requests / processes * processes);
}

int Client(HWND window, int requests, const char* eventName) {
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, eventName);
    WaitForSingleObject(go, INFINITE);
    for (int i = 0; i < requests; ++i)
        Ask(window);
    return 0;
}

struct TRow {
    std::string what, unit;
    double ours, bare, goal;
};

void PrintTable(const char* title, const char* baseline, const std::vector<TRow>& rows) {
    std::printf("\n%s\n\n| measure | timeprov | %s | ratio | goal | |\n|---|---|---|---|---|---|\n",
                title, baseline);
    for (const TRow& r : rows) {
        const double ratio = r.ours / r.bare;
        std::printf("| %s | %.1f %s | %.1f %s | %.3f | <= %.2f | %s |\n", r.what.c_str(), r.ours,
                    r.unit.c_str(), r.bare, r.unit.c_str(), ratio, r.goal,
                    ratio <= r.goal ? "met" : "**missed**");
    }
}

// Many short rounds, the two targets alternating within each pair (which goes first
// alternates too), the ratio taken per pair: a machine's drift and its neighbours'
// load fall on both halves of a pair alike. Shown with the spread of the ratios
// (25th to 75th percentile), and "met" or "missed" only where the spread says so.
struct TPaired {
    std::string what, unit;
    std::vector<double> ours, bare;
    double goal;
};

template <class Measure>
TPaired Pairs(const std::string& what, const std::string& unit, int pairs, double goal,
              Measure measure) {
    TPaired p{what, unit, {}, {}, goal};
    for (int r = 0; r < pairs; ++r) {
        const bool oursFirst = r % 2 == 0;
        const double first = measure(oursFirst);
        const double second = measure(!oursFirst);
        p.ours.push_back(oursFirst ? first : second);
        p.bare.push_back(oursFirst ? second : first);
    }
    return p;
}

void PrintPaired(const std::string& title, const char* baseline, const std::vector<TPaired>& rows) {
    std::printf("\n%s\n\n| measure | timeprov | %s | ratio, median of pairs | spread (25th-75th) "
                "| goal | |\n|---|---|---|---|---|---|---|\n",
                title.c_str(), baseline);
    for (const TPaired& r : rows) {
        std::vector<double> ratios;
        for (size_t i = 0; i < r.ours.size(); ++i)
            ratios.push_back(r.ours[i] / r.bare[i]);
        const double low = Percentile(ratios, 0.25), mid = Median(ratios),
                     high = Percentile(ratios, 0.75);
        const char* verdict = high <= r.goal ? "met"
                              : low > r.goal ? "**missed**"
                                             : "within the spread";
        std::printf("| %s | %.1f %s | %.1f %s | %.3f | %.3f-%.3f | <= %.2f | %s |\n",
                    r.what.c_str(), Median(r.ours), r.unit.c_str(), Median(r.bare), r.unit.c_str(),
                    mid, low, high, r.goal, verdict);
    }
}

int Compare(const char* setting, const char* dataFile, int rounds, int requests) {
    std::vector<double> ready[2], trip[2], close[2], memory[2], samples[2];
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int which = (r % 2) ? 1 - k : k; // alternate which goes first
            const TTarget& target = which == 0 ? Service : Bare;
            TRunning running;
            if (!Start(target, running)) {
                std::fprintf(stderr, "could not start %s\n", target.exe);
                return 1;
            }
            // Right after the window is findable, as a client that waits for it would.
            const double begin = Now();
            for (int i = 0; i < requests; ++i) {
                const double t = Now();
                Ask(running.window);
                samples[which].push_back((Now() - t) * 1e6);
            }
            trip[which].push_back((Now() - begin) * 1e6 / requests);
            ready[which].push_back(running.readySeconds * 1e3);
            memory[which].push_back(
                static_cast<double>(Memory(running.info.hProcess).PeakWorkingSetSize) / 1048576.0);
            close[which].push_back(Stop(target, running) * 1e3);
        }
    }
    std::printf("\n### %s\n", setting);
    PrintTable(
        ("Each of " + std::to_string(rounds) + " rounds starts both anew and sends " +
         std::to_string(requests) + " requests right away; medians of the rounds.")
            .c_str(),
        "bare window",
        {{"round trip right after the start (mean of a round)", "us", Median(trip[0]),
          Median(trip[1]), RoundTripGoal},
         {"round trip, 50th percentile", "us", Percentile(samples[0], 0.5),
          Percentile(samples[1], 0.5), RoundTripGoal},
         {"round trip, 99th percentile", "us", Percentile(samples[0], 0.99),
          Percentile(samples[1], 0.99), RoundTripGoal},
         {"start to ready", "ms", Median(ready[0]), Median(ready[1]), StartAndCloseGoal},
         {"close request to exit", "ms", Median(close[0]), Median(close[1]), StartAndCloseGoal},
         {"peak working set", "MiB", Median(memory[0]), Median(memory[1]), MemoryGoal}});

    // The distribution of single round trips, 5 us bins, for the picture.
    if (std::ofstream f(dataFile); f) {
        f << "# bin_us timeprov_share bare_share\n";
        for (int bin = 0; bin < 200; ++bin) {
            double share[2];
            for (int k = 0; k < 2; ++k) {
                const auto in = std::count_if(samples[k].begin(), samples[k].end(), [&](double v) {
                    return v >= bin * 5.0 && v < (bin + 1) * 5.0;
                });
                share[k] = static_cast<double>(in) / static_cast<double>(samples[k].size());
            }
            char line[64];
            std::snprintf(line, sizeof line, "%d %.5f %.5f\n", bin * 5, share[0], share[1]);
            f << line;
        }
    }

    // Steady state, concurrency and the client library: both running, in pairs.
    TRunning ours, bare;
    if (!Start(Service, ours) || !Start(Bare, bare)) return 1;
    Sleep(500);
    const auto windowOf = [&](bool service) { return service ? ours.window : bare.window; };
    std::vector<TPaired> steady;
    steady.push_back(Pairs("round trip", "us", 200, RoundTripGoal, [&](bool service) {
        const HWND w = windowOf(service);
        const double start = Now();
        for (int i = 0; i < 250; ++i)
            Ask(w);
        return (Now() - start) * 1e6 / 250;
    }));
    const int load = 8192;
    for (int threads : {1, 4, 16, 64})
        steady.push_back(
            Pairs(std::to_string(threads) + " client thread" + (threads > 1 ? "s" : ""), "us", 20,
                  RoundTripGoal,
                  [&](bool service) { return Concurrent(windowOf(service), threads, load / 4); }));
    steady.push_back(Pairs("16 client processes", "us", 10, RoundTripGoal, [&](bool service) {
        return ConcurrentProcesses(windowOf(service), 16, load);
    }));
    PrintPaired("Both running: time per request, alone (200 pairs of 250 requests) and with "
                "concurrent clients (20 pairs of 2048 requests, 10 pairs with processes).",
                "bare window", steady);

    // The library against a raw send, both to the service: the same pairing.
    const TPaired library = Pairs("time request", "us", 100, LibraryGoal, [&](bool viaLibrary) {
        const double start = Now();
        for (int i = 0; i < 250; ++i) {
            if (viaLibrary) {
                TimeServiceSeconds seconds;
                TimeServiceGetTime(TIMESERVICE_DEFAULT_TIMEOUT_MS, &seconds);
            } else {
                DWORD_PTR result;
                SendMessageTimeoutA(ours.window, WM_TIMESERVICE, protocol::TS_GETTIME, 0,
                                    SMTO_NORMAL, TIMESERVICE_DEFAULT_TIMEOUT_MS, &result);
            }
        }
        return (Now() - start) * 1e6 / 250;
    });
    PrintPaired("`TimeServiceGetTime` against SendMessageTimeout on a kept handle, both to the "
                "service; 100 pairs of 250 requests.",
                "raw SendMessageTimeout", {library});
    Stop(Service, ours);
    Stop(Bare, bare);
    return 0;
}

int LongRun(int requests, int clicks) {
    TRunning running;
    if (!Start(Service, running)) return 1;
    const HWND button = FindWindowExA(running.window, nullptr, "Button", nullptr);
    // Spread the clicks over the requests, as a long life would mix them.
    auto work = [&](int n, int k) {
        const int every = k ? std::max(1, n / k) : n + 1;
        for (int i = 0; i < n; ++i) {
            Ask(running.window);
            if (i % every == 0) SendMessageA(button, BM_CLICK, 0, 0);
        }
    };
    work(requests / 100, clicks / 10); // warm-up: the first clicks grow the working set
    const PROCESS_MEMORY_COUNTERS warm = Memory(running.info.hProcess);
    const DWORD warmGdi = GetGuiResources(running.info.hProcess, GR_GDIOBJECTS);
    const DWORD warmUser = GetGuiResources(running.info.hProcess, GR_USEROBJECTS);
    const double start = Now();
    work(requests - requests / 100, clicks - clicks / 10);
    const double seconds = Now() - start;
    const PROCESS_MEMORY_COUNTERS end = Memory(running.info.hProcess);
    auto row = [](const char* what, size_t a, size_t b) {
        const double growth = (static_cast<double>(b) / static_cast<double>(a) - 1) * 100;
        std::printf("| %s | %.2f MiB | %.2f MiB | %+.2f %% | <= 1 %% | %s |\n", what, a / 1048576.0,
                    b / 1048576.0, growth, growth <= 1.0 ? "met" : "**missed**");
    };
    std::printf("\n%d time requests and %d clicks (BM_CLICK) in %.0f s; the first 1 %% of "
                "requests and 10 %% of clicks are the warm-up.\n\n",
                requests, clicks, seconds);
    std::printf(
        "| measure | after warm-up | at the end | growth | goal | |\n|---|---|---|---|---|---|\n");
    row("working set", warm.WorkingSetSize, end.WorkingSetSize);
    row("private bytes (PagefileUsage)", warm.PagefileUsage, end.PagefileUsage);
    // Windows counts these for another process; Wine 8 gives 0.
    std::printf("| GDI / USER objects (GetGuiResources) | %lu / %lu | %lu / %lu | | | |\n", warmGdi,
                warmUser, GetGuiResources(running.info.hProcess, GR_GDIOBJECTS),
                GetGuiResources(running.info.hProcess, GR_USEROBJECTS));
    Stop(Service, running);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::string(argv[1]) == "--client")
        return Client(reinterpret_cast<HWND>(std::strtoull(argv[2], nullptr, 10)),
                      std::atoi(argv[3]), argv[4]);
    if (argc >= 4 && std::string(argv[1]) == "--long")
        return LongRun(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: service_bench SETTING DATAFILE [ROUNDS] [REQUESTS]\n"
                             "       service_bench --long REQUESTS CLICKS\n");
        return 2;
    }
    return Compare(argv[1], argv[2], argc > 3 ? std::atoi(argv[3]) : 5,
                   argc > 4 ? std::atoi(argv[4]) : 5000);
}
