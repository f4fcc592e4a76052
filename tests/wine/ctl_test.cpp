#include "convert/input.h"
#include "convert/items.h"
#include "service_process.h"
#include "tests/common/text_input.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/win32link.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

using namespace wine_test;
using namespace std::string_literals;

namespace {

TCtlRun RunCtl(const std::string& arguments) {
    return RunClient("timeprovctl.exe", arguments);
}

} // namespace

TEST_F(ServiceTest, CtlCommandsAgainstTheServiceInLocalTime) {
    TServiceProcess service("/C /I");
    ASSERT_NE(service.WaitForWindow(), nullptr);

    const int64_t before = LocalSecondsNow();
    const TCtlRun time = RunCtl("time");
    const int64_t after = LocalSecondsNow();
    ASSERT_EQ(time.status, ctl::Success);
    std::istringstream fields(time.out);
    long long value = 0;
    std::string date, clock;
    fields >> value >> date >> clock;
    EXPECT_LE(before, value);
    EXPECT_LE(value, after);
    const oracle::TCivil c = oracle::Decode(value);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", c.Year, c.Month,
                  c.Day, c.Hour, c.Minute, c.Second);
    EXPECT_EQ(date + " " + clock, expected);

    const TCtlRun status = RunCtl("status");
    EXPECT_EQ(status.status, ctl::Success);
    // The process and its program's full path, as the system names them.
    const std::string program = ProgramFolder() + "timeprov.exe";
    EXPECT_EQ(status.out, "answering (process " + std::to_string(service.Info().dwProcessId) +
                              ", " + program + ")\n");
    EXPECT_EQ(RunCtl("wait 5").status, ctl::Success);
    EXPECT_EQ(RunCtl("register 42").status, ctl::Success);
    EXPECT_EQ(RunCtl("lock").status, ctl::Success);
    EXPECT_EQ(RunCtl("--timeout 300 close").status, ctl::NotEnded)
        << "a locked service reported closed";
    EXPECT_TRUE(ServesTheLocalTime(service.WindowOfThisProcess())) << "closed while locked";
    EXPECT_EQ(RunCtl("unlock").status, ctl::Success);
    EXPECT_EQ(RunCtl("close").status, ctl::Success);
    EXPECT_EQ(service.WaitForExit(), 0);
    EXPECT_EQ(RunCtl("decode 0").out, "2060-01-01 00:00:00\n");
}

// stop ends a service whatever its lock count, and returns once its process has gone.
TEST_F(ServiceTest, CtlStopEndsALockedService) {
    TServiceProcess service("/C /I");
    const HWND w = service.WaitForWindow();
    ASSERT_NE(w, nullptr);
    Request(w, protocol::TS_LOCK);
    Request(w, protocol::TS_LOCK);
    EXPECT_EQ(RunCtl("stop").status, ctl::Success);
    EXPECT_EQ(service.WaitForExit(0), 0) << "stop returned before the process had gone";
    EXPECT_EQ(RunCtl("stop").status, ctl::NotRunning);
}

namespace {

// A link whose WM_CLOSE cannot be sent, with the error given.
class TSendFails final : public ctl::TWin32Link {
  public:
    TSendFails(DWORD error, bool hung) : FError(error), FHung(hung) {}

  protected:
    BOOL SendClose(HWND, DWORD) override {
        SetLastError(FError);
        return FALSE;
    }
    bool MarkedHung(HWND) override { return FHung; }

  private:
    DWORD FError;
    bool FHung;
};

} // namespace

// A close that cannot be sent is reported at once, with its error, and the service
// goes on. A refused one (as Windows refuses a normal program's message to a copy at
// a higher integrity level) is a copy out of reach; one that the system gives up on
// at once, a window it marks hung, is not answering.
TEST_F(ServiceTest, CtlStopReportsAFailedClose) {
    TServiceProcess service("/C /I");
    const HWND w = service.WaitForWindow();
    ASSERT_NE(w, nullptr);
    struct Case {
        DWORD error;
        bool hung; // the system marks the window hung
        int status;
        const char* message;
        const char* code; // the system's error code in the message
    };
    const Case cases[] = {
        {ERROR_NOT_ENOUGH_MEMORY, false, ctl::NotAnswering,
         "cannot ask the time service to end: ", "(8)"},
        {ERROR_ACCESS_DENIED, false, ctl::AccessDenied, "may not reach", ""},
        // A send that the system gives up at once: no wait is said to have run out.
        {ERROR_TIMEOUT, true, ctl::NotAnswering, "is not answering: the system marks it hung",
         "taskkill /pid "}};
    for (const Case& c : cases) {
        TSendFails link(c.error, c.hung);
        test_support::TTextInput in("");
        std::ostringstream out, err;
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(ctl::Run({"--timeout", "120000", "stop"}, in, out, err, &link), c.status);
        EXPECT_LT(GetTickCount64() - start, 120000u) << "waited out the timeout";
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.code), std::string::npos) << err.str();
        EXPECT_TRUE(ServesTheLocalTime(w));
    }
}

// A flood of posted messages from four threads holds stop off no longer than the
// usual time-out: its WM_CLOSE is sent, and handled before anything in the queue.
TEST_F(ServiceTest, CtlStopReachesTheServiceAheadOfAPostedFlood) {
    TServiceProcess service("/C /I");
    const HWND w = service.WaitForWindow();
    ASSERT_NE(w, nullptr);
    std::atomic<bool> flooding{true};
    std::vector<std::thread> flood;
    for (int t = 0; t < 4; ++t)
        flood.emplace_back([&] {
            while (flooding && PostMessageA(w, WM_NULL, 0, 0)) {
            }
        });
    Sleep(5000); // a queue far longer than the service works through in a time-out
    const TCtlRun stopped = RunCtl("stop");
    flooding = false;
    for (auto& t : flood)
        t.join();
    EXPECT_EQ(stopped.status, ctl::Success) << stopped.err;
    EXPECT_EQ(service.WaitForExit(0), 0) << "stop returned while the service ran";
}

namespace {

// Another program with a window of the service's class and caption
// (service_lookalike.cpp), its window behaving as the word given says.
class TOtherProgramsWindow {
  public:
    explicit TOtherProgramsWindow(const char* behaviour) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        FProgram = ProgramFolder() + "service_lookalike.exe";
        std::string line = Quoted(FProgram) + " " + behaviour;
        const std::size_t before = ServiceWindows().size();
        if (!StartedDespiteWine([&] {
                return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &FInfo);
            }))
            return;
        const ULONGLONG end = GetTickCount64() + Patience;
        while (ServiceWindows().size() <= before && GetTickCount64() < end)
            Sleep(20);
    }
    ~TOtherProgramsWindow() {
        if (!FInfo.hProcess) return;
        TerminateProcess(FInfo.hProcess, 1);
        CloseHandle(FInfo.hThread);
        CloseHandle(FInfo.hProcess);
    }
    TOtherProgramsWindow(const TOtherProgramsWindow&) = delete;
    TOtherProgramsWindow& operator=(const TOtherProgramsWindow&) = delete;

    bool Ended(DWORD timeoutMs) const {
        return WaitForSingleObject(FInfo.hProcess, timeoutMs) == WAIT_OBJECT_0;
    }
    DWORD Id() const { return FInfo.dwProcessId; }
    const std::string& Program() const { return FProgram; }

  private:
    PROCESS_INFORMATION FInfo{};
    std::string FProgram;
};

} // namespace

// Another program's window of the service's class and caption, made in front of the
// service's: time, status and stop know the service by its program and go to it; the
// other window is never asked, answered as the time, sent a close or counted as ended
// (the other program ends when its window is closed or asked to close), and stop
// and close name it as left.
TEST_F(ServiceTest, CtlTellsAnotherProgramsWindowInFrontFromTheService) {
    for (const char* behaviour :
         {"ends-when-closed", "ends-as-it-closes", "ends-at-a-request", "an-hour-ahead"}) {
        SCOPED_TRACE(behaviour);
        for (const char* command : {"stop", "close"}) {
            SCOPED_TRACE(command);
            TServiceProcess service("/C /I");
            ASSERT_NE(service.WaitForWindow(), nullptr);
            const TOtherProgramsWindow other(behaviour);
            ASSERT_EQ(ServiceWindows().size(), 2u);
            ASSERT_EQ(FindService(), ServiceWindows().front()) << "not in front";
            const int64_t before = LocalSecondsNow();
            const TCtlRun time = RunCtl("time");
            const int64_t after = LocalSecondsNow();
            EXPECT_EQ(time.status, ctl::Success) << time.err;
            const long long value = std::strtoll(time.out.c_str(), nullptr, 10);
            EXPECT_TRUE(before <= value && value <= after)
                << time.out << " outside [" << before << ", " << after << "]";
            const TCtlRun status = RunCtl("status");
            EXPECT_EQ(status.out.rfind("answering (process " +
                                           std::to_string(service.Info().dwProcessId) + ", ",
                                       0),
                      0u)
                << status.out;
            const TCtlRun stopped = RunCtl(command);
            EXPECT_EQ(stopped.status, ctl::Success) << stopped.err;
            EXPECT_EQ(stopped.out, "");
            EXPECT_NE(stopped.err.find("left process " + std::to_string(other.Id()) + " (" +
                                       other.Program() + "): another program's window"),
                      std::string::npos)
                << stopped.err;
            EXPECT_EQ(service.WaitForExit(0), 0) << "stop reported success while the service ran";
            EXPECT_FALSE(other.Ended(0)) << "the other program was sent a close";
            EXPECT_EQ(ServiceWindows().size(), 1u);
        }
    }
}

// With no service, another program's window of its class and caption: start says so,
// with that program, and starts nothing beside it; time, status and stop name it and
// take it for no service (stop --if-running is a success); nothing asks it anything.
TEST_F(ServiceTest, CtlStartTellsAnotherProgramFromTheService) {
    const TOtherProgramsWindow other("ends-at-a-request");
    ASSERT_EQ(ServiceWindows().size(), 1u);
    const std::string process = "(process " + std::to_string(other.Id()) + ", ";
    const TCtlRun started = RunCtl("start");
    EXPECT_EQ(started.status, ctl::OtherProgram);
    EXPECT_NE(started.err.find("another program has a window of the time service's class and "
                               "caption " +
                               process),
              std::string::npos)
        << started.err;
    const TCtlRun json = RunCtl("--json start");
    EXPECT_EQ(json.status, ctl::OtherProgram);
    EXPECT_EQ(
        json.out.rfind(
            "{\"state\":\"other-program\",\"process\":" + std::to_string(other.Id()) + ",", 0),
        0u)
        << json.out;
    EXPECT_EQ(ServiceWindows().size(), 1u) << "a copy was started beside it";
    const TCtlRun time = RunCtl("time");
    EXPECT_EQ(time.status, ctl::OtherProgram) << time.out;
    EXPECT_EQ(time.out, "");
    EXPECT_NE(time.err.find(process), std::string::npos) << time.err;
    const TCtlRun status = RunCtl("status");
    EXPECT_EQ(status.status, ctl::OtherProgram);
    EXPECT_EQ(status.out.rfind("not running; another program's window has its name " + process, 0),
              0u)
        << status.out;
    EXPECT_EQ(RunCtl("stop").status, ctl::NotRunning);
    const TCtlRun ifRunning = RunCtl("stop --if-running");
    EXPECT_EQ(ifRunning.status, ctl::Success);
    EXPECT_NE(ifRunning.err.find("left process " + std::to_string(other.Id())), std::string::npos)
        << ifRunning.err;
    EXPECT_FALSE(other.Ended(0)) << "the other program was asked to close";
}

namespace {

// A copy of the service's program in a folder of its own beside the tests, removed
// with what is in it.
class TCopyElsewhere {
  public:
    TCopyElsewhere()
        : FFolder("elsewhere-" + std::to_string(GetCurrentProcessId())),
          FProgram(FFolder + "\\timeprov.exe") {
        CreateDirectoryA((ProgramFolder() + FFolder).c_str(), nullptr);
        FCopied = CopyFileA((ProgramFolder() + "timeprov.exe").c_str(), Path().c_str(), FALSE);
    }
    ~TCopyElsewhere() {
        DeleteFileA(Path().c_str());
        RemoveDirectoryA((ProgramFolder() + FFolder).c_str());
    }
    TCopyElsewhere(const TCopyElsewhere&) = delete;
    TCopyElsewhere& operator=(const TCopyElsewhere&) = delete;

    bool Copied() const { return FCopied; }
    // Beside the tests, as TStartOptions takes it.
    const std::string& Program() const { return FProgram; }
    std::string Path() const { return ProgramFolder() + FProgram; }

  private:
    std::string FFolder, FProgram;
    bool FCopied = false;
};

} // namespace

// The service's own program run from another folder is not the program the tool
// serves: it is never asked, started beside or ended, and every command names it as
// the service of that version from another folder.
TEST_F(ServiceTest, CtlNamesACopyFromAnotherFolderByItsVersion) {
    const TCopyElsewhere copy;
    ASSERT_TRUE(copy.Copied());
    TStartOptions options;
    options.Program = copy.Program();
    TServiceProcess service("/C /I", options);
    ASSERT_NE(service.WaitForWindow(), nullptr);
    const std::string id = std::to_string(service.Info().dwProcessId);
    const std::string named = "the time service " TIMEPROVIDER_VERSION " from another folder";
    const std::string process = " (process " + id + ", " + copy.Path() + ")";

    const TCtlRun time = RunCtl("time");
    EXPECT_EQ(time.status, ctl::OtherProgram) << time.out;
    EXPECT_EQ(time.out, "");
    EXPECT_NE(time.err.find("only " + named + " runs" + process), std::string::npos) << time.err;
    const TCtlRun status = RunCtl("status");
    EXPECT_EQ(status.status, ctl::OtherProgram);
    EXPECT_EQ(WithoutCarriageReturns(status.out),
              "not running; " + named + " runs" + process + "\n");
    const TCtlRun json = RunCtl("status --json");
    EXPECT_NE(json.out.find("\"version\":\"" TIMEPROVIDER_VERSION "\""), std::string::npos)
        << json.out;
    const TCtlRun started = RunCtl("start");
    EXPECT_EQ(started.status, ctl::OtherProgram);
    EXPECT_NE(started.err.find(named + " runs" + process), std::string::npos) << started.err;
    EXPECT_EQ(ServiceWindows().size(), 1u) << "a copy was started beside it";
    const TCtlRun stopped = RunCtl("stop --if-running");
    EXPECT_EQ(stopped.status, ctl::Success);
    EXPECT_NE(stopped.err.find("left process " + id + " (" + copy.Path() + "): " + named),
              std::string::npos)
        << stopped.err;
    EXPECT_TRUE(service.Running()) << "the copy was ended";
}

// Output that cannot be written to a full disk: exit status 3 and one message naming
// the command, with or without the service. A pipe whose reader has gone ends it
// quietly with a status of its own.
TEST_F(ServiceTest, CtlReportsOutputItCannotWrite) {
    const auto closedPipe = [] {
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
        CloseHandle(readEnd);
        return writeEnd;
    };
    const auto fullDisk = [] {
        return CreateFileA("Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    };
    struct Sink {
        const char* name;
        std::function<HANDLE()> open;
        const char* reason;
    };
    // A handle that is not open for writing: a code the runtime has its own words for.
    const auto readOnly = [] {
        return CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    };
    // The system's words and its code, whatever words the runtime has.
    const Sink sinks[] = {{"a closed pipe", closedPipe, ""},
                          {"a full disk", fullDisk, "(112)"},
                          {"a handle only for reading", readOnly, "(5)"}};
    TServiceProcess service("/C /I");
    ASSERT_NE(service.WaitForWindow(), nullptr);
    for (const auto& [command, prefix] : std::vector<std::pair<const char*, std::string>>{
             {"time", "timeprovctl time: "},
             {"status", "timeprovctl status: "},
             {"decode 0", "timeprovctl decode: "},
             {"encode 2060-01-01", "timeprovctl encode: "},
             {"--version", "timeprovctl: "}}) {
        for (const auto& [sink, open, reason] : sinks) {
            const HANDLE output = open();
            ASSERT_NE(output, INVALID_HANDLE_VALUE) << sink;
            const TCtlRun run = RunClient("timeprovctl.exe", command, output);
            CloseHandle(output);
            // A reader that has gone ends it quietly.
            if (!*reason) {
                EXPECT_EQ(run.status, ctl::OutputClosed) << command << " to " << sink;
                EXPECT_EQ(run.err, "") << command << " to " << sink;
                continue;
            }
            EXPECT_EQ(run.status, ctl::WriteFailed) << command << " to " << sink;
            const std::string err = WithoutCarriageReturns(run.err),
                              start = prefix + "cannot write output: ", end = reason + "\n"s;
            EXPECT_TRUE(err.size() > start.size() + end.size() && err.rfind(start, 0) == 0 &&
                        err.find(end) == err.size() - end.size())
                << command << " to " << sink << ": " << err;
        }
    }
}

TEST_F(ServiceTest, CtlWithoutAService) {
    const TCtlRun status = RunCtl("status");
    EXPECT_EQ(status.status, ctl::NotRunning);
    EXPECT_EQ(status.out, "not running\n");
    const TCtlRun time = RunCtl("time");
    EXPECT_EQ(time.status, ctl::NotRunning);
    EXPECT_EQ(time.out, "");
    EXPECT_EQ(WithoutCarriageReturns(time.err), "timeprovctl time: the time service is not "
                                                "running; start it with `timeprovctl start`\n");
    EXPECT_EQ(RunCtl("lock").status, ctl::NotRunning);
    EXPECT_EQ(RunCtl("wait 1").status, ctl::NotRunning);
    EXPECT_EQ(RunCtl("wait 500ms").status, ctl::NotRunning);
    EXPECT_EQ(RunCtl("encode 2060-01-01").out, "0\n");
    // The same version as the files' version resources (version_test.cpp).
    EXPECT_EQ(RunCtl("--version").out, "timeprovctl " TIMEPROVIDER_VERSION "\n");
}

namespace {

// A copy of the service whose thread handles no message for as long as this lives.
class THungCopy {
  public:
    THungCopy() : FThread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, FService.Info().dwThreadId)) {
        FWindow = FService.WaitForWindow();
        if (FWindow && FThread) SuspendThread(FThread);
    }
    ~THungCopy() {
        if (FWindow && FThread) ResumeThread(FThread);
        if (FThread) CloseHandle(FThread);
    }
    THungCopy(const THungCopy&) = delete;
    THungCopy& operator=(const THungCopy&) = delete;
    DWORD Id() const { return FService.Info().dwProcessId; }
    bool Hung() const { return FWindow && FThread; }

  private:
    TServiceProcess FService{"/C /I"};
    HANDLE FThread;
    HWND FWindow = nullptr;
};

} // namespace

// A copy of the service whose thread never handles messages: each command gives up in
// time.
TEST_F(ServiceTest, CtlGivesUpOnAServiceThatDoesNotAnswer) {
    TCtlRun time, status;
    ULONGLONG elapsed = 0;
    DWORD id = 0;
    {
        const THungCopy hung;
        ASSERT_TRUE(hung.Hung());
        id = hung.Id();
        const ULONGLONG start = GetTickCount64();
        time = RunCtl("--timeout 500 time");
        elapsed = GetTickCount64() - start;
        status = RunCtl("--timeout 500 status");
    }
    EXPECT_EQ(time.status, ctl::NotAnswering);
    EXPECT_EQ(time.out, "");
    EXPECT_LT(elapsed, Patience) << "the client hung with the service";
    EXPECT_EQ(status.status, ctl::NotAnswering);
    // Its process and program are named.
    EXPECT_EQ(status.out.rfind("not answering (process " + std::to_string(id) + ", ", 0), 0u)
        << status.out;
}

// A time-out of 0 is a bound too, the shortest there is: each command gives up on a
// copy of the service that never answers. The tool runs under this test as its
// debugger, which sees every fault, and is ended if it has not ended within the
// test's patience.
TEST_F(ServiceTest, CtlTimeoutOfZeroIsABound) {
    const THungCopy hung;
    ASSERT_TRUE(hung.Hung());
    const std::pair<const char*, long> commands[] = {
        {"time", ctl::NotAnswering},  {"status", ctl::NotAnswering}, {"lock", ctl::NotAnswering},
        {"close", ctl::NotAnswering}, {"start", ctl::NotAnswering},  {"stop", ctl::NotEnded}};
    for (const auto& [command, expected] : commands) {
        TStartOptions options;
        options.Program = "timeprovctl.exe";
        options.WatchFaults = true;
        const TServiceProcess ctl("--timeout 0 "s + command, options);
        const long status = ctl.WaitForExit(Patience);
        if (status == -1) ctl.Kill();
        EXPECT_EQ(status, expected) << command << " with --timeout 0 (-1: it did not give up)";
        EXPECT_TRUE(ctl.Faults().empty()) << command;
    }
}

TEST_F(ServiceTest, ExampleClientInCPrintsTheLocalTime) {
    EXPECT_EQ(RunClient("timenow.exe", "").status, 1);
    TServiceProcess service("/C /I");
    ASSERT_NE(service.WaitForWindow(), nullptr);
    const int64_t before = LocalSecondsNow();
    const TCtlRun run = RunClient("timenow.exe", "");
    EXPECT_EQ(run.status, 0);
    const long long value = std::stoll(run.out);
    EXPECT_TRUE(before <= value && value <= LocalSecondsNow()) << run.out;
    EXPECT_NE(run.out.find(" = "), std::string::npos) << run.out;
}

namespace {

// timeprovctl with its standard input fed by a thread through a pipe, as a pipeline
// would feed it. The pipe's reading end is closed once the program has ended, so that
// a feeder still writing then fails instead of waiting for ever.
TCtlRun RunCtlFed(const std::string& arguments, const std::function<void(HANDLE)>& feed) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16));
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    std::thread feeder([&] {
        feed(writeEnd);
        CloseHandle(writeEnd);
    });
    const TCtlRun run = RunClient("timeprovctl.exe", arguments, nullptr, readEnd);
    CloseHandle(readEnd);
    feeder.join();
    return run;
}

void Write(HANDLE pipe, const std::string& text) {
    DWORD written = 0;
    for (std::size_t at = 0; at < text.size(); at += written)
        if (!WriteFile(pipe, text.data() + at, static_cast<DWORD>(text.size() - at), &written,
                       nullptr))
            return;
}

} // namespace

// Standard input as a user's pipeline hands it over: bytes as they come (Ctrl-Z is
// data, not an end), carriage returns before newlines dropped, a line too long
// skipped as it streams past, a last line without its newline converted.
TEST(CtlStreams, StandardInputAsItComes) {
    const std::string midnight = "2060-01-01 00:00:00\n", second = "2060-01-01 00:00:01\n";
    struct Case {
        const char* name;
        std::function<void(HANDLE)> feed;
        long status;
        std::string out, err;
    };
    const Case cases[] = {
        {"Ctrl-Z in the middle", [](HANDLE p) { Write(p, "0\n1\n\x1a\n0\n1\n"); }, 2,
         midnight + second + midnight + second,
         "timeprovctl decode: line 3: not a 32-bit time value: \"\\u001A\"\n"},
        {"CRLF", [](HANDLE p) { Write(p, "0\r\n1\r\n"); }, 0, midnight + second, ""},
        {"no last newline", [](HANDLE p) { Write(p, "0\n1"); }, 0, midnight + second, ""},
        {"a 300 MB line, then a good one",
         [](HANDLE p) {
             const std::string chunk(1 << 20, '7');
             for (int i = 0; i < 300; ++i)
                 Write(p, chunk);
             Write(p, "\n1\n");
         },
         2, second,
         "timeprovctl decode: line 1: line too long: \"" + std::string(40, '7') + "\"\n"},
    };
    for (const Case& c : cases) {
        const TCtlRun run = RunCtlFed("decode -", c.feed);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

// One answer however the pipe's reads split a line near the length limit: the
// writer writes up to the split, waits, then the rest.
TEST(CtlStreams, ReadsEndingAnywhereGiveOneAnswer) {
    const std::size_t limit = convert::LineLimit;
    const std::string excerpt(convert::ExcerptLength, '1');
    struct Case {
        const char* name;
        std::string text, err;
    };
    const Case cases[] = {
        {"a value behind zeros past the limit", std::string(4999, '0') + "7\n0\n",
         "timeprovctl decode: line 1: line too long: \"" +
             std::string(convert::ExcerptLength, '0') + "\"\n"},
        {"at the limit, CRLF", std::string(limit, '1') + "\r\n0\n",
         "timeprovctl decode: line 1: not a 32-bit time value: \"" + excerpt + "\" (" +
             std::to_string(limit - convert::ExcerptLength) + " more bytes)\n"},
    };
    for (const Case& c : cases)
        for (std::size_t split = limit - 1; split <= limit + 2; ++split) {
            const TCtlRun run = RunCtlFed("decode -", [&](HANDLE p) {
                Write(p, c.text.substr(0, split));
                Sleep(50);
                Write(p, c.text.substr(split));
            });
            EXPECT_EQ(run.status, ctl::BadUsage) << c.name << ", split at " << split;
            EXPECT_EQ(run.out, "2060-01-01 00:00:00\n") << c.name << ", split at " << split;
            EXPECT_EQ(run.err, c.err) << c.name << ", split at " << split;
        }
}

// Input that cannot be read: a directory, or a handle not open for reading (a pipe's
// writing end). One message and the read status, never an abort or the write status.
TEST(CtlStreams, InputThatCannotBeRead) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE folder =
        CreateFileA(ProgramFolder().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    HANDLE collected =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    for (HANDLE input : {folder, writeEnd}) {
        const TCtlRun run = RunClient("timeprovctl.exe", "decode -", collected, input);
        const char* name = input == folder ? "a directory" : "a pipe's writing end";
        EXPECT_EQ(run.status, ctl::ReadFailed) << name;
        EXPECT_EQ(run.err.rfind("timeprovctl decode: cannot read input: ", 0), 0u)
            << name << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << name << run.err;
    }
    CloseHandle(collected);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    CloseHandle(folder);
}

// A coprocess that writes one line at a time gets each answer while its input stays
// open. A tool that held answers back until the input ended would never answer here:
// the bound of ten seconds only leaves a loaded machine (and Wine's start-up) its time.
TEST(CtlStreams, ACoprocessGetsEachAnswerAtOnce) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &inherit, 0));
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0));
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string line = Quoted(ProgramFolder() + "timeprovctl.exe") + " encode -";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartedDespiteWine([&] {
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                              nullptr, nullptr, &si, &pi);
    }));
    CloseHandle(inRead);
    CloseHandle(outWrite);
    for (const auto& [item, answer] :
         std::vector<std::pair<std::string, std::string>>{{"2060-01-01", "0"},
                                                          {"2060-01-02 00:00:01", "86401"},
                                                          {"2059-12-31 23:59:59", "-1"}}) {
        Write(inWrite, item + "\n");
        std::string got;
        const ULONGLONG end = GetTickCount64() + 10000;
        while (got.find('\n') == std::string::npos && GetTickCount64() < end) {
            DWORD available = 0;
            if (PeekNamedPipe(outRead, nullptr, 0, nullptr, &available, nullptr) && available) {
                char buffer[64];
                DWORD n = 0;
                if (ReadFile(outRead, buffer, sizeof buffer, &n, nullptr)) got.append(buffer, n);
            } else {
                Sleep(1);
            }
        }
        EXPECT_EQ(WithoutCarriageReturns(got), answer + "\n")
            << "no answer within ten seconds to " << item;
    }
    CloseHandle(inWrite);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, Patience), WAIT_OBJECT_0);
    DWORD code = 255;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(outRead);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

namespace {

// Input already written, and ended: a file of its own, gone once closed.
HANDLE InputOf(const std::string& text) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, "tpi", 0, path);
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    Write(file, text);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    return file;
}

// The first lines of the console's screen, as shown.
std::string ConsoleLines(HANDLE screen, int lines) {
    std::string text;
    for (SHORT y = 0; y < lines; ++y) {
        char row[80];
        DWORD n = 0;
        ReadConsoleOutputCharacterA(screen, row, sizeof row, COORD{0, y}, &n);
        std::string line(row, n);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

} // namespace

// Output and messages to one file keep their order there, the message between the
// lines around it, however the two handles reach that file: one handle, a file
// opened twice, a pipe handed on twice, the console opened twice. Two pipes each get
// their own.
TEST(CtlStreams, OneFileForOutputAndErrorKeepsItsOrder) {
    const std::string first = "2060-01-01 00:00:00\n", last = "2060-01-01 00:00:01\n",
                      message = "timeprovctl decode: line 2: not a 32-bit time value: \"x\"\n";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + "timeprovctl-one-file.txt";
    const auto open = [&](DWORD disposition) {
        return CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, disposition, 0, nullptr);
    };
    const auto written = [&] {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        return ReadAll(f);
    };
    const auto run = [](HANDLE out, HANDLE err) {
        HANDLE input = InputOf("0\nx\n1\n");
        const TCtlRun r = RunClient("timeprovctl.exe", "decode -", out, input, err);
        CloseHandle(input);
        EXPECT_EQ(r.status, ctl::BadUsage);
    };
    {
        HANDLE file = open(CREATE_ALWAYS);
        run(file, file);
        CloseHandle(file);
        EXPECT_EQ(written(), first + message + last) << "one handle";
    }
    {
        HANDLE out = open(CREATE_ALWAYS), err = open(OPEN_EXISTING);
        run(out, err);
        CloseHandle(out);
        CloseHandle(err);
        EXPECT_EQ(written(), first + message + last) << "a file opened twice";
    }
    DeleteFileA(path.c_str());
    HANDLE readEnd = nullptr, writeEnd = nullptr, otherRead = nullptr, otherWrite = nullptr,
           twice = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16));
    ASSERT_TRUE(CreatePipe(&otherRead, &otherWrite, &inherit, 1 << 16));
    DuplicateHandle(GetCurrentProcess(), writeEnd, GetCurrentProcess(), &twice, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    run(writeEnd, twice);
    CloseHandle(writeEnd);
    CloseHandle(twice);
    EXPECT_EQ(ReadAll(readEnd), first + message + last) << "a pipe handed on twice";
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16));
    run(writeEnd, otherWrite);
    CloseHandle(writeEnd);
    CloseHandle(otherWrite);
    EXPECT_EQ(ReadAll(readEnd), first + last) << "two pipes";
    EXPECT_EQ(ReadAll(otherRead), message) << "two pipes";
    // A console of this test's own, shown on the test's display.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE), error = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    const auto screen = [&] {
        return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    };
    HANDLE out = screen(), err = screen();
    run(out, err);
    EXPECT_EQ(ConsoleLines(out, 3), first + message + last) << "the console opened twice";
    CloseHandle(out);
    CloseHandle(err);
    FreeConsole();
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    SetStdHandle(STD_ERROR_HANDLE, error);
}

// Output to a pipe in no-wait mode, full while its reader is slow, is waited on:
// every byte arrives and the run succeeds.
TEST(CtlStreams, AFullNoWaitPipeIsWaitedOn) {
    const char* name = "\\\\.\\pipe\\timeprovctl-no-wait";
    HANDLE server = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE,
                                     1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE client = CreateFileA(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inherit,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    ConnectNamedPipe(server, nullptr); // already connected: the client is there
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
    std::string values;
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i)
        values += std::to_string(i) + "\n";
    std::size_t received = 0;
    std::thread reader([&] {
        Sleep(500);
        char buffer[512];
        DWORD n = 0;
        while (ReadFile(server, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            received += n;
            Sleep(received % 16384 < 512 ? 1 : 0);
        }
    });
    HANDLE input = InputOf(values);
    const TCtlRun run = RunClient("timeprovctl.exe", "decode -", client, input);
    CloseHandle(input);
    CloseHandle(client);
    reader.join();
    CloseHandle(server);
    EXPECT_EQ(run.status, ctl::Success) << run.err;
    EXPECT_EQ(received, std::size_t{count} * std::string("2060-01-01 00:00:00\r\n").size());
}

namespace {

// Every process of the service's program, by its window, that this test did not
// start itself: ended when the test goes.
void EndEveryService() {
    for (HWND w : ServiceWindows()) {
        DWORD id = 0;
        GetWindowThreadProcessId(w, &id);
        if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(p, 1);
            WaitForSingleObject(p, Patience);
            CloseHandle(p);
        }
    }
}

std::string ProcessLine(const char* words, DWORD id) {
    return std::string(words) + " (process " + std::to_string(id) + ", " + ProgramFolder() +
           "timeprov.exe)\n";
}

DWORD ServiceProcessId() {
    DWORD id = 0;
    GetWindowThreadProcessId(FindService(), &id);
    return id;
}

} // namespace

// start runs timeprov.exe /C /I from the tool's folder and waits until it answers; a
// copy that answers is left as it is; restart ends it and starts a new one; a hung
// copy is reported, never a second one started beside it.
TEST_F(ServiceTest, CtlStartAndRestart) {
    const TCtlRun started = RunCtl("start");
    EXPECT_EQ(started.status, ctl::Success) << started.err;
    const HWND first = FindService();
    ASSERT_NE(first, nullptr) << "start returned before the service answered";
    EXPECT_TRUE(ServesTheLocalTime(first));
    const DWORD id = ServiceProcessId();
    EXPECT_EQ(WithoutCarriageReturns(started.out), ProcessLine("answering", id));

    const TCtlRun again = RunCtl("START");
    EXPECT_EQ(again.status, ctl::Success);
    EXPECT_EQ(WithoutCarriageReturns(again.out), ProcessLine("already answering", id));
    EXPECT_EQ(ServiceWindows().size(), 1u);

    const TCtlRun restarted = RunCtl("restart");
    EXPECT_EQ(restarted.status, ctl::Success) << restarted.err;
    const DWORD next = ServiceProcessId();
    EXPECT_NE(next, id) << "restart left the old copy";
    EXPECT_EQ(WithoutCarriageReturns(restarted.out), ProcessLine("answering", next));
    EXPECT_TRUE(ServesTheLocalTime(FindService()));

    // A restart whose program is missing, a folder or not a program ends nothing.
    for (const std::string& program :
         {"C:\\no\\such\\timeprov.exe"s, ProgramFolder().substr(0, ProgramFolder().size() - 1),
          ProgramFolder() + "timenow.js"}) {
        const TCtlRun refused = RunCtl("restart --program " + Quoted(program));
        EXPECT_EQ(refused.status, ctl::StartFailed) << program;
        EXPECT_NE(refused.err.find("the running service was left alone"), std::string::npos)
            << refused.err;
        EXPECT_EQ(ServiceProcessId(), next) << program;
        // start checks it first too: no other program is said to answer, and the cause
        // is worded as restart words it.
        const TCtlRun start = RunCtl("start --program " + Quoted(program));
        EXPECT_EQ(start.status, ctl::StartFailed) << start.err;
        const auto cause = [](const std::string& err) { return err.substr(err.find(": ") + 2); };
        EXPECT_EQ(cause(start.err), cause(refused.err));
        EXPECT_EQ(ServiceProcessId(), next) << program;
    }

    // Another program that cannot be started: its own status, with the system's reason.
    EXPECT_EQ(RunCtl("stop").status, ctl::Success);
    // A file that begins as a program does but is none: the system's words, with what
    // they name filled in.
    char folder[MAX_PATH] = "";
    GetTempPathA(sizeof folder, folder);
    const std::string bad =
        folder + "timeprovider-not-a-program-"s + std::to_string(GetCurrentProcessId()) + ".exe";
    if (HANDLE f = CreateFileA(bad.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, "MZ not a program", 16, &written, nullptr);
        CloseHandle(f);
    }
    const TCtlRun badFormat = RunCtl("start --program " + Quoted(bad));
    DeleteFileA(bad.c_str());
    EXPECT_EQ(badFormat.status, ctl::StartFailed) << badFormat.err;
    EXPECT_EQ(badFormat.err.find('%'), std::string::npos) << badFormat.err;
    const TCtlRun missing = RunCtl("start --program C:\\no\\such\\timeprov.exe");
    EXPECT_EQ(missing.status, ctl::StartFailed);
    EXPECT_NE(missing.err.find("timeprovctl start: cannot start C:\\no\\such\\timeprov.exe: "),
              std::string::npos)
        << missing.err;
    // A program that starts and ends at once (no switches reach a copy that closes).
    const TCtlRun ends =
        RunCtl("--timeout 2s start --program " + Quoted(ProgramFolder() + "timeprovctl.exe"));
    EXPECT_EQ(ends.status, ctl::NotRunning) << ends.err;
    EXPECT_NE(ends.err.find("no service window appeared within 2 s; it had ended by itself"),
              std::string::npos)
        << ends.err;
    // A program that runs on without the service's window is ended, not left behind.
    const std::string bare = ProgramFolder() + "bare_window.exe";
    if (GetFileAttributesA(bare.c_str()) != INVALID_FILE_ATTRIBUTES) {
        const TCtlRun runs = RunCtl("--timeout 2s start --program " + Quoted(bare));
        EXPECT_EQ(runs.status, ctl::NotRunning) << runs.err;
        EXPECT_NE(runs.err.find("; it was ended;"), std::string::npos) << runs.err;
        EXPECT_EQ(FindWindowA("BareTimeWindow", nullptr), nullptr) << "left running";
    }
    EndEveryService();
}

// A copy of the service that never answers: start and restart report it with its
// process and start nothing beside it.
TEST_F(ServiceTest, CtlStartReportsAHungCopy) {
    TCtlRun start, restart;
    std::vector<HWND> windows;
    DWORD id = 0;
    {
        const THungCopy hung;
        ASSERT_TRUE(hung.Hung());
        id = hung.Id();
        start = RunCtl("--timeout 300ms start");
        restart = RunCtl("--timeout 300ms restart");
        windows = ServiceWindows();
    }
    EXPECT_EQ(start.status, ctl::NotAnswering) << start.err;
    const std::string process = "(process " + std::to_string(id) + ", ";
    EXPECT_NE(start.err.find("timeprovctl start: the time service " + process), std::string::npos)
        << start.err;
    // restart forces the end: this copy's process does not end in time, so it is named.
    EXPECT_EQ(restart.status, ctl::NotEnded) << restart.err;
    EXPECT_NE(restart.err.find("taskkill /pid " + std::to_string(id)), std::string::npos)
        << restart.err;
    EXPECT_EQ(windows.size(), 1u) << "a copy was started beside the hung one";
}

// time --json: the value, the local date-time with the zone's offset, the zone's name
// and the UTC time, the last within the test's own readings of the UTC clock.
TEST_F(ServiceTest, CtlTimeAsJsonInLocalTime) {
    TServiceProcess service("/C /I");
    ASSERT_NE(service.WaitForWindow(), nullptr);
    const int64_t before = UtcSecondsNow();
    const TCtlRun run = RunCtl("time --json");
    const int64_t after = UtcSecondsNow();
    ASSERT_EQ(run.status, ctl::Success) << run.err;
    const std::string out = WithoutCarriageReturns(run.out);
    const auto field = [&out](const std::string& name) {
        const std::size_t at = out.find("\"" + name + "\":");
        if (at == std::string::npos) return std::string();
        const std::size_t start = at + name.size() + 3;
        return out.substr(start, out.find_first_of(",}", start) - start);
    };
    TIME_ZONE_INFORMATION zone{};
    const DWORD id = GetTimeZoneInformation(&zone);
    const LONG bias = zone.Bias + (id == TIME_ZONE_ID_DAYLIGHT   ? zone.DaylightBias
                                   : id == TIME_ZONE_ID_STANDARD ? zone.StandardBias
                                                                 : 0);
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02ld:%02ld\"", bias > 0 ? '-' : '+', labs(bias) / 60,
                  labs(bias) % 60);
    const std::string local = field("local"), utc = field("utc");
    EXPECT_EQ(local.size(), 27u) << out;
    EXPECT_EQ(local.substr(20), offset) << out;
    const oracle::TCivil value = oracle::Decode(std::stoll(field("value")));
    char expected[32];
    std::snprintf(expected, sizeof expected, "\"%04d-%02d-%02dT%02d:%02d:%02d", value.Year,
                  value.Month, value.Day, value.Hour, value.Minute, value.Second);
    EXPECT_EQ(local.substr(0, 20), expected) << out;
    ASSERT_EQ(utc.size(), 22u) << out;
    const int64_t utcSeconds = oracle::Encode(
        {std::stoi(utc.substr(1, 4)), std::stoi(utc.substr(6, 2)), std::stoi(utc.substr(9, 2)),
         std::stoi(utc.substr(12, 2)), std::stoi(utc.substr(15, 2)), std::stoi(utc.substr(18, 2))});
    EXPECT_TRUE(before <= utcSeconds && utcSeconds <= after) << out;
    EXPECT_FALSE(field("zone").empty()) << out;
}

// Text as Windows programs write it, through a real pipe: UTF-16 with its mark (what
// Windows PowerShell's > writes) and UTF-8 with its mark; and arguments as typed,
// not through the code page: a full-width digit or a non-breaking hyphen is a bad
// value, never a look-alike.
TEST(CtlStreams, TextAsWindowsWritesIt) {
    const auto utf16 = [](const std::string& ascii) {
        std::string bytes = "\xFF\xFE";
        for (const char c : ascii) {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    };
    const std::string midnight = "2060-01-01 00:00:00\n", day = "2060-01-02 00:00:00\n";
    const std::string bad = "timeprovctl decode: line 2: not a 32-bit time value: \"x\"\n";
    for (const std::string& text : {utf16("0\r\nx\r\n86400\r\n"), std::string("\xEF\xBB\xBF"
                                                                              "0\nx\n86400\n")}) {
        const TCtlRun run = RunCtlFed("decode -", [&](HANDLE p) { Write(p, text); });
        EXPECT_EQ(run.status, ctl::BadUsage);
        EXPECT_EQ(WithoutCarriageReturns(run.out), midnight + day);
        EXPECT_EQ(WithoutCarriageReturns(run.err), bad);
    }
    struct Case {
        const char* arguments; // UTF-8
        const char* shown;
    };
    const Case cases[] = {
        {"encode \xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-01-01", "\"\\xEF\\xBC\\x92"},
        {"encode 2024\xE2\x80\x91"
         "01\xE2\x80\x91"
         "01",
         "\"2024\\xE2\\x80\\x91"},
        {"decode \xEF\xBC\x91", "\"\\xEF\\xBC\\x91\""},
    };
    for (const Case& c : cases) {
        const TCtlRun run = RunCtl(c.arguments);
        EXPECT_EQ(run.status, ctl::BadUsage) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    }
    EXPECT_EQ(RunCtl("ENCODE 2024-01-01T00:00:00.000").out, "-1136073600\n");
}

namespace {

// The offset east of UTC, at a UTC instant, of the zone the test runs in (TZ), by
// its present rules as the time zone database gives them; none for a zone not known
// here.
std::optional<int64_t> TestZoneOffsetAt(int64_t unixSeconds) {
    using namespace std::chrono;
    char zone[64] = "";
    const DWORD length = GetEnvironmentVariableA("TZ", zone, sizeof zone);
    const std::string name = length && length < sizeof zone ? zone : "";
    const sys_seconds t{seconds{unixSeconds}};
    const year y = year_month_day{floor<days>(t)}.year();
    const auto within = [&](sys_seconds from, sys_seconds to) { return from <= t && t < to; };
    if (name == "UTC") return 0;
    if (name == "Asia/Kolkata") return 19800;
    if (name == "Europe/Berlin") // the last Sundays of March and October, 01:00 UTC
        return within(sys_days{y / March / Sunday[last]} + 1h,
                      sys_days{y / October / Sunday[last]} + 1h)
                   ? 7200
                   : 3600;
    if (name == "America/New_York") // the second Sunday of March, the first of November
        return within(sys_days{y / March / Sunday[2]} + 7h, sys_days{y / November / Sunday[1]} + 6h)
                   ? -14400
                   : -18000;
    return std::nullopt;
}

} // namespace

// A date-time with Z or an offset is an instant, given in local time by the zone's
// rules: each form of offset, fractions, both sides of every clock change of the
// zones the tests run in, and around New Year, one at a time and in one batch.
TEST(CtlStreams, EncodeOfAnInstantGivesItsLocalTime) {
    struct Case {
        const char* text;
        oracle::TCivil utc;
    };
    const Case cases[] = {
        {"2024-01-01T00:00:00Z", {2024, 1, 1, 0, 0, 0}},
        {"2024-07-01T12:00:00+05:45", {2024, 7, 1, 6, 15, 0}},
        {"2024-06-01T12:00:00-0500", {2024, 6, 1, 17, 0, 0}},
        {"2024-06-01T12:00:00+0930", {2024, 6, 1, 2, 30, 0}},
        {"2024-06-01T12:00:00+0530", {2024, 6, 1, 6, 30, 0}},
        {"2024-03-31T04:29:59.5+03:30", {2024, 3, 31, 0, 59, 59}},
        {"2024-03-31T01:00:00z", {2024, 3, 31, 1, 0, 0}},
        {"2024-10-27T00:59:59-00:00", {2024, 10, 27, 0, 59, 59}},
        {"2024-10-27T01:00:00+0000", {2024, 10, 27, 1, 0, 0}},
        {"2024-03-10T01:59:59.999-0500", {2024, 3, 10, 6, 59, 59}},
        {"2024-03-10T03:00:00-04", {2024, 3, 10, 7, 0, 0}},
        {"2024-11-03T01:59:59-04:00", {2024, 11, 3, 5, 59, 59}},
        {"2024-11-03T01:00:00-05:00", {2024, 11, 3, 6, 0, 0}},
        {"2024-12-31T23:30:00-0330", {2025, 1, 1, 3, 0, 0}},
        {"2025-01-01T00:15:00+05:45", {2024, 12, 31, 18, 30, 0}},
    };
    constexpr int64_t Unix2060 = int64_t{oracle::Epoch2060.time_since_epoch().count()} * 86400;
    if (!TestZoneOffsetAt(0)) GTEST_SKIP() << "no known zone in TZ";
    std::string batch, expected;
    for (const Case& c : cases) {
        const int64_t from2060 = oracle::Encode(c.utc);
        const std::string value = std::to_string(from2060 + *TestZoneOffsetAt(from2060 + Unix2060));
        const TCtlRun run = RunCtl("encode "s + c.text);
        EXPECT_EQ(run.status, ctl::Success) << c.text << ": " << run.err;
        EXPECT_EQ(WithoutCarriageReturns(run.out), value + "\n") << c.text;
        batch += c.text + "\n"s;
        expected += value + "\n";
    }
    const TCtlRun run = RunCtlFed("encode -", [&](HANDLE p) { Write(p, batch); });
    EXPECT_EQ(run.status, ctl::Success) << run.err;
    EXPECT_EQ(WithoutCarriageReturns(run.out), expected);
}

// In a zone the system has no name for (under Wine, TZ=Australia/Lord_Howe or a POSIX
// rule string), the rules by the year cannot be had: a date-time with an offset
// still converts, by the zone's present rules as the system gives them, the same in
// every year, from arguments and from standard input.
TEST(CtlStreams, AZoneWithoutANameStillConvertsOffsets) {
    DYNAMIC_TIME_ZONE_INFORMATION named{};
    TIME_ZONE_INFORMATION zone{}, ofYear{};
    ASSERT_NE(GetDynamicTimeZoneInformation(&named), TIME_ZONE_ID_INVALID);
    if (named.TimeZoneKeyName[0] || GetTimeZoneInformationForYear(2026, nullptr, &ofYear))
        GTEST_SKIP() << "the zone has a name: run with TZ=Australia/Lord_Howe";
    ASSERT_NE(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
    // Mid-January and the first of July lie far from any change: in the daylight time
    // of the south and of the north.
    const bool south = zone.DaylightDate.wMonth > zone.StandardDate.wMonth;
    const auto offsetOf = [&](bool january) {
        const bool summer = zone.DaylightDate.wMonth != 0 && january == south;
        return -60 * int64_t{zone.Bias + (summer ? zone.DaylightBias : zone.StandardBias)};
    };
    std::string batch, expected;
    for (int year = 1995; year <= 2125; year += 10)
        for (const bool january : {true, false})
            for (const char* offset : {"Z", "+05:45", "-03:30"}) {
                const oracle::TCivil utc{year, january ? 1 : 7, january ? 15 : 1, 12, 0, 0};
                char text[40];
                std::snprintf(text, sizeof text, "%04d-%02d-%02dT%s%s", year, utc.Month, utc.Day,
                              offset[0] == 'Z'   ? "12:00:00"
                              : offset[0] == '+' ? "17:45:00"
                                                 : "08:30:00",
                              offset);
                const std::string value = std::to_string(oracle::Encode(utc) + offsetOf(january));
                if (year == 2025) {
                    const TCtlRun run = RunCtl("encode "s + text);
                    EXPECT_EQ(run.status, ctl::Success) << text << ": " << run.err;
                    EXPECT_EQ(WithoutCarriageReturns(run.out), value + "\n") << text;
                }
                batch += text + "\n"s;
                expected += value + "\n";
            }
    const TCtlRun run = RunCtlFed("encode -", [&](HANDLE p) { Write(p, batch); });
    EXPECT_EQ(run.status, ctl::Success) << run.err;
    EXPECT_EQ(WithoutCarriageReturns(run.out), expected);
}
