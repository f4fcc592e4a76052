#include "convert/items.h"
#include "tests/common/chrono_oracle.h"
#include "tests/common/text_input.h"
#include "timeprovctl/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <cstring>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ctl;

namespace {

struct TRun {
    int status;
    std::string out, err;
};

TRun RunCtl(const std::vector<std::string>& arguments, const std::string& input = "") {
    test_support::TTextInput in(input);
    std::ostringstream out, err;
    const int status = Run(arguments, in, out, err, nullptr);
    return {status, out.str(), err.str()};
}

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of the running test's own, named for this process and the test, and
// removed when it goes: test runs side by side (the tests run as processes, two
// clones on one machine) never share a file.
class TTestFolder {
  public:
    explicit TTestFolder(const std::string& purpose = "files")
        : FPath(std::filesystem::temp_directory_path() /
                ("timeprovider-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + purpose)) {
        std::filesystem::create_directories(FPath);
    }
    TTestFolder(const TTestFolder&) = delete;
    TTestFolder& operator=(const TTestFolder&) = delete;
    ~TTestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }

  private:
    std::filesystem::path FPath;
};

// A command through bash: its exit status (-1 unless it exited) and its messages.
TRun RunShell(const std::string& command) {
    const TTestFolder folder("shell");
    const std::string errors = folder / "errors.txt";
    const std::string line = "bash -c '" + command + "' 2>" + errors;
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", FileText(errors)};
}

} // namespace

TEST(Ctl, ConversionsFromArgumentsAndStandardInput) {
    EXPECT_EQ(RunCtl({"decode", "0", "-1"}).out, "2060-01-01 00:00:00\n2059-12-31 23:59:59\n");
    EXPECT_EQ(RunCtl({"encode", "2060-01-01", "2060-01-02T00:00:01"}).out, "0\n86401\n");
    const TRun batch = RunCtl({"decode", "-"}, "0\r\n86400\n");
    EXPECT_EQ(batch.status, Success);
    EXPECT_EQ(batch.out, "2060-01-01 00:00:00\n2060-01-02 00:00:00\n");
    EXPECT_EQ(RunCtl({"encode", "-"}, "2060-01-01 00:00:00\n").out, "0\n");
}

// A bad value gets a message that names it and exit status 2 at the end; the
// other items still convert.
TEST(Ctl, BadValuesAndUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input, out, named;
    };
    const Case cases[] = {
        {{"decode", "1", "x1", "2"}, "", "2060-01-01 00:00:01\n2060-01-01 00:00:02\n", "\"x1\""},
        {{"decode", "4294967296"}, "", "", "\"4294967296\""},
        {{"decode", "-"},
         "0\nxx\n1\n",
         "2060-01-01 00:00:00\n2060-01-01 00:00:01\n",
         "line 2: not a 32-bit time value: \"xx\""},
        {{"decode", "-"}, "\n", "", "line 1"},
        {{"encode", "2023-02-29"}, "", "", "no such date-time: \"2023-02-29\""},
        {{"encode", "2200-01-01"}, "", "", "\"2200-01-01\""},
        {{"encode", "-"},
         "2060-01-01\n1582-10-10\n2060-01-02\n",
         "0\n86400\n",
         "line 2: no such date-time: \"1582-10-10\""},
        {{"encode", "2024-01-01 12:00"}, "", "", "\"2024-01-01 12:00\""},
        {{"decode"}, "", "", "nothing to convert"},
        {{"frobnicate"}, "", "", "\"frobnicate\""},
        {{"--timeout"}, "", "", "--timeout"},
        {{"time"}, "", "", "Windows build"},
        {{"stop"}, "", "", "Windows build"},
        {{}, "", "", "usage:"},
    };
    for (const auto& [arguments, input, out, named] : cases) {
        const TRun run = RunCtl(arguments, input);
        EXPECT_EQ(run.status, BadUsage) << named;
        EXPECT_EQ(run.out, out) << named;
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    }
    EXPECT_EQ(RunCtl({"--help"}).status, Success);
    EXPECT_NE(RunCtl({"--help"}).out.find("usage:"), std::string::npos);
    EXPECT_EQ(RunCtl({"--version"}).out, std::string("timeprovctl ") + Version + "\n");
}

// A batch takes its plainest lines through a quicker parser, both ways; every line
// converts as the same item given as an argument does, with the same message (and
// its line number), whatever its form, near the end of the input too.
TEST(Ctl, BatchLinesConvertAsArgumentsDo) {
    struct Way {
        const char* command;
        std::vector<std::string> items;
    };
    const Way ways[] = {
        {"decode",
         {"12345678",    "-12345678",   "123456789",    "-123456789",  "1234567890", "-1234567890",
          "2147483647",  "-2147483648", "2147483648",   "-2147483649", "0012345678", "-0000000001",
          "12345678901", "1234567a9",   "12345678 ",    "+123456789",  "--12345678", "-x",
          "7",           "-0",          "99999999\x01", "1234\3725678"}},
        {"encode",
         {"2060-01-01 00:00:00", "2060-01-01 00:00:00x", "2060-01-01 00:00:0",
          "2060-01-01T00:00:00", "2060-01-01", "2060-02-30 00:00:00", "2128-01-20 03:14:07",
          "2128-01-20 03:14:08", "1991-12-13 20:45:52", "1991-12-13 20:45:51",
          " 2060-01-01 00:00:00", "2060-01-01 00:00:00 ", "2060-01-01  00:00:00",
          "2060-13-01 00:00:00", "2060-01-01 24:00:00", "1582-10-10 00:00:00",
          "2060-01-01 00:00:00\x01"}},
    };
    // The message of an item alone, as the batch gives it for line n.
    const auto numbered = [](const std::string& err, std::size_t n) {
        const std::string prefix = "timeprovctl: ";
        return err.empty()
                   ? err
                   : prefix + "line " + std::to_string(n) + ": " + err.substr(prefix.size());
    };
    for (const Way& way : ways) {
        std::string expectedOut, expectedErr, input;
        std::size_t line = 0;
        for (const std::string& item : way.items) {
            const TRun one = RunCtl({way.command, item});
            expectedOut += one.out;
            expectedErr += numbered(one.err, ++line);
            input += item + "\n";
        }
        // Each line also last, with and without its newline.
        for (const std::string& last : way.items)
            for (const char* end : {"\n", ""}) {
                const TRun batch = RunCtl({way.command, "-"}, input + last + end);
                const TRun alone = RunCtl({way.command, last});
                EXPECT_EQ(batch.out, expectedOut + alone.out) << way.command << " " << last;
                EXPECT_EQ(batch.err, expectedErr + numbered(alone.err, line + 1))
                    << way.command << " " << last;
            }
    }
}

// The clients' README names every command and option that --help lists, with the
// defaults --help gives, and every exit status.
TEST(Ctl, TheClientsReadmeMatchesTheHelp) {
    const std::string readme = FileText(TP_SOURCE_DIR "/client/README.md");
    const std::string section = readme.substr(readme.find("## timeprovctl"));
    const TRun help = RunCtl({"--help"});
    std::istringstream lines(help.out);
    std::size_t entries = 0;
    for (std::string line; std::getline(lines, line);) {
        // "  NAME [ARGUMENTS]  its help": a command or an option, its synopsis padded.
        const std::size_t gap = line.find("  ", 2);
        if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ' ||
            gap == std::string::npos)
            continue;
        const std::string name = line.substr(2, std::min(line.find(' ', 2), gap) - 2);
        EXPECT_NE(section.find(std::string("`") + name), std::string::npos) << name;
        ++entries;
        if (const std::size_t at = line.find("(default "); at != std::string::npos) {
            const std::string value =
                line.substr(at + 9, line.find_first_of(" )", at + 9) - at - 9);
            EXPECT_NE(section.find(std::string("(default ") + value), std::string::npos) << name;
        }
    }
    EXPECT_EQ(entries, 13u) << help.out;
    const std::string exits = section.substr(section.find("- Exit status"));
    for (int status = Success; status <= AccessDenied; ++status)
        EXPECT_NE(exits.find(std::string(" ") + std::to_string(status) + " "), std::string::npos)
            << status;
}

// Bad input is shown as a short excerpt, with nothing raw reaching the terminal.
TEST(Ctl, ErrorMessagesQuoteAShortEscapedExcerpt) {
    const std::string huge(5 << 20, '7');
    const TRun longLine = RunCtl({"decode", "-"}, "x" + huge + "\n0\n");
    EXPECT_EQ(longLine.out, "2060-01-01 00:00:00\n");
    EXPECT_LT(longLine.err.size(), 200u) << longLine.err.substr(0, 200);
    EXPECT_NE(longLine.err.find("line 1: line too long: \"x777"), std::string::npos);
    const TRun longArgument = RunCtl({"decode", "x" + huge});
    EXPECT_NE(longArgument.err.find("more bytes"), std::string::npos);

    const TRun escaped = RunCtl({"encode", std::string("\x1b[31m\"\\\x7f\xc3\xa9\n", 11)});
    EXPECT_EQ(escaped.err, "timeprovctl: not a date-time (YYYY-MM-DD[ HH:MM:SS]): "
                           "\"\\x1B[31m\\\"\\\\\\x7F\\xC3\\xA9\\x0A\"\n");
    for (const char c : escaped.err)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

// The command itself, as a separate process, over the whole 32-bit range: every
// day at its ends and noon, plus random values, both ways against <chrono>.
TEST(Ctl, WholeRangeThroughTheCommandMatchesStandardCalendar) {
    std::vector<int64_t> values;
    for (int64_t midnight = oracle::Encode({1991, 12, 14, 0, 0, 0}); midnight <= INT32_MAX;
         midnight += 86400)
        for (int64_t offset : {0, 43200, 86399})
            if (midnight + offset <= INT32_MAX) values.push_back(midnight + offset);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 200000; ++i)
        values.push_back(any(random));
    values.push_back(INT32_MIN);
    values.push_back(INT32_MAX);

    const TTestFolder folder;
    const std::string seconds = folder / "seconds.txt", dates = folder / "dates.txt";
    {
        std::ofstream s(seconds), d(dates);
        for (int64_t v : values) {
            s << v << "\n";
            const oracle::TCivil c = oracle::Decode(v);
            char line[32];
            std::snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d", c.Year, c.Month,
                          c.Day, c.Hour, c.Minute, c.Second);
            d << line << "\n";
        }
    }
    auto runCommand = [&](const std::string& command, const std::string& input) {
        const std::string output = folder / "out.txt";
        const std::string line =
            std::string(TIMEPROVCTL) + " " + command + " - < " + input + " > " + output;
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        return FileText(output);
    };
    EXPECT_TRUE(runCommand("decode", seconds) == FileText(dates));
    EXPECT_TRUE(runCommand("encode", dates) == FileText(seconds));
}

// A bad item's message keeps its place among the output where both go to one file
// (a terminal, or 2>&1), in the process and as a process; apart, each stream has its
// own in order.
TEST(Ctl, MessagesKeepTheirPlaceAmongTheOutput) {
    const std::string input = "0\n\n1\nx\n2060\n";
    const std::string zero = "2060-01-01 00:00:00\n", one = "2060-01-01 00:00:01\n";
    const std::string empty = "timeprovctl: line 2: not a 32-bit time value: \"\"\n";
    const std::string x = "timeprovctl: line 4: not a 32-bit time value: \"x\"\n";
    const std::string last = "2060-01-01 00:34:20\n";
    const std::string together = zero + empty + one + x + last;
    {
        test_support::TTextInput in(input);
        std::ostringstream both;
        EXPECT_EQ(ctl::Run({"decode", "-"}, in, both, both, nullptr, true), BadUsage);
        EXPECT_EQ(both.str(), together);
    }
    {
        test_support::TTextInput in(input);
        std::ostringstream out, err;
        EXPECT_EQ(ctl::Run({"decode", "-"}, in, out, err, nullptr, false), BadUsage);
        EXPECT_EQ(out.str(), zero + one + last);
        EXPECT_EQ(err.str(), empty + x);
    }
    const TTestFolder folder;
    const std::string in = folder / "in", both = folder / "both", out = folder / "out",
                      err = folder / "err";
    std::ofstream(in) << input;
    const std::string ctl = std::string(TIMEPROVCTL) + " decode - < " + in;
    EXPECT_EQ(RunShell(ctl + " > " + both + " 2>&1").status, BadUsage);
    EXPECT_EQ(FileText(both), together);
    EXPECT_EQ(RunShell(ctl + " > " + out + " 2> " + err).status, BadUsage);
    EXPECT_EQ(FileText(out), zero + one + last);
    EXPECT_EQ(FileText(err), empty + x);
}

namespace {

// A stream that takes nothing, like a full disk.
class TRefusingSink final : public std::streambuf {
  protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

} // namespace

// A batch ends at the first write that fails, with its own status and one message:
// the rest of standard input is left unread, since none of it could be delivered.
TEST(Ctl, ABatchStopsAtTheFirstFailedWrite) {
    std::string input;
    for (int i = 0; i < 1000000; ++i)
        input += std::to_string(i) + "\n";
    test_support::TTextInput in(input, 1 << 16);
    TRefusingSink sink;
    std::ostream out(&sink);
    std::ostringstream err;
    EXPECT_EQ(ctl::Run({"decode", "-"}, in, out, err, nullptr), WriteFailed);
    EXPECT_LT(in.Position(), input.size() / 2);
    EXPECT_EQ(err.str().rfind("timeprovctl: cannot write output: ", 0), 0u) << err.str();
    EXPECT_EQ(Lines(err.str()), 1u) << err.str();
    // The message of a bad line before the failure is not lost with the output.
    const std::string badLineFirst = "x\n" + input;
    test_support::TTextInput badFirst(badLineFirst, 1 << 16);
    std::ostringstream errors;
    EXPECT_EQ(ctl::Run({"decode", "-"}, badFirst, out, errors, nullptr), WriteFailed);
    EXPECT_EQ(errors.str().rfind("timeprovctl: line 1: not a 32-bit time value: \"x\"\n"
                                 "timeprovctl: cannot write output: ",
                                 0),
              0u)
        << errors.str();
}

// The command as a process, writing to a full disk or to a pipe whose reader has
// gone: status 3 and one message naming the reason, after those of the bad items
// that came before it.
TEST(Ctl, OutputThatCannotBeWritten) {
    const std::string ctl = TIMEPROVCTL;
    const TTestFolder folder;
    const std::string numbers = folder / "numbers.txt";
    {
        std::ofstream f(numbers);
        for (int i = 0; i < 100000; ++i)
            f << i << "\n";
    }
    struct Case {
        std::string command, reason, before = "";
    };
    const Case cases[] = {
        {ctl + " decode 0 >/dev/full", "No space left on device"},
        {ctl + " encode 2060-01-01 >/dev/full", "No space left on device"},
        {ctl + " decode - <" + numbers + " >/dev/full", "No space left on device"},
        {ctl + " decode 0 x 1 >/dev/full", "No space left on device",
         "timeprovctl: not a 32-bit time value: \"x\"\n"},
        {ctl + " --help >/dev/full", "No space left on device"},
        {"set -o pipefail; " + ctl + " decode - <" + numbers + " | head -c 1 >/dev/null",
         "Broken pipe"},
    };
    for (const auto& [command, reason, before] : cases) {
        const TRun run = RunShell(command);
        EXPECT_EQ(run.status, WriteFailed) << command;
        EXPECT_EQ(run.err, before + "timeprovctl: cannot write output: " + reason + "\n")
            << command;
    }
}

namespace {

// A service as the commands see it through their link.
class TFakeLink final : public TServiceLink {
  public:
    Status Answer = Ok;
    int32_t Reply = 0;
    std::vector<std::pair<uint32_t, int32_t>> Requests;
    uint32_t LastTimeout = 0;
    std::string EndFailure;
    std::vector<bool> Ends; // forced or not

    Status Request(uint32_t code, int32_t lParam, uint32_t timeoutMs, int32_t& reply) override {
        Requests.emplace_back(code, lParam);
        LastTimeout = timeoutMs;
        reply = Reply;
        return Answer;
    }
    Status Probe(uint32_t timeoutMs, uint32_t& processId) override {
        LastTimeout = timeoutMs;
        processId = 4242;
        return Answer;
    }
    Status End(bool forced, uint32_t timeoutMs, std::string& failure) override {
        Ends.push_back(forced);
        LastTimeout = timeoutMs;
        failure = EndFailure;
        return Answer;
    }
    bool WaitFor(uint32_t timeoutMs) override {
        LastTimeout = timeoutMs;
        return Answer == Ok;
    }
};

TRun RunWith(TFakeLink& link, const std::vector<std::string>& arguments) {
    test_support::TTextInput in("");
    std::ostringstream out, err;
    const int status = Run(arguments, in, out, err, &link);
    return {status, out.str(), err.str()};
}

} // namespace

TEST(Ctl, ServiceCommandsThroughTheirLink) {
    TFakeLink link;
    link.Reply = -1136073600;
    EXPECT_EQ(RunWith(link, {"--timeout", "250", "time"}).out, "-1136073600 2024-01-01 00:00:00\n");
    EXPECT_EQ(link.LastTimeout, 250u);
    EXPECT_EQ(RunWith(link, {"register", "-7"}).status, Success);
    EXPECT_EQ(RunWith(link, {"lock"}).status, Success);
    const std::vector<std::pair<uint32_t, int32_t>> sent = {{2, 0}, {3, -7}, {5, 0}};
    EXPECT_EQ(link.Requests, sent);

    // Bad arguments reach no service.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"register"},
                                               {"register", "1", "2"},
                                               {"register", "4294967296"},
                                               {"lock", "1"},
                                               {"wait", "86401"},
                                               {"wait", "-1"},
                                               {"status", "x"},
                                               {"stop", "x"}}) {
        EXPECT_EQ(RunWith(link, bad).status, BadUsage) << bad[0];
    }
    EXPECT_EQ(link.Requests.size(), 3u);

    EXPECT_EQ(RunWith(link, {"status"}).out, "answering (process 4242)\n");
    EXPECT_EQ(RunWith(link, {"wait", "3"}).status, Success);
    EXPECT_EQ(link.LastTimeout, 3000u);
    link.Answer = TServiceLink::NoAnswer;
    const TRun hung = RunWith(link, {"status"});
    EXPECT_EQ(hung.status, NoService);
    EXPECT_EQ(hung.out, "not answering\n");
    EXPECT_EQ(RunWith(link, {"stop"}).status, NoService);
    link.EndFailure = "cannot ask the time service to end: Access denied (5)";
    const TRun failedStop = RunWith(link, {"stop"});
    EXPECT_EQ(failedStop.status, NoService);
    EXPECT_EQ(failedStop.err, "timeprovctl: " + link.EndFailure + "\n");
    link.EndFailure.clear();
    EXPECT_EQ(RunWith(link, {"time"}).out, "");
    link.Answer = TServiceLink::NotRunning;
    EXPECT_EQ(RunWith(link, {"status"}).out, "not running\n");
    EXPECT_EQ(RunWith(link, {"stop"}).status, NoService);
    EXPECT_EQ(RunWith(link, {"stop", "--if-running"}).status, Success);
    EXPECT_EQ(RunWith(link, {"stop", "--if-not"}).status, BadUsage);
    EXPECT_NE(RunWith(link, {"close"}).err.find("not running"), std::string::npos);
}

// Each state the service can be found in has its own exit status and words.
TEST(Ctl, EachStateOfTheServiceIsReportedAsItIs) {
    using S = TServiceLink;
    struct Case {
        S::Status state;
        std::vector<std::string> command;
        int status;
        std::string shown; // in the output or the messages
    };
    const std::string outOfReach = "timeprovctl: a copy runs that this program may not reach: it "
                                   "runs at a higher integrity level or as another account\n";
    const Case cases[] = {
        {S::NoWindow, {"status"}, NoWindow, "running without a window\n"},
        {S::NoWindow, {"stop", "--if-running"}, NoWindow, "runs without a window"},
        {S::NoWindow, {"stop"}, NoWindow, "runs without a window"},
        {S::NoWindow, {"time"}, NoWindow, "runs without a window"},
        {S::AccessDenied, {"time"}, AccessDenied, outOfReach},
        {S::AccessDenied, {"lock"}, AccessDenied, outOfReach},
        {S::AccessDenied, {"status"}, AccessDenied, "running out of reach\n"},
        {S::NotEnded,
         {"close"},
         NoService,
         "timeprovctl: the service did not close: it is held open by a lock, or did not answer\n"},
        {S::NotEnded, {"stop"}, NoService, "timeprovctl: the time service did not end in time\n"},
        {S::NotRunning, {"stop", "--if-running"}, Success, ""},
        {S::NotRunning, {"close"}, NoService, "not running"},
        {S::Ok, {"close"}, Success, ""},
    };
    for (const Case& c : cases) {
        TFakeLink link;
        link.Answer = c.state;
        const TRun run = RunWith(link, c.command);
        EXPECT_EQ(run.status, c.status) << c.command[0] << " " << c.state;
        EXPECT_NE((run.out + run.err).find(c.shown), std::string::npos)
            << c.command[0] << " " << c.state << ": " << run.out << run.err;
    }
    // close asks, stop forces.
    TFakeLink link;
    RunWith(link, {"close"});
    RunWith(link, {"stop"});
    EXPECT_EQ(link.Ends, (std::vector<bool>{false, true}));
}

// Standard input that cannot be read, as the command meets it: its own status, one
// message, never an abort.
TEST(Ctl, InputThatCannotBeRead) {
    const std::string ctl = TIMEPROVCTL;
    struct Case {
        std::string command, reason;
    };
    const Case cases[] = {
        {ctl + " decode - </", "Is a directory"},
        {ctl + " encode - <&-", "Bad file descriptor"},
    };
    for (const auto& [command, reason] : cases) {
        const TRun run = RunShell(command);
        EXPECT_EQ(run.status, ReadFailed) << command;
        EXPECT_EQ(run.err, "timeprovctl: cannot read input: " + reason + "\n") << command;
    }
}

// The command as a coprocess: each line written gets its answer while the input stays
// open. A tool that held answers back until the input ended would never answer here:
// the bound of ten seconds only leaves a loaded machine its time.
TEST(Ctl, ACoprocessGetsEachAnswerAtOnce) {
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            close(fd);
        execl(TIMEPROVCTL, "timeprovctl", "decode", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    for (int value : {0, 86400, -1, 12345}) {
        const std::string line = std::to_string(value) + "\n";
        ASSERT_EQ(write(toChild[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        const oracle::TCivil c = oracle::Decode(value);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d\n", c.Year, c.Month,
                      c.Day, c.Hour, c.Minute, c.Second);
        std::string answer;
        while (answer.size() < std::strlen(expected)) {
            pollfd ready{fromChild[0], POLLIN, 0};
            ASSERT_EQ(poll(&ready, 1, 10000), 1) << "no answer within ten seconds to " << value;
            char buffer[64];
            const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
            ASSERT_GT(n, 0);
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(answer, expected);
    }
    close(toChild[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(fromChild[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
