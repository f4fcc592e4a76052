// Under Wine or on Windows: the service against a bare window answering the same
// message, alternated in one run: request round trip, start-to-ready, peak
// working set. Prints figures and ratios.
#include <windows.h>

#include <psapi.h> // after windows.h, which it needs

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Must be the number bare_window.cpp compares with, protocol::WM_TIMESERVICE; any other would fall
// through to its default handling and time something else.
constexpr UINT WM_TIMESERVICE = WM_USER + 2000;

// The arguments are appended straight after the quoted program path, so a non-empty string begins
// with its own space.
struct TTarget {
    const char* label;
    const char* exe;
    const char* arguments;
    const char* windowClass;
    const char* caption;
};

const TTarget Service{"timeprov", "timeprov.exe", " /C /I", "TfrmZentibTimeProvider",
                      "Timeprovider"};
// Class and caption repeat what bare_window.cpp registers and creates. If they differ, Start polls
// until its 30 seconds are over and fails.
const TTarget Bare{"bare window", "bare_window.exe", "", "BareTimeWindow", "BareTime"};

// Seconds from an arbitrary origin, so only differences mean anything. The counter's frequency is
// read once and kept: at 10,000,000 ticks a second, 5,000,000 ticks are 0.5 s.
double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Keeps the trailing separator, so a file name can be appended directly. Without a separator, npos
// + 1 wraps to 0 and the result is empty.
std::string Folder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Sorts its own copy, leaving the caller's samples in order. It needs at least one value; 3, 1,
// 10, 2 gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Start fills this in, and Stop closes both process handles, after which it must not be used
// again.
struct TRunning {
    PROCESS_INFORMATION info{};
    HWND window = nullptr;
    double startSeconds = 0;
};

// Starts a target and waits until its window can be found by class and caption.
bool Start(const TTarget& target, TRunning& running) {
    // The quotes keep a folder with spaces in one piece, since CreateProcessA gets no separate
    // program name and takes it from this line.
    std::string commandLine(1, '"');
    commandLine += Folder() + target.exe;
    commandLine += '"';
    commandLine += target.arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    const double start = Now();
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &running.info))
        return false;
    // The search goes by class and caption alone, so a copy still running from before would be
    // taken for the new one. Sleep(0) gives up the time slice without adding a timed pause to the
    // measurement.
    while (!(running.window = FindWindowA(target.windowClass, target.caption))) {
        if (Now() - start > 30) return false;
        Sleep(0);
    }
    running.startSeconds = Now() - start;
    return true;
}

// The peak covers the process's life so far, in bytes. Read it before Stop, which closes the
// handle.
size_t PeakWorkingSet(const TRunning& running) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(running.info.hProcess, &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

void Stop(TRunning& running) {
    // Posting returns at once, so the wait below can limit how long a close may take: after 10
    // seconds the process is terminated.
    PostMessageA(running.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(running.info.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(running.info.hProcess, 1);
    CloseHandle(running.info.hThread);
    CloseHandle(running.info.hProcess);
}

// Mean seconds per time request over one batch.
double RoundTrip(HWND window, int requests) {
    const double start = Now();
    for (int i = 0; i < requests; ++i)
        SendMessageA(window, WM_TIMESERVICE, 2, 0);
    return (Now() - start) / requests;
}

void Report(const char* what, const char* unit, double ours, double bare, double goal) {
    std::printf("%-22s timeprov %10.3f %-3s  bare %10.3f %-3s  ratio %.3f  (goal <= %.2f)\n", what,
                ours, unit, bare, unit, ours / bare, goal);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    const int requests = argc > 2 ? std::atoi(argv[2]) : 2000;

    // Start-up and memory: one target at a time, alternating.
    std::vector<double> startOurs, startBare, memOurs, memBare;
    for (int r = 0; r < rounds; ++r) {
        // Stop waits for the exit before the next Start, so the targets do not share the machine
        // while start-up and memory are measured.
        for (const TTarget* target : {&Service, &Bare}) {
            TRunning running;
            if (!Start(*target, running)) {
                std::fprintf(stderr, "could not start %s\n", target->exe);
                return 1;
            }
            RoundTrip(running.window, 200); // memory after serving, not just after starting
            const bool ours = target == &Service;
            (ours ? startOurs : startBare).push_back(running.startSeconds * 1000);
            (ours ? memOurs : memBare).push_back(PeakWorkingSet(running) / 1048576.0);
            Stop(running);
        }
    }

    // Round trips: both running, batches alternated.
    TRunning ours, bare;
    if (!Start(Service, ours) || !Start(Bare, bare)) return 1;
    // One batch to each window is thrown away, so that first-use costs stay out of the samples.
    RoundTrip(ours.window, requests);
    RoundTrip(bare.window, requests);
    std::vector<double> tripOurs, tripBare;
    for (int r = 0; r < rounds; ++r) {
        // RoundTrip gives seconds per request: 2000 requests in 0.04 s are 0.00002 s, stored as 20
        // us. Taking turns by batch spreads a slow spell over both targets.
        tripOurs.push_back(RoundTrip(ours.window, requests) * 1e6);
        tripBare.push_back(RoundTrip(bare.window, requests) * 1e6);
    }
    Stop(ours);
    Stop(bare);

    std::printf("%d rounds, %d requests a round; medians\n", rounds, requests);
    // The last argument is the goal, which is printed beside the ratio and does not affect the
    // exit status.
    Report("request round trip", "us", Median(tripOurs), Median(tripBare), 1.05);
    Report("start to ready", "ms", Median(startOurs), Median(startBare), 1.25);
    Report("peak working set", "MiB", Median(memOurs), Median(memBare), 1.10);
    return 0;
}
