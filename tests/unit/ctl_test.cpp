#include "convert/items.h"
#include "tests/common/chrono_oracle.h"
#include "tests/common/text_input.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/commandtable.h"
#include "timeprovctl/decodedinput.h"
#include "timeprovctl/fileidentity.h"
#include "timeprovctl/servicecommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include <cstring>

#include <fcntl.h>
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

// What a command through the shell writes to its standard output.
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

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
        {{"frobnicate"}, "", "", "timeprovctl: unknown command \"frobnicate\""},
        {{"--timeout"}, "", "", "--timeout"},
        {{"time"}, "", "", "timeprovctl time: it talks to the service: use the Windows build"},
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
    EXPECT_EQ(RunCtl({"decode", "x"}).err, "timeprovctl decode: not a 32-bit time value: \"x\"\n");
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
         {"2060-01-01 00:00:00",
          "2060-01-01 00:00:00x",
          "2060-01-01 00:00:0",
          "2060-01-01T00:00:00",
          "2060-01-01",
          "2060-02-30 00:00:00",
          "2128-01-20 03:14:07",
          "2128-01-20 03:14:08",
          "1991-12-13 20:45:52",
          "1991-12-13 20:45:51",
          " 2060-01-01 00:00:00",
          "2060-01-01 00:00:00 ",
          "2060-01-01  00:00:00",
          "2060-13-01 00:00:00",
          "2060-01-01 24:00:00",
          "1582-10-10 00:00:00",
          "2060-01-01 00:00:00\x01",
          "2060-01-01 00:00:00.5",
          "2060-01-01t00:00:00,25 \t",
          "2060-01-01 00:00:00.",
          "2060-01-01 00:00:00+01:00",
          "2060-01-01 00:00:00Z",
          "2060-01-01 00:00:00 Z",
          "2060-01-01 00:00:00+1"}},
    };
    // The message of an item alone, as the batch gives it for line n.
    const auto numbered = [](const std::string& err, const char* command, std::size_t n) {
        const std::string prefix = std::string("timeprovctl ") + command + ": ";
        return err.empty()
                   ? err
                   : prefix + "line " + std::to_string(n) + ": " + err.substr(prefix.size());
    };
    for (const Way& way : ways) {
        std::string expectedOut, expectedErr, input;
        std::size_t line = 0;
        for (const std::string& item : way.items) {
            // After "--", an item that looks like an option is an item.
            const TRun one = RunCtl({way.command, "--", item});
            expectedOut += one.out;
            expectedErr += numbered(one.err, way.command, ++line);
            input += item + "\n";
        }
        // Each line also last, with and without its newline.
        for (const std::string& last : way.items)
            for (const char* end : {"\n", ""}) {
                const TRun batch = RunCtl({way.command, "-"}, input + last + end);
                const TRun alone = RunCtl({way.command, "--", last});
                EXPECT_EQ(batch.out, expectedOut + alone.out) << way.command << " " << last;
                EXPECT_EQ(batch.err, expectedErr + numbered(alone.err, way.command, line + 1))
                    << way.command << " " << last;
            }
    }
}

// The clients' README names every command and option that --help lists, with the
// defaults --help gives, and each exit status with its meaning; each command's own
// help is there, and names it.
TEST(Ctl, TheClientsReadmeMatchesTheHelp) {
    const std::string readme = FileText(TP_SOURCE_DIR "/client/README.md");
    const std::string section = readme.substr(readme.find("## timeprovctl"));
    const TRun help = RunCtl({"--help"});
    std::istringstream lines(help.out.substr(0, help.out.find("Exit status:")));
    for (std::string line; std::getline(lines, line);) {
        // "  NAME [ARGUMENTS]  its help": a command or an option, its synopsis padded.
        if (line.rfind("  ", 0) != 0 || line.size() < 3 || line[2] == ' ') continue;
        const std::string name = line.substr(2, line.find_first_of(" ,", 2) - 2);
        EXPECT_NE(section.find(std::string("`") + name), std::string::npos) << name;
        if (const std::size_t at = line.find("(default "); at != std::string::npos) {
            const std::string value = line.substr(at, line.find(')', at) - at + 1);
            EXPECT_NE(section.find(value), std::string::npos) << name << " " << value;
        }
        const TRun own = RunCtl({name, "--help"});
        if (name[0] != '-' && name != "help") {
            EXPECT_EQ(own.status, Success) << name;
            EXPECT_EQ(own.out.rfind("usage: timeprovctl [OPTIONS] " + name, 0), 0u) << own.out;
        }
    }
    // "- `7` the service did not answer in time (hung)", in the table's order.
    std::size_t at = section.find("- Exit status");
    ASSERT_NE(at, std::string::npos);
    for (const auto& [status, meaning] : ExitStatuses) {
        const std::string entry =
            std::string("`").append(std::to_string(status)).append("` ").append(meaning);
        at = section.find(entry, at);
        EXPECT_NE(at, std::string::npos) << status << " " << meaning;
    }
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
    EXPECT_EQ(escaped.err, std::string("timeprovctl encode: ") + convert::BadDateTime +
                               ": \"\\u001B[31m\\\"\\\\\\u007F\\xC3\\xA9\\u000A\"\n");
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

// Two standard handles are one file by the most precise identity both have: the
// same object, then the file ID (all zeros: none), then the index, then both consoles.
TEST(Ctl, OneFileByTheMostPreciseIdentityBothHave) {
    TFileIdentity file1, file2, disk1, disk2, zeroId, console;
    file1.hasId = file2.hasId = zeroId.hasId = true;
    file1.id[0] = 1;
    file2.id[0] = 2;
    disk1.hasIndex = disk2.hasIndex = true;
    disk1.index = 1;
    disk2.index = 2;
    zeroId.hasIndex = true;
    zeroId.index = 1;
    console.console = true;
    TFileIdentity file1Elsewhere = file1, file1Indexed = file1, file2Indexed = file2;
    file1Elsewhere.volume = 9;
    file1Indexed.hasIndex = file2Indexed.hasIndex = true;
    TFileIdentity disk1Elsewhere = disk1, consoleWithId = console;
    disk1Elsewhere.serial = 9;
    consoleWithId.hasId = true;
    consoleWithId.id[0] = 3;
    struct Case {
        const char* name;
        const TFileIdentity &a, &b;
        bool sameObject, same;
    };
    const TFileIdentity nothing;
    const Case cases[] = {
        {"one object, nothing else known", nothing, nothing, true, true},
        {"nothing known", nothing, nothing, false, false},
        {"one ID", file1, file1, false, true},
        {"two IDs", file1, file2, false, false},
        {"one ID on two volumes", file1, file1Elsewhere, false, false},
        {"the ID decides before the index", file1Indexed, file2Indexed, false, false},
        {"an ID of zeros is none: the index decides", zeroId, disk1, false, true},
        {"one index", disk1, disk1, false, true},
        {"two indexes", disk1, disk2, false, false},
        {"one index on two volumes", disk1, disk1Elsewhere, false, false},
        {"an ID on one side only: the index decides", file1Indexed, disk1, false, false},
        {"two consoles", console, console, false, true},
        {"two consoles with IDs of their own", consoleWithId, console, false, true},
        {"a console and a file", console, disk1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFile(c.a, c.b, c.sameObject), c.same) << c.name;
        EXPECT_EQ(SameFile(c.b, c.a, c.sameObject), c.same) << c.name << ", the other way";
    }
}

// A bad item's message keeps its place among the output where both go to one file
// (a terminal, or 2>&1), in the process and as a process; apart, each stream has its
// own in order.
TEST(Ctl, MessagesKeepTheirPlaceAmongTheOutput) {
    const std::string input = "0\n\n1\nx\n2060\n";
    const std::string zero = "2060-01-01 00:00:00\n", one = "2060-01-01 00:00:01\n";
    const std::string empty = "timeprovctl decode: line 2: not a 32-bit time value: \"\"\n";
    const std::string x = "timeprovctl decode: line 4: not a 32-bit time value: \"x\"\n";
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
    EXPECT_EQ(err.str().rfind("timeprovctl decode: cannot write output: ", 0), 0u) << err.str();
    EXPECT_EQ(Lines(err.str()), 1u) << err.str();
    // The message of a bad line before the failure is not lost with the output.
    const std::string badLineFirst = "x\n" + input;
    test_support::TTextInput badFirst(badLineFirst, 1 << 16);
    std::ostringstream errors;
    EXPECT_EQ(ctl::Run({"decode", "-"}, badFirst, out, errors, nullptr), WriteFailed);
    EXPECT_EQ(errors.str().rfind("timeprovctl decode: line 1: not a 32-bit time value: \"x\"\n"
                                 "timeprovctl decode: cannot write output: ",
                                 0),
              0u)
        << errors.str();
}

// The command as a process, writing to a full disk: status 3 and one message naming
// the reason, after those of the bad items that came before it. A pipe whose reader
// has gone (| head) ends it quietly with a status of its own.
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
        std::string command, err;
        int status = WriteFailed;
    };
    const std::string full = "cannot write output: No space left on device\n";
    const std::string closed = "set -o pipefail; " + ctl;
    const Case cases[] = {
        {ctl + " decode 0 >/dev/full", "timeprovctl decode: " + full},
        {ctl + " encode 2060-01-01 >/dev/full", "timeprovctl encode: " + full},
        {ctl + " decode - <" + numbers + " >/dev/full", "timeprovctl decode: " + full},
        // The output before the bad item never arrived: its message is not written.
        {ctl + " decode 0 x 1 >/dev/full", "timeprovctl decode: " + full},
        {ctl + " decode x 0 >/dev/full",
         "timeprovctl decode: not a 32-bit time value: \"x\"\ntimeprovctl decode: " + full},
        {ctl + " --help >/dev/full", "timeprovctl: " + full},
        {closed + " decode - <" + numbers + " | head -c 1 >/dev/null", "", OutputClosed},
    };
    for (const auto& [command, err, status] : cases) {
        const TRun run = RunShell(command);
        EXPECT_EQ(run.status, status) << command;
        EXPECT_EQ(run.err, err) << command;
    }
}

// A bad line's message is written only once the output of the lines before it has
// arrived, and after a failed write nothing but the failure is said: to a full disk, a
// small file system (a file size limit), a reader that has gone. The input alternates
// good and bad lines, so that bad line K follows K / 2 output lines.
TEST(Ctl, MessagesNeverPassTheOutputThatArrived) {
    const std::string ctl = TIMEPROVCTL;
    const TTestFolder folder;
    const std::string input = folder / "mixed.txt", output = folder / "out.txt";
    {
        std::ofstream f(input);
        for (int i = 0; i < 200000; ++i)
            f << (i % 2 ? "x\n" : "0\n");
    }
    // The largest line number a message names.
    const auto lastMessageLine = [](const std::string& err) {
        uint64_t last = 0;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);)
            if (const std::size_t at = line.find(": line "); at != std::string::npos)
                last = std::max<uint64_t>(last, std::stoull(line.substr(at + 7)));
        return last;
    };
    const std::size_t lineSize = std::string("2060-01-01 00:00:00\n").size();

    const TRun full = RunShell(ctl + " decode - <" + input + " >/dev/full");
    EXPECT_EQ(full.status, WriteFailed);
    EXPECT_EQ(full.err, "timeprovctl decode: cannot write output: No space left on device\n");

    // 256 KiB at most: the file ends part-way.
    const TRun small =
        RunShell("ulimit -f 256; trap \"\" XFSZ; " + ctl + " decode - <" + input + " >" + output);
    EXPECT_EQ(small.status, WriteFailed) << small.err;
    const uint64_t arrived = Lines(FileText(output));
    EXPECT_GT(arrived, 0u);
    EXPECT_LE(lastMessageLine(small.err) / 2, arrived) << arrived << " lines arrived";
    EXPECT_EQ(small.err.substr(small.err.rfind("timeprovctl decode: cannot")),
              "timeprovctl decode: cannot write output: File too large\n");

    // Through a pipe whose reader takes one read (a few KiB) and goes: what arrived is
    // at most the pipe's 64 KiB and that read.
    const TRun gone =
        RunShell("set -o pipefail; " + ctl + " decode - <" + input + " | head -c 1 >/dev/null");
    EXPECT_EQ(gone.status, OutputClosed);
    EXPECT_LE(lastMessageLine(gone.err) / 2 * lineSize, std::size_t{128} << 10) << gone.err.size();
}

namespace {

// A service as the commands see it through their link. Answer is what every call
// finds; a start makes the service answer, unless Starts says otherwise.
class TFakeLink final : public TServiceLink {
  public:
    Status Answer = Ok;
    int32_t Reply = 0;
    std::vector<std::pair<uint32_t, int32_t>> Requests;
    uint32_t LastTimeout = 0;
    std::string EndFailure, LaunchFailure;
    std::vector<bool> Ends;            // forced or not
    std::vector<TProcess> EndedBefore; // ended before the one the status End gives is about
    std::vector<std::string> Launched;
    bool Starts = true;
    bool LaunchedRuns = true; // a program started that shows no window still runs
    int EndsOfLaunched = 0;
    TProcess Process{812, "C:\\Programs\\Timeprovider\\timeprov.exe"};
    // What an end finds where it differs from Answer: a locked copy refuses a close, a
    // stopped process never ends.
    std::optional<Status> CloseAnswer, StopAnswer;

    Status Request(uint32_t code, int32_t lParam, uint32_t timeoutMs, int32_t& reply) override {
        Requests.emplace_back(code, lParam);
        LastTimeout = timeoutMs;
        reply = Reply;
        return Answer;
    }
    Status Probe(uint32_t timeoutMs, TProcess& process) override {
        LastTimeout = timeoutMs;
        if (Answer != NotRunning && Answer != NoWindow) process = Process;
        return Answer;
    }
    Status End(bool forced, uint32_t timeoutMs, TProcess& process, std::vector<TProcess>& ended,
               std::string& failure) override {
        Ends.push_back(forced);
        LastTimeout = timeoutMs;
        failure = EndFailure;
        ended = EndedBefore;
        if (Answer != NotRunning && Answer != NoWindow) process = Process;
        const Status found = forced ? StopAnswer.value_or(Answer) : CloseAnswer.value_or(Answer);
        // As the real link does: what ended lists the last copy too.
        if (found == Ok) {
            ended.push_back(Process);
            Answer = NotRunning;
        }
        return found;
    }
    TProcess Found() override {
        return Answer != NotRunning && Answer != NoWindow ? Process : TProcess{};
    }
    bool WaitFor(uint32_t timeoutMs) override {
        LastTimeout = timeoutMs;
        return Answer != NotRunning && Answer != NoWindow; // a window, answering or not
    }
    bool Launch(const std::string& program, std::string& failure) override {
        Launched.push_back(program);
        failure = LaunchFailure;
        if (failure.empty() && Starts) Answer = Ok;
        return failure.empty();
    }
    bool EndLaunched() override {
        ++EndsOfLaunched;
        return LaunchedRuns;
    }
    bool Startable(const std::string& program, std::string& failure) override {
        failure = program == Unstartable   ? "The system cannot find the file specified (2)"
                  : program == NotAProgram ? "it is not a Windows program"
                  : program == AFolder     ? "it is a folder, not a program"
                                           : "";
        return failure.empty();
    }
    std::string DefaultProgram() override { return "C:\\Programs\\Timeprovider\\timeprov.exe"; }
    bool SameProgram(const std::string& a, const std::string& b) override { return a == b; }
    void KnowServiceBy(const std::string& program) override { KnownBy.push_back(program); }
    std::vector<TProcess> Others() override { return Impostors; }
    std::vector<std::string> KnownBy;
    std::vector<TProcess> Impostors; // other programs' windows of the service's name
    static constexpr const char* Unstartable = "C:\\nonexistent.exe";
    static constexpr const char* NotAProgram = "C:\\windows\\win.ini";
    static constexpr const char* AFolder = "C:\\windows";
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
                                               {"register", "\xEF\xBC\x91"},
                                               {"lock", "1"},
                                               {"wait", "86401"},
                                               {"wait", "86400001ms"},
                                               {"wait", "-1"},
                                               {"wait", "5x"},
                                               {"status", "x"},
                                               {"stop", "x"},
                                               {"stop", "--if-not"},
                                               {"lock", "--json"},
                                               {"time", "--iso"},
                                               {"--timeout", "2147483648", "time"},
                                               {"--timeout", "18446744073709551617", "time"},
                                               {"--timeout", "-1", "time"}}) {
        EXPECT_EQ(RunWith(link, bad).status, BadUsage) << bad[0] << " " << bad.back();
    }
    EXPECT_EQ(link.Requests.size(), 3u);

    EXPECT_EQ(RunWith(link, {"status"}).out,
              "answering (process 812, C:\\Programs\\Timeprovider\\timeprov.exe)\n");
    // The ends of the durations are taken.
    for (const auto& [arguments, timeout] :
         std::vector<std::pair<std::vector<std::string>, uint32_t>>{
             {{"wait", "3"}, 3000},
             {{"wait", "86400"}, 86400000},
             {{"wait", "0"}, 0},
             {{"wait", "250ms"}, 250},
             {{"wait", "2M"}, 120000},
             {{"--timeout", "0", "status"}, 0},
             {{"--timeout", "2147483647", "status"}, 2147483647},
             {{"--timeout=5s", "status"}, 5000},
             {{"status", "--TIMEOUT", "1h"}, 3600000},
         }) {
        EXPECT_EQ(RunWith(link, arguments).status, Success) << arguments.back();
        EXPECT_EQ(link.LastTimeout, timeout) << arguments.back();
    }
}

// Each state the service can be found in has its own exit status and words, the
// process and its program where there is one, and what to do next.
TEST(Ctl, EachStateOfTheServiceIsReportedAsItIs) {
    using S = TServiceLink;
    struct Case {
        S::Status state;
        std::vector<std::string> command;
        int status;
        std::string shown; // in the output or the messages
    };
    const std::string process = "(process 812, C:\\Programs\\Timeprovider\\timeprov.exe)";
    const Case cases[] = {
        {S::NoWindow, {"status"}, NoWindow, "running without a window\n"},
        {S::NoWindow, {"stop", "--if-running"}, NoWindow, "runs without a window"},
        {S::NoWindow, {"stop"}, NoWindow, "taskkill /im timeprov.exe /f"},
        {S::NoWindow, {"time"}, NoWindow, "timeprovctl time: a copy of the time service runs "},
        {S::AccessDenied, {"time"}, AccessDenied, "may not reach " + process},
        {S::AccessDenied, {"lock"}, AccessDenied, "timeprovctl lock: a copy runs that"},
        {S::AccessDenied, {"status"}, AccessDenied, "running out of reach " + process + "\n"},
        {S::NoAnswer, {"status"}, NotAnswering, "not answering " + process + "\n"},
        {S::NoAnswer,
         {"time"},
         NotAnswering,
         "timeprovctl time: the time service " + process + " did not answer within 5 s"},
        {S::NoAnswer, {"start"}, NotAnswering, "did not answer"},
        {S::NotEnded,
         {"close"},
         NotEnded,
         "timeprovctl close: the time service " + process +
             " did not close within 5 s: it refuses to close while it has holds"},
        {S::NotEnded,
         {"stop"},
         NotEnded,
         "timeprovctl stop: the time service " + process +
             " did not end within 5 s; end it with `taskkill "
             "/pid 812 /f`\n"},
        {S::NotEnded, {"restart"}, NotEnded, "did not end"},
        {S::NotRunning, {"stop", "--if-running"}, Success, ""},
        {S::NotRunning, {"--if-running", "stop"}, Success, ""},
        {S::NotRunning,
         {"stop"},
         NotRunning,
         "nothing to end (with --if-running that is a success)"},
        {S::NotRunning, {"close"}, NotRunning, "not running"},
        {S::NotRunning, {"status"}, NotRunning, "not running\n"},
        {S::NotRunning,
         {"lock"},
         NotRunning,
         "timeprovctl lock: the time service is not running; "
         "start it with `timeprovctl start`\n"},
        {S::Ok, {"close"}, Success, ""},
        {S::Ok, {"stop"}, Success, ""},
        {S::OtherProgram,
         {"status"},
         OtherProgram,
         "not running; another program's window has its name " + process + "\n"},
        {S::OtherProgram,
         {"time"},
         OtherProgram,
         "timeprovctl time: only another program's window of the time service's class and "
         "caption is there " +
             process +
             ", not the time service's program: it is not asked; end it with "
             "`taskkill /pid 812 /f`"},
        {S::OtherProgram, {"start"}, OtherProgram, "another program has a window of the time"},
    };
    for (const Case& c : cases) {
        TFakeLink link;
        link.Answer = c.state;
        const TRun run = RunWith(link, c.command);
        EXPECT_EQ(run.status, c.status) << c.command[0] << " " << c.state;
        // Nothing shown is nothing at all, on either stream.
        if (c.shown.empty())
            EXPECT_EQ(run.out + run.err, "") << c.command[0] << " " << c.state;
        else
            EXPECT_NE((run.out + run.err).find(c.shown), std::string::npos)
                << c.command[0] << " " << c.state << ": " << run.out << run.err;
        EXPECT_TRUE(link.Launched.empty()) << c.command[0] << " " << c.state;
    }
    // close asks, stop forces.
    TFakeLink link;
    RunWith(link, {"close"});
    link.Answer = S::Ok;
    RunWith(link, {"stop"});
    EXPECT_EQ(link.Ends, (std::vector<bool>{false, true}));
    link.EndFailure = "cannot ask the time service to end: Access denied (5)";
    const TRun failedStop = RunWith(link, {"stop"});
    EXPECT_EQ(failedStop.status, NotAnswering);
    EXPECT_EQ(failedStop.err, "timeprovctl stop: " + link.EndFailure + "\n");
    // What was ended is named when more than one copy ended, or before a failure.
    link.EndFailure.clear();
    link.Answer = S::Ok;
    link.EndedBefore = {{900, "C:\\A\\timeprov.exe"}};
    const TRun two = RunWith(link, {"stop"});
    EXPECT_EQ(two.status, Success);
    EXPECT_EQ(two.out, "ended 2 copies of the time service: process 900 (C:\\A\\timeprov.exe), "
                       "process 812 (C:\\Programs\\Timeprovider\\timeprov.exe)\n");
    link.Answer = S::NotEnded;
    const TRun left = RunWith(link, {"stop"});
    EXPECT_EQ(left.status, NotEnded);
    EXPECT_EQ(left.err.rfind("timeprovctl stop: ended process 900 (C:\\A\\timeprov.exe); another "
                             "is left:\ntimeprovctl stop: the time service (process 812",
                             0),
              0u)
        << left.err;
}

// Another program's window of the service's class and caption is never ended or
// counted as ended: stop and close name each one they left, whatever else they did.
TEST(Ctl, AStopNamesWhatAnotherProgramLeft) {
    const std::string left = "left process 900 (C:\\Other\\impostor.exe): another program's "
                             "window of the time service's class and caption, not the time "
                             "service\n";
    struct Case {
        TServiceLink::Status found;
        std::vector<std::string> command;
        int status;
    };
    const Case cases[] = {{TServiceLink::Ok, {"stop"}, Success},
                          {TServiceLink::NotRunning, {"stop", "--if-running"}, Success},
                          {TServiceLink::NotRunning, {"stop"}, NotRunning},
                          {TServiceLink::Ok, {"close"}, Success}};
    for (const Case& c : cases) {
        TFakeLink link;
        link.Answer = c.found;
        link.Impostors = {{900, "C:\\Other\\impostor.exe"}};
        const TRun run = RunWith(link, c.command);
        EXPECT_EQ(run.status, c.status) << c.command.back();
        EXPECT_EQ(run.out, "") << c.command.back();
        EXPECT_EQ(run.err.rfind("timeprovctl " + c.command[0] + ": " + left, 0), 0u)
            << c.command.back() << ": " << run.err;
    }
}

// The service is known by the program a start or restart runs, beside the default.
TEST(Ctl, AStartKnowsTheServiceByItsProgram) {
    for (const char* command : {"start", "restart"}) {
        TFakeLink link;
        RunWith(link, {command, "--program", "D:\\t.exe"});
        EXPECT_EQ(link.KnownBy.front(), "D:\\t.exe") << command;
    }
    TFakeLink link;
    RunWith(link, {"time"});
    EXPECT_TRUE(link.KnownBy.empty());
}

// start starts the program beside the tool, or the one named, only where no service
// answers, and prints the status line once one does; restart ends the one running
// first.
TEST(Ctl, StartAndRestart) {
    const std::string process = " (process 812, C:\\Programs\\Timeprovider\\timeprov.exe)\n";
    {
        TFakeLink link;
        link.Answer = TServiceLink::NotRunning;
        const TRun run = RunWith(link, {"start"});
        EXPECT_EQ(run.status, Success);
        EXPECT_EQ(run.out, "answering" + process);
        EXPECT_EQ(link.Launched,
                  std::vector<std::string>{"C:\\Programs\\Timeprovider\\timeprov.exe"});
        EXPECT_EQ(RunWith(link, {"START"}).out, "already answering" + process);
        EXPECT_EQ(link.Launched.size(), 1u);
        // Another program answering as the service is said to be one.
        const TRun other = RunWith(link, {"start", "--program=D:\\t.exe"});
        EXPECT_EQ(other.status, OtherProgram);
        EXPECT_EQ(other.err, "timeprovctl start: another program answers as the time service" +
                                 process.substr(0, process.size() - 1) +
                                 ", not D:\\t.exe; end it with `timeprovctl stop`, then start "
                                 "again\n");
        EXPECT_EQ(link.Launched.size(), 1u);
        EXPECT_EQ(RunWith(link, {"restart", "--program", "D:\\t.exe"}).status, Success);
        EXPECT_EQ(link.Ends, std::vector<bool>{true});
        EXPECT_EQ(link.Launched.back(), "D:\\t.exe");
    }
    {
        TFakeLink link;
        link.Answer = TServiceLink::NotRunning;
        link.LaunchFailure = "The system cannot find the file specified (2)";
        const TRun run = RunWith(link, {"start"});
        EXPECT_EQ(run.status, StartFailed);
        EXPECT_EQ(run.err,
                  "timeprovctl start: cannot start C:\\Programs\\Timeprovider\\timeprov.exe: " +
                      link.LaunchFailure + "; name the program with --program PATH\n");
    }
    {
        TFakeLink link;
        link.Answer = TServiceLink::NotRunning;
        link.Starts = false;
        const TRun run = RunWith(link, {"--timeout", "2s", "start"});
        EXPECT_EQ(run.status, NotRunning);
        EXPECT_EQ(
            run.err,
            "timeprovctl start: started C:\\Programs\\Timeprovider\\timeprov.exe, but no service "
            "window appeared within 2 s; it was ended; see `timeprovctl status`\n");
        EXPECT_EQ(link.EndsOfLaunched, 1);
        link.LaunchedRuns = false;
        const TRun other = RunWith(link, {"start", "--program", "C:\\notepad.exe"});
        EXPECT_EQ(other.status, NotRunning);
        EXPECT_NE(other.err.find("; it had ended by itself; is --program the time service?"),
                  std::string::npos)
            << other.err;
    }
    {
        // A restart whose program cannot start ends nothing.
        TFakeLink link;
        const TRun run = RunWith(link, {"restart", "--program", TFakeLink::Unstartable});
        EXPECT_EQ(run.status, StartFailed);
        EXPECT_TRUE(link.Ends.empty());
        EXPECT_TRUE(link.Launched.empty());
        EXPECT_EQ(run.err, "timeprovctl restart: cannot start C:\\nonexistent.exe: The system "
                           "cannot find the file specified (2); the running service was left "
                           "alone\n");
    }
    {
        // A restart of nothing starts one.
        TFakeLink link;
        link.Answer = TServiceLink::NotRunning;
        EXPECT_EQ(RunWith(link, {"restart"}).status, Success);
        EXPECT_EQ(link.Launched.size(), 1u);
    }
}

// The conventions of Windows' and GNU's command lines, and what each misuse gets:
// its status and a message that names the command and what to do.
TEST(Ctl, TheCommandLineAsPeopleTypeIt) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out, err; // the start of each
    };
    const std::string help = "usage: timeprovctl [OPTIONS] COMMAND [ARGUMENTS]\n";
    const std::string version = std::string("timeprovctl ") + Version + "\n";
    const Case cases[] = {
        {{"/?"}, Success, help, ""},
        {{"-?"}, Success, help, ""},
        {{"-h"}, Success, help, ""},
        {{"--HELP"}, Success, help, ""},
        {{"help"}, Success, help, ""},
        {{"Help", "Decode"}, Success, "usage: timeprovctl [OPTIONS] decode [--iso] VALUE...", ""},
        {{"encode", "--help"}, Success, "usage: timeprovctl [OPTIONS] encode DATETIME...", ""},
        {{"/?", "time"}, Success, "usage: timeprovctl [OPTIONS] time", ""},
        {{"stop", "-h"}, Success, "usage: timeprovctl [OPTIONS] stop [--if-running]", ""},
        {{"-V"}, Success, version, ""},
        {{"-v"}, Success, version, ""},
        {{"--Version"}, Success, version, ""},
        {{"VERSION"}, Success, version, ""},
        {{"time", "-V"}, Success, version, ""},
        {{"decode", "--json", "--help"}, Success, "usage: timeprovctl [OPTIONS] decode", ""},
        {{"DECODE", "0"}, Success, "2060-01-01 00:00:00\n", ""},
        {{"decode", "--ISO", "0"}, Success, "2060-01-01T00:00:00\n", ""},
        {{"0", "decode"}, BadUsage, "", "timeprovctl: unknown command \"0\"; `timeprovctl --help`"},
        {{"decode", "--", "-1"}, Success, "2059-12-31 23:59:59\n", ""},
        {{"decode", "-1"}, Success, "2059-12-31 23:59:59\n", ""},
        {{"--timeout=100", "decode", "0"},
         BadUsage,
         "",
         "timeprovctl decode: --timeout is not taken here; see `timeprovctl decode --help`"},
        {{"encode", "2060-01-01", "--timeout", "100"},
         BadUsage,
         "",
         "timeprovctl encode: --timeout is not taken here"},
        {{"version", "--timeout=5s"}, BadUsage, "", "timeprovctl version: --timeout is not taken"},
        {{"wait", "5", "--timeout=1s"},
         BadUsage,
         "",
         "timeprovctl wait: give the duration once: as its argument or as --timeout"},
        {{"--frob"},
         BadUsage,
         "",
         "timeprovctl: unknown option \"--frob\"; see `timeprovctl --help`"},
        {{"decode", "-q", "0"}, BadUsage, "", "timeprovctl decode: unknown option \"-q\""},
        {{"--timeout"}, BadUsage, "", "timeprovctl: --timeout takes a duration"},
        {{"--timeout", "5 s", "decode", "0"},
         BadUsage,
         "",
         "timeprovctl decode: --timeout takes a "},
        {{"--timeout=x", "decode", "0"}, BadUsage, "", "timeprovctl decode: --timeout takes a "},
        {{"--json=yes", "version"}, BadUsage, "", "timeprovctl version: --json takes no value"},
        {{"start", "--program="}, BadUsage, "", "timeprovctl start: --program takes a path"},
        {{"decode", "--json", "0"},
         BadUsage,
         "",
         "timeprovctl decode: --json is not taken here; see `timeprovctl decode --help`"},
        {{"encode", "--iso", "--if-running", "2060-01-01"},
         BadUsage,
         "",
         "timeprovctl encode: --iso, --if-running are not taken here"},
        {{"frobnicate"}, BadUsage, "", "timeprovctl: unknown command \"frobnicate\""},
        {{"help", "frob"}, BadUsage, "", "timeprovctl help: no such command: \"frob\""},
        {{"decode"}, BadUsage, "", "timeprovctl decode: nothing to convert; give items, or -"},
        {{"register", "1", "2"}, BadUsage, "", "timeprovctl register: it takes one value"},
        {{"lock", "x"},
         BadUsage,
         "",
         "timeprovctl lock: it takes no arguments, not \"x\"; see `timeprovctl lock --help`"},
        {{"wait", "5000ms", "1"}, BadUsage, "", "timeprovctl wait: it takes a duration"},
        {{"\xEF\xBC\x92\xEF\xBC\x90"},
         BadUsage,
         "",
         "timeprovctl: unknown command \"\\xEF\\xBC\\x92"},
        {{"encode", "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-01-01"},
         BadUsage,
         "",
         "timeprovctl encode: not a date-time"},
        {{"encode", "2024\xE2\x80\x91"
                    "01\xE2\x80\x91"
                    "01"},
         BadUsage,
         "",
         "timeprovctl encode: not a date-time"},
        {{"decode", "\xEF\xBC\x91"},
         BadUsage,
         "",
         "timeprovctl decode: not a 32-bit time value: \"\\xEF"},
        {{}, BadUsage, "", help + "`timeprovctl --help` lists the commands and options\n"},
    };
    for (const Case& c : cases) {
        TFakeLink link;
        const TRun run = RunWith(link, c.arguments);
        const std::string line = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_TRUE(link.Requests.empty() && link.Ends.empty()) << line;
        EXPECT_EQ(run.status, c.status) << line << ": " << run.err;
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << line << ": " << run.out;
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << line << ": " << run.err;
    }
    // No arguments at all: the synopsis and where to read on, not the whole help.
    EXPECT_EQ(Lines(RunCtl({}).err), 2u);
    // wait takes --timeout for its duration.
    TFakeLink link;
    link.Answer = TServiceLink::NotRunning;
    const TRun run = RunWith(link, {"wait", "--timeout=1500ms"});
    EXPECT_EQ(run.status, NotRunning);
    EXPECT_EQ(link.LastTimeout, 1500u);
    EXPECT_NE(run.err.find("within 1500 ms"), std::string::npos) << run.err;
}

// The help fits a classic console: no line is wider than 79 columns, and every byte is
// printable text, the general help and each command's.
TEST(Ctl, HelpFitsEightyColumns) {
    std::vector<std::vector<std::string>> helps = {{"--help"}};
    for (const char* name : {"start", "restart", "stop", "close", "status", "time", "wait", "lock",
                             "unlock", "register", "decode", "encode", "help", "version"})
        helps.push_back({name, "--help"});
    for (const auto& arguments : helps) {
        const TRun run = RunCtl(arguments);
        EXPECT_EQ(run.status, Success) << arguments[0];
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 79u) << arguments[0] << ": " << line;
            EXPECT_TRUE(
                std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; }))
                << arguments[0] << ": " << line;
        }
    }
    // A command's help lists only the statuses it can give; the general one, all.
    const auto lists = [](const std::vector<std::string>& arguments, const char* status) {
        const std::string help = RunCtl(arguments).out;
        return help.find("\n  " + std::string(status) + " ", help.find("Exit status:")) !=
               std::string::npos;
    };
    for (const char* status : {"1", "4", "9"})
        EXPECT_TRUE(lists({"--help"}, status)) << status;
    EXPECT_FALSE(lists({"decode", "--help"}, "1"));
    EXPECT_TRUE(lists({"decode", "--help"}, "4"));
    EXPECT_FALSE(lists({"status", "--help"}, "9"));
    EXPECT_TRUE(lists({"start", "--help"}, "9"));
    EXPECT_FALSE(lists({"version", "--help"}, "7"));
    // The conversions say how to read standard input (the help's words on one line).
    for (const char* name : {"decode", "encode"}) {
        std::istringstream words(RunCtl({name, "--help"}).out);
        std::string text, word;
        while (words >> word)
            text += word + " ";
        EXPECT_NE(text.find("the single argument - reads"), std::string::npos) << text << name;
    }
}

namespace {

// The fields of one JSON object, through Python's parser: NAME=VALUE a line, each
// value as JSON writes it again.
std::string ParsedByPython(const std::string& json) {
    const TTestFolder folder("json");
    const std::string file = folder / "object.json";
    std::ofstream(file) << json;
    const std::string command =
        "python3 -c 'import json,sys; o=json.loads(open(sys.argv[1]).read()); "
        "print(\"\\n\".join(k+\"=\"+json.dumps(v) for k,v in o.items()))' " +
        file + " 2>&1";
    return CommandOutput(command);
}

// TZ for as long as it lives.
class TZoneSetting {
  public:
    explicit TZoneSetting(const char* zone) {
        if (const char* was = std::getenv("TZ")) FWas = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TZoneSetting() {
        if (FWas.empty())
            unsetenv("TZ");
        else
            setenv("TZ", FWas.c_str(), 1);
        tzset();
    }

  private:
    std::string FWas;
};

} // namespace

// --json gives one object a line, which a real parser reads: time with its local
// date-time, offset, zone and UTC time; status with its state, process, program and
// exit status; the version.
TEST(Ctl, JsonForScripts) {
    const TZoneSetting zone("UTC0");
    TFakeLink link;
    link.Reply = -1136073600;
    const TRun time = RunWith(link, {"time", "--json"});
    EXPECT_EQ(time.status, Success);
    EXPECT_EQ(std::count(time.out.begin(), time.out.end(), '\n'), 1);
    EXPECT_EQ(ParsedByPython(time.out), "value=-1136073600\nlocal=\"2024-01-01T00:00:00+00:00\"\n"
                                        "zone=\"UTC\"\nutc=\"2024-01-01T00:00:00Z\"\n"
                                        "kind=\"time\"\n");
    link.Process.path = "C:\\A \"b\"\\timeprov.exe";
    EXPECT_EQ(ParsedByPython(RunWith(link, {"--json", "status"}).out),
              "state=\"answering\"\nprocess=812\nprogram=\"C:\\\\A \\\"b\\\"\\\\timeprov.exe\"\n"
              "exit=0\nkind=\"status\"\n");
    link.Answer = TServiceLink::NoAnswer;
    const TRun hung = RunWith(link, {"--json", "status"});
    EXPECT_EQ(hung.status, NotAnswering);
    EXPECT_NE(ParsedByPython(hung.out).find("state=\"not-answering\"\nprocess=812\n"),
              std::string::npos);
    link.Answer = TServiceLink::NotRunning;
    EXPECT_EQ(ParsedByPython(RunWith(link, {"--json", "status"}).out),
              "state=\"not-running\"\nprocess=null\nprogram=null\nexit=1\nkind=\"status\"\n");
    EXPECT_EQ(ParsedByPython(RunCtl({"--version", "--json"}).out),
              std::string("program=\"timeprovctl\"\nversion=\"") + Version +
                  "\"\nkind=\"version\"\n");
    // A failure prints one object of the same shape, with what was said; the message
    // still goes to standard error.
    struct Failure {
        TServiceLink::Status answer;
        std::vector<std::string> command;
        int status;
        std::string fields; // the start of what the parser reads
    };
    const Failure failures[] = {
        {TServiceLink::NotRunning,
         {"time", "--json"},
         NotRunning,
         "state=\"not-running\"\nprocess=null\nprogram=null\nexit=1\nmessage=\"the time "
         "service is not running; start it with `timeprovctl start`\""},
        {TServiceLink::NoAnswer,
         {"time", "--json"},
         NotAnswering,
         "state=\"not-answering\"\nprocess=812\n"},
        {TServiceLink::NoAnswer,
         {"start", "--json"},
         NotAnswering,
         "state=\"not-answering\"\nprocess=812\n"},
        {TServiceLink::NoWindow, {"restart", "--json"}, NoWindow, "state=\"no-window\"\n"},
        {TServiceLink::Ok,
         {"restart", "--json", "--program", TFakeLink::Unstartable},
         StartFailed,
         "state=\"start-failed\"\nprocess=812\nprogram=\"C:\\\\Programs\\\\Timeprovider\\\\"
         "timeprov.exe\"\nexit=9\n"},
        {TServiceLink::Ok, {"time", "--json", "x"}, BadUsage, "state=\"bad-usage\"\n"},
        {TServiceLink::Ok, {"status", "--json", "--iso"}, BadUsage, "state=\"bad-usage\"\n"},
    };
    for (const Failure& f : failures) {
        TFakeLink failing;
        failing.Answer = f.answer;
        const TRun run = RunWith(failing, f.command);
        EXPECT_EQ(run.status, f.status) << f.command[0];
        EXPECT_EQ(Lines(run.out), 1u) << f.command[0] << ": " << run.out;
        EXPECT_EQ(ParsedByPython(run.out).rfind(f.fields, 0), 0u)
            << f.command[0] << ": " << ParsedByPython(run.out);
        EXPECT_FALSE(run.err.empty()) << f.command[0];
    }
}

// time --json in zones east and west of UTC, in summer and winter: the offset is the
// zone's, and the UTC time lies that far from the local one.
TEST(Ctl, JsonTimeCarriesTheZonesOffset) {
    struct Case {
        const char* zone;
        const char* local; // the service's local time
        std::string offset, name, utc;
    };
    const std::time_t now = std::time(nullptr);
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-01-01 00:00:00", "", "", ""},
        {"EST5EDT,M3.2.0,M11.1.0", "2024-01-01 00:00:00", "", "", ""},
        {"<+0545>-5:45", "2024-01-01 00:00:00", "+05:45", "+0545", "2023-12-31T18:15:00Z"},
        {"<-0330>3:30", "2024-01-01 00:00:00", "-03:30", "-0330", "2024-01-01T03:30:00Z"},
    };
    for (const Case& c : cases) {
        const TZoneSetting zone(c.zone);
        std::tm local{};
        localtime_r(&now, &local);
        int32_t value = 0;
        ASSERT_EQ(convert::ParseDateTime(c.local, value), convert::TDateTimeParse::Ok);
        TFakeLink link;
        link.Reply = value;
        const std::string fields = ParsedByPython(RunWith(link, {"time", "--json"}).out);
        // The zone's offset now, as the C library tells it.
        const long offset = local.tm_gmtoff;
        char sign = offset < 0 ? '-' : '+';
        char text[32];
        std::snprintf(text, sizeof text, "%c%02ld:%02ld", sign, std::labs(offset) / 3600,
                      std::labs(offset) / 60 % 60);
        EXPECT_NE(fields.find(std::string("local=\"2024-01-01T00:00:00") + text + "\""),
                  std::string::npos)
            << c.zone << ": " << fields;
        EXPECT_NE(fields.find(std::string("zone=\"") + local.tm_zone + "\""), std::string::npos)
            << c.zone << ": " << fields;
        const oracle::TCivil utc = oracle::Decode(int64_t{value} - offset);
        char expected[32];
        std::snprintf(expected, sizeof expected, "utc=\"%04d-%02d-%02dT%02d:%02d:%02dZ\"", utc.Year,
                      utc.Month, utc.Day, utc.Hour, utc.Minute, utc.Second);
        EXPECT_NE(fields.find(expected), std::string::npos) << c.zone << ": " << fields;
        if (!c.offset.empty()) {
            EXPECT_NE(fields.find(c.offset), std::string::npos) << fields;
            EXPECT_NE(fields.find(c.name), std::string::npos) << fields;
            EXPECT_NE(fields.find(c.utc), std::string::npos) << fields;
        }
    }
}

// Standard input that cannot be read, as the command meets it: its own status, one
// message, never an abort.
TEST(Ctl, InputThatCannotBeRead) {
    const std::string ctl = TIMEPROVCTL;
    const std::string NotReadable =
        "standard input is closed or is not a file or pipe that can be read; give it a file or "
        "a pipe, or the items as arguments";
    struct Case {
        std::string command, reason;
    };
    const Case cases[] = {
        {ctl + " decode - </", NotReadable + " (Is a directory)"},
        {ctl + " encode - <&-", NotReadable + " (Bad file descriptor)"},
    };
    for (const auto& [command, reason] : cases) {
        const TRun run = RunShell(command);
        EXPECT_EQ(run.status, ReadFailed) << command;
        EXPECT_EQ(run.err, "timeprovctl " + command.substr(ctl.size() + 1, 6) +
                               ": cannot read input: " + reason + "\n")
            << command;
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

// Output to a non-blocking pipe whose reader is slow waits while the pipe is full, as
// a blocking one does: every byte arrives, exit 0.
TEST(Ctl, AFullNonBlockingOutputIsWaitedOn) {
    const TTestFolder folder("nonblocking");
    constexpr int count = 100000;
    {
        std::ofstream values(folder / "values");
        for (int i = 0; i < count; ++i)
            values << i << '\n';
    }
    int fromChild[2];
    ASSERT_EQ(pipe(fromChild), 0);
    ASSERT_EQ(fcntl(fromChild[1], F_SETFL, fcntl(fromChild[1], F_GETFL) | O_NONBLOCK), 0);
    const std::string values = folder / "values";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int input = open(values.c_str(), O_RDONLY);
        dup2(input, 0);
        dup2(fromChild[1], 1);
        close(fromChild[0]);
        close(fromChild[1]);
        execl(TIMEPROVCTL, "timeprovctl", "decode", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fromChild[1]);
    usleep(300000); // long enough for the pipe to fill
    std::size_t received = 0;
    char buffer[4096];
    for (ssize_t n; (n = read(fromChild[0], buffer, sizeof buffer)) > 0; usleep(50))
        received += static_cast<std::size_t>(n);
    close(fromChild[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(received, std::size_t{count} * std::strlen("2060-01-01 00:00:00\n"));
}

namespace {

// What GNU date makes of a date-time in a zone: the local "YYYY-MM-DD HH:MM:SS".
std::string DateSays(const std::string& zone, const std::string& text) {
    const std::string command = "TZ='" + zone + "' date -d '" + text + "' '+%F %T' 2>/dev/null";
    return CommandOutput(command);
}

} // namespace

// ISO 8601 as programs write it: a fraction, a lower-case t, trailing blanks, and a
// Z or an offset, which names the local time of that instant as date -d finds it, in
// zones east and west, across their changes.
TEST(Ctl, EncodeTakesIso8601AsProgramsWriteIt) {
    const char* zones[] = {"Europe/Berlin", "America/New_York", "Asia/Kathmandu", "UTC"};
    const char* instants[] = {
        "2024-01-01T00:00:00Z",
        "2024-03-31T00:59:59Z",
        "2024-03-31T01:00:00Z",
        "2024-10-27T00:30:00Z",
        "2024-10-27T01:30:00Z",
        "2024-03-10T06:59:59-00:00",
        "2024-03-10T07:00:00+0000",
        "2024-06-01T12:00:00+05:30",
        "2024-06-01T12:00:00-09",
        "2059-12-31T23:00:00-01:00",
        "1992-01-01T12:00:00+14:00",
        "2024-11-03t05:30:00z",
        // Without a colon (date +%z writes these): the minutes are the last two digits.
        "2024-06-01T12:00:00+0530",
        "2024-06-01T12:00:00-0500",
        "2024-06-01T12:00:00+0930",
        "2024-06-01T12:00:00-0945",
    };
    // The zones' rules are there (tzdata): the oracle would otherwise agree in UTC.
    ASSERT_EQ(DateSays("Europe/Berlin", "2024-06-01T12:00:00Z"), "2024-06-01 14:00:00\n");
    for (const char* zone : zones) {
        const TZoneSetting setting(zone);
        for (const char* instant : instants) {
            const std::string local = DateSays(zone, instant);
            ASSERT_FALSE(local.empty()) << "date -d cannot read " << instant;
            const TRun ours = RunCtl({"encode", instant});
            const TRun oracle = RunCtl({"encode", local.substr(0, 19)});
            EXPECT_EQ(ours.status, Success) << zone << " " << instant << ": " << ours.err;
            EXPECT_EQ(ours.out, oracle.out) << zone << " " << instant << " is " << local;
        }
    }
    const TZoneSetting setting("America/New_York");
    struct Case {
        const char* text;
        int status;
        std::string out; // or the start of the message
    };
    const Case cases[] = {
        {"2024-01-01T00:00:00.000", Success, "-1136073600\n"},
        {"2024-01-01T00:00:00.1234567-05:00", Success, "-1136073600\n"},
        {"2024-01-01 00:00:00,5 \t ", Success, "-1136073600\n"},
        {"2024-01-01t00:00:00", Success, "-1136073600\n"},
        {"2024-01-01  ", Success, "-1136073600\n"},
        {"2128-01-20T08:14:07Z", Success, "2147483647\n"},
        {"2128-01-20T08:14:08Z", BadUsage, "outside"},
        {"1991-12-14T01:45:52Z", Success, "-2147483648\n"},
        {"1991-12-14T01:45:51Z", BadUsage, "outside"},
        {"1800-01-01T00:00:00Z", BadUsage, "outside"},
        {"2024-02-30T00:00:00Z", BadUsage, "no such date-time"},
        {"2024-01-01T00:00:00.", BadUsage, "not a date-time"},
        {"2024-01-01T00:00:00+24:00", BadUsage, "not a date-time"},
        {"2024-01-01T00:00:00+01:60", BadUsage, "not a date-time"},
        {"2024-01-01T00:00:00+1:00", BadUsage, "not a date-time"},
        {"2024-01-01T00:00:00 Z", BadUsage, "not a date-time"},
        {"2024-01-01Z", BadUsage, "not a date-time"},
        {" 2024-01-01", BadUsage, "not a date-time"},
    };
    for (const Case& c : cases) {
        const TRun run = RunCtl({"encode", c.text});
        EXPECT_EQ(run.status, c.status) << c.text << ": " << run.err;
        if (c.status == Success)
            EXPECT_EQ(run.out, c.out) << c.text;
        else
            EXPECT_NE(run.err.find(c.out), std::string::npos) << c.text << ": " << run.err;
    }
    // The message for a bad date-time lists the forms taken.
    EXPECT_NE(RunCtl({"encode", "x"}).err.find("YYYY-MM-DDTHH:MM:SS[.fff][Z|+hh:mm]"),
              std::string::npos);
}

namespace {

// UTF-16 of ASCII-and-more text given as code points, little or big endian.
std::string Utf16(const std::u32string& text, bool little) {
    std::string bytes;
    const auto unit = [&](unsigned u) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        bytes += little ? lo : hi;
        bytes += little ? hi : lo;
    };
    for (const char32_t c : text) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return bytes;
}

// Everything a decoded input hands on, read in pieces of the lengths given.
std::string Decoded(const std::string& raw, std::vector<std::size_t> pieces, bool console) {
    test_support::TPiecesInput in(raw, std::move(pieces));
    TDecodedInput decoded(in, console);
    std::string text;
    char buffer[1 << 12];
    for (convert::TInput::TRead read; (read = decoded.Read(buffer, sizeof buffer)).count;)
        text.append(buffer, read.count);
    return text;
}

} // namespace

// Text as Windows programs write it reaches the conversion as UTF-8, whatever the
// reads split: the UTF-8 mark skipped, UTF-16 of either order turned into UTF-8
// (what is not a character becomes U+FFFD, a bad line), Ctrl+Z at the start of a
// console's line an end, and nothing else changed.
TEST(Ctl, StandardInputAsWindowsWritesIt) {
    const std::string mark8 = "\xEF\xBB\xBF";
    const std::u32string text = U"0\r\n2060-01-01\n\u00e9\U0001F600x\n";
    const std::string utf8 = "0\r\n2060-01-01\n\xC3\xA9\xF0\x9F\x98\x80x\n";
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string raw, decoded;
        bool console = false;
    };
    const Case cases[] = {
        {"plain", utf8, utf8},
        {"UTF-8 mark", mark8 + utf8, utf8},
        {"only the mark", mark8, ""},
        {"a mark later is data", "0\n" + mark8, "0\n" + mark8},
        {"the mark's start alone", "\xEF\xBB", "\xEF\xBB"},
        {"nothing", "", ""},
        {"UTF-16 LE", "\xFF\xFE" + Utf16(text, true), utf8},
        {"UTF-16 BE", "\xFE\xFF" + Utf16(text, false), utf8},
        {"UTF-16 without a mark is bytes", Utf16(U"0\n", true), std::string("0\0\n\0", 4)},
        {"each length's bounds",
         "\xFE\xFF" + Utf16(U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF\n", false),
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\n"},
        {"a high surrogate before U+E000",
         "\xFF\xFE" + std::string("\x3D\xD8\x00\xE0", 4) + Utf16(U"\n", true),
         fffd + "\xEE\x80\x80\n"},
        {"a lone low surrogate",
         "\xFF\xFE" + Utf16(U"1\n", true) + std::string("\x00\xDC\n\x00", 4), "1\n" + fffd + "\n"},
        {"a high surrogate without its pair",
         "\xFF\xFE" + std::string("\x3D\xD8", 2) + Utf16(U"1\n", true), fffd + "1\n"},
        {"half a unit at the end", "\xFF\xFE" + Utf16(U"1\n", true) + "2", "1\n" + fffd},
        {"a high surrogate at the end", "\xFF\xFE" + Utf16(U"1\n", true) + "\x3D\xD8",
         "1\n" + fffd},
        {"Ctrl+Z at a console's line start", "0\n1\x1A\n\x1A\n2\n", "0\n1\x1A\n", true},
        {"Ctrl+Z first at a console",
         "\x1A"
         "0\n",
         "", true},
        {"Ctrl+Z elsewhere is data", "0\n\x1A\n1\n", "0\n\x1A\n1\n"},
    };
    for (const Case& c : cases)
        for (const std::vector<std::size_t>& pieces : std::vector<std::vector<std::size_t>>{
                 {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 3, 1}, {3, 1, 2, 5}}) {
            EXPECT_EQ(Decoded(c.raw, pieces, c.console), c.decoded)
                << c.name << ", pieces of " << (pieces.empty() ? 0 : pieces[0]);
        }
}

// The tool itself, as a process, on files as Windows programs write them: lines,
// messages and line numbers as for UTF-8.
TEST(Ctl, TheToolReadsUtf16AndMarkedFiles) {
    const TTestFolder folder;
    const std::string input = folder / "in.txt";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::u32string text = U"0\r\nx\u00e9\r\n86400\r\n";
    const Case cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF"
                                "0\r\nx\xC3\xA9\r\n86400\r\n"},
        {"UTF-16 LE", "\xFF\xFE" + Utf16(text, true)},
        {"UTF-16 BE", "\xFE\xFF" + Utf16(text, false)},
    };
    for (const Case& c : cases) {
        std::ofstream(input, std::ios::binary) << c.bytes;
        const TTestFolder out("out");
        const TRun run =
            RunShell(std::string(TIMEPROVCTL) + " decode - < " + input + " > " + (out / "o"));
        EXPECT_EQ(run.status, BadUsage) << c.name;
        EXPECT_EQ(FileText(out / "o"), "2060-01-01 00:00:00\n2060-01-02 00:00:00\n") << c.name;
        EXPECT_EQ(run.err, "timeprovctl decode: line 2: not a 32-bit time value: \"x\\xC3\\xA9\"\n")
            << c.name;
    }
}

namespace {

// Each line through the JSON Schema of docs/timeprovctl.schema.json, by Python's
// jsonschema: "" when every line is valid, else the line and what is wrong with it.
std::string SchemaErrors(const std::vector<std::string>& lines) {
    const TTestFolder folder("schema");
    const std::string file = folder / "lines.json";
    {
        std::ofstream f(file);
        for (const std::string& line : lines)
            f << line;
    }
    const std::string command =
        "python3 -c 'import json,sys,jsonschema; "
        "s=json.load(open(sys.argv[1])); jsonschema.Draft7Validator.check_schema(s); "
        "v=jsonschema.Draft7Validator(s); "
        "[print(l.strip(), \"->\", e.message) for l in open(sys.argv[2]) "
        "for e in v.iter_errors(json.loads(l))]' " TP_SOURCE_DIR "/docs/timeprovctl.schema.json " +
        file + " 2>&1";
    return CommandOutput(command);
}

// Whether Python's jsonschema (Debian's python3-jsonschema, which scripts/setup.sh
// installs) is missing: the test command needs it, the one-minute loop does without.
bool ValidatorMissing() {
    static const bool missing = std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") != 0;
    if (missing && std::getenv("TP_TEST_EVERYTHING"))
        ADD_FAILURE() << "python3's jsonschema is missing: scripts/setup.sh installs it";
    return missing;
}

// A service as each command can find it, set on the fake link.
struct TServiceState {
    const char* name;
    std::function<void(TFakeLink&)> set;
};

} // namespace

// Every state the service can be in, through every command that talks to it: the exit
// status, the next step its message names (one that works in that state), and with
// --json one object that the schema takes, of that exit status and its state.
TEST(Ctl, EveryStateThroughEveryCommand) {
    using S = TServiceLink;
    const TServiceState absent{"absent", [](TFakeLink& l) { l.Answer = S::NotRunning; }};
    const TServiceState answering{"answering", [](TFakeLink&) {}};
    const TServiceState unreadable{"program unreadable",
                                   [](TFakeLink& l) { l.Process.path.clear(); }};
    // Marked hung: a forced end is given up at once.
    const TServiceState hung{"hung", [](TFakeLink& l) {
                                 l.Answer = S::NoAnswer;
                                 l.StopAnswer = S::Hung;
                             }};
    // A process stopped before the system marks it hung: WM_CLOSE waits out its time.
    const TServiceState stopped{"stopped process", [](TFakeLink& l) {
                                    l.Answer = S::NoAnswer;
                                    l.StopAnswer = S::NotEnded;
                                }};
    const TServiceState locked{"locked", [](TFakeLink& l) { l.CloseAnswer = S::NotEnded; }};
    const TServiceState noWindow{"guard without window",
                                 [](TFakeLink& l) { l.Answer = S::NoWindow; }};
    const TServiceState outOfReach{"out of reach",
                                   [](TFakeLink& l) { l.Answer = S::AccessDenied; }};
    const TServiceState impostor{"impostor",
                                 [](TFakeLink& l) { l.Process.path = "C:\\Other\\impostor.exe"; }};
    struct Row {
        const TServiceState& state;
        std::vector<std::string> command;
        int status;
        std::string next; // in the messages; "" for none (the answer is the output)
    };
    const std::string kill = "end it with `taskkill /pid 812 /f`";
    const std::string missing = std::string("--program=") + TFakeLink::Unstartable,
                      notProgram = std::string("--program=") + TFakeLink::NotAProgram,
                      folder = std::string("--program=") + TFakeLink::AFolder;
    const Row rows[] = {
        {absent, {"status"}, NotRunning, ""},
        {absent, {"time"}, NotRunning, "start it with `timeprovctl start`"},
        {absent, {"lock"}, NotRunning, "start it with `timeprovctl start`"},
        {absent, {"wait", "1"}, NotRunning, "start it with `timeprovctl start`"},
        {absent, {"start"}, Success, ""},
        {absent, {"restart"}, Success, ""},
        {absent, {"stop"}, NotRunning, "nothing to end (with --if-running that is a success)"},
        {absent, {"stop", "--if-running"}, Success, ""},
        {absent, {"close"}, NotRunning, "nothing to close"},
        {absent, {"start", missing}, StartFailed, "cannot find the file specified (2)"},
        {absent, {"restart", missing}, StartFailed, "cannot find the file specified (2)"},
        {absent, {"start", notProgram}, StartFailed, ": it is not a Windows program"},
        {absent, {"restart", folder}, StartFailed, ": it is a folder, not a program"},
        {answering, {"status"}, Success, ""},
        {answering, {"time"}, Success, ""},
        {answering, {"start"}, Success, ""},
        {answering, {"restart"}, Success, ""},
        {answering, {"stop"}, Success, ""},
        {answering, {"close"}, Success, ""},
        {answering, {"lock"}, Success, ""},
        {answering, {"wait"}, Success, ""},
        {answering, {"start", missing}, StartFailed, "; the running service was left alone"},
        {answering, {"restart", missing}, StartFailed, "; the running service was left alone"},
        {answering, {"start", notProgram}, StartFailed, "it is not a Windows program; the running"},
        {answering, {"start", folder}, StartFailed, "it is a folder, not a program; the running"},
        {unreadable, {"start"}, Success, ""},
        {unreadable, {"status"}, Success, ""},
        {hung, {"status"}, NotAnswering, ""},
        {hung, {"time"}, NotAnswering, kill},
        {hung, {"lock"}, NotAnswering, kill},
        {hung, {"start"}, NotAnswering, kill},
        {hung, {"close"}, NotAnswering, kill},
        {hung, {"stop"}, NotAnswering, kill},
        {hung, {"restart"}, NotAnswering, kill},
        {hung, {"wait"}, Success, ""},
        {stopped, {"time"}, NotAnswering, kill},
        {stopped, {"close"}, NotAnswering, kill},
        {stopped, {"stop"}, NotEnded, kill},
        {stopped, {"restart"}, NotEnded, kill},
        {locked, {"close"}, NotEnded, "`timeprovctl stop` ends it whatever its holds"},
        {locked, {"stop"}, Success, ""},
        {locked, {"restart"}, Success, ""},
        {noWindow, {"status"}, NoWindow, ""},
        {noWindow, {"time"}, NoWindow, "taskkill /im timeprov.exe /f"},
        {noWindow, {"start"}, NoWindow, "taskkill /im timeprov.exe /f"},
        {noWindow, {"restart"}, NoWindow, "taskkill /im timeprov.exe /f"},
        {noWindow, {"stop"}, NoWindow, "taskkill /im timeprov.exe /f"},
        {noWindow, {"close"}, NoWindow, "taskkill /im timeprov.exe /f"},
        {noWindow, {"wait", "1"}, NoWindow, "taskkill /im timeprov.exe /f"},
        {outOfReach, {"status"}, AccessDenied, ""},
        {outOfReach, {"time"}, AccessDenied, "run timeprovctl there"},
        {outOfReach, {"start"}, AccessDenied, "run timeprovctl there"},
        {impostor, {"status"}, Success, ""},
        {impostor, {"start"}, OtherProgram, "end it with `timeprovctl stop`, then start again"},
        {impostor, {"restart"}, Success, ""},
    };
    std::vector<std::string> objects;
    for (const Row& row : rows) {
        std::string line = row.state.name;
        for (const std::string& word : row.command)
            line += " " + word;
        TFakeLink link;
        row.state.set(link);
        const TRun run = RunWith(link, row.command);
        EXPECT_EQ(run.status, row.status) << line << ": " << run.err;
        if (row.next.empty())
            EXPECT_EQ(run.err, "") << line;
        else
            EXPECT_NE(run.err.find(row.next), std::string::npos) << line << ": " << run.err;
        // Nothing is said to be left alone where nothing runs.
        if (&row.state == &absent) {
            EXPECT_EQ(run.err.find("left alone"), std::string::npos) << line << ": " << run.err;
        }
        const TCommand* command = Find(row.command[0]);
        ASSERT_NE(command, nullptr);
        if (!(command->options & OptionJson)) continue;
        TFakeLink again;
        row.state.set(again);
        std::vector<std::string> json = row.command;
        json.push_back("--json");
        const TRun object = RunWith(again, json);
        EXPECT_EQ(object.status, row.status) << line;
        EXPECT_EQ(Lines(object.out), 1u) << line << ": " << object.out;
        if (row.command[0] != "time" || row.status != Success) {
            EXPECT_NE(
                object.out.find("\"state\":\"" + std::string(FailureState(row.status)) + "\""),
                std::string::npos)
                << line << ": " << object.out;
            EXPECT_NE(object.out.find(",\"exit\":" + std::to_string(row.status) + ","),
                      std::string::npos)
                << line << ": " << object.out;
        }
        objects.push_back(object.out);
    }
    if (!ValidatorMissing()) {
        EXPECT_EQ(SchemaErrors(objects), "");
    }
}

// The schema's states are the ones the tool names, every one of them; what else a
// line can be (the version, a bad command line) is one of its shapes too; and it
// refuses what the tool never writes.
TEST(Ctl, TheJsonSchemaHoldsEveryShape) {
    const std::string schema = FileText(TP_SOURCE_DIR "/docs/timeprovctl.schema.json");
    const std::size_t states = schema.find("\"state\"");
    const std::string list = schema.substr(states, schema.find(']', states) - states);
    std::size_t named = 0;
    for (const auto& [status, meaning] : ExitStatuses) {
        if (status == WriteFailed || status == OutputClosed) continue; // nothing is written
        const std::string state = std::string("\"") + FailureState(status) + "\"";
        EXPECT_NE(list.find(state), std::string::npos) << state << " is not in the schema";
        named += list.find(state) != std::string::npos;
    }
    EXPECT_EQ(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1, named)
        << "the schema names a state the tool never gives: " << list;
    TFakeLink link;
    std::vector<std::string> lines = {RunCtl({"--version", "--json"}).out, RunCtl({"--json"}).out,
                                      RunCtl({"stauts", "--json"}).out,
                                      RunCtl({"--json", "--frob"}).out,
                                      RunWith(link, {"start", "--json", "x"}).out};
    for (const std::string& line : lines)
        EXPECT_EQ(Lines(line), 1u) << line;
    if (ValidatorMissing()) GTEST_SKIP() << "python3's jsonschema is missing";
    EXPECT_EQ(SchemaErrors(lines), "");
    // A shape the tool does not write is refused: the check is not one that takes all.
    EXPECT_NE(SchemaErrors({"{\"state\":\"answering\",\"process\":1,\"program\":null,"
                            "\"exit\":0}\n"}),
              "");
    EXPECT_NE(SchemaErrors({"{\"kind\":\"status\",\"state\":\"fine\",\"process\":1,"
                            "\"program\":null,\"exit\":0}\n"}),
              "");
}

// start and restart say whether they started the copy that answers; a failed restart
// names the copy it left running.
TEST(Ctl, StartSaysWhetherItStartedTheService) {
    TFakeLink link;
    link.Answer = TServiceLink::NotRunning;
    EXPECT_NE(RunWith(link, {"start", "--json"}).out.find(",\"started\":true"), std::string::npos);
    EXPECT_NE(RunWith(link, {"start", "--json"}).out.find(",\"started\":false"), std::string::npos);
    EXPECT_NE(RunWith(link, {"restart", "--json"}).out.find(",\"started\":true"),
              std::string::npos);
    EXPECT_EQ(RunWith(link, {"status", "--json"}).out.find("started"), std::string::npos);
    // A stop that did not end: not-ended, about the copy left.
    link.Answer = TServiceLink::NotEnded;
    const TRun notEnded = RunWith(link, {"restart", "--json"});
    EXPECT_EQ(notEnded.status, NotEnded);
    EXPECT_EQ(notEnded.out.rfind("{\"state\":\"not-ended\",\"process\":812,", 0), 0u)
        << notEnded.out;
    EXPECT_TRUE(link.Launched.size() == 2) << "started beside a copy that did not end";
}

// A mistyped command or option gets the nearest of the table's names; what is near
// none gets no guess.
TEST(Ctl, TyposGetTheNearestName) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err; // the start of the message
    };
    const Case cases[] = {
        {{"stauts"}, "timeprovctl: unknown command \"stauts\" (did you mean `status`?); "},
        {{"STRAT"}, "timeprovctl: unknown command \"STRAT\" (did you mean `start`?); "},
        {{"sto"}, "timeprovctl: unknown command \"sto\" (did you mean `stop`?); "},
        {{"decod", "0"}, "timeprovctl: unknown command \"decod\" (did you mean `decode`?); "},
        {{"help", "resart"},
         "timeprovctl help: no such command: \"resart\" (did you mean "
         "`restart`?); "},
        {{"--jsno", "status"},
         "timeprovctl status: unknown option \"--jsno\" (did you mean "
         "`--json`?); see `timeprovctl --help`"},
        {{"--timeuot=1s", "time"},
         "timeprovctl time: unknown option \"--timeuot=1s\" (did you "
         "mean `--timeout`?); "},
        {{"frobnicate"}, "timeprovctl: unknown command \"frobnicate\"; "},
        {{"x"}, "timeprovctl: unknown command \"x\"; "},
        {{"--frob"}, "timeprovctl: unknown option \"--frob\"; "},
    };
    for (const Case& c : cases) {
        TFakeLink link;
        const TRun run = RunWith(link, c.arguments);
        EXPECT_EQ(run.status, BadUsage) << c.arguments[0];
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.arguments[0] << ": " << run.err;
        EXPECT_TRUE(link.Requests.empty() && link.Launched.empty()) << c.arguments[0];
    }
}

// What was once taken without a word: each now refused, with its reason.
TEST(Ctl, NothingIsAcceptedSilently) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{"version", "extra"}, "timeprovctl version: it takes no arguments, not \"extra\""},
        {{"--timeout", "1s", "-V"}, "timeprovctl: --timeout is not taken here"},
        {{"--timeout", "1s", "--help"}, "timeprovctl: --timeout is not taken here"},
        {{"--timeout", "1s", "--timeout", "2s", "time"},
         "timeprovctl time: --timeout is given more than once"},
        {{"decode", "--iso", "--ISO", "0"}, "timeprovctl decode: --iso is given more than once"},
        {{"decode", "-", "5"}, "timeprovctl decode: - reads standard input only as the single"},
        {{"encode", "2060-01-01", "-"}, "timeprovctl encode: - reads standard input only"},
    };
    for (const Case& c : cases) {
        TFakeLink link;
        const TRun run = RunWith(link, c.arguments);
        EXPECT_EQ(run.status, BadUsage) << c.err;
        EXPECT_EQ(run.out, "") << c.err;
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        EXPECT_TRUE(link.Requests.empty()) << c.err;
    }
    // wait's help gives wait's own default for its --timeout.
    const std::string wait = RunCtl({"help", "wait"}).out;
    EXPECT_EQ(wait.find("5000 ms"), std::string::npos) << wait;
    EXPECT_NE(wait.find("(default 10 s)\n  -h"), std::string::npos) << wait;
    // A conversion's help offers no --timeout, which it refuses.
    for (const char* name : {"decode", "encode"})
        EXPECT_EQ(RunCtl({name, "--help"}).out.find("--timeout"), std::string::npos) << name;
}

// One rule for blanks after an item in both directions, and a control character
// shown in a form of its own length, whatever follows it, in messages and JSON alike.
TEST(Ctl, ItemsAndTextFromOutside) {
    EXPECT_EQ(RunCtl({"decode", "5 \t"}).out, "2060-01-01 00:00:05\n");
    EXPECT_EQ(RunCtl({"encode", "2060-01-01 \t"}).out, "0\n");
    EXPECT_EQ(RunCtl({"decode", "-"}, "5 \n").out, "2060-01-01 00:00:05\n");
    const TRun nul = RunCtl({"decode", std::string("5\0"
                                                   "6",
                                                   3)});
    EXPECT_EQ(nul.err, "timeprovctl decode: not a 32-bit time value: \"5\\u00006\"\n");
    // A path given to --program reaches no console raw.
    TFakeLink link;
    link.Answer = TServiceLink::NotRunning;
    link.LaunchFailure = "Access denied (5)";
    const TRun start = RunWith(link, {"start", "--json", "--program", "C:\\a\tb\x1B.exe"});
    EXPECT_EQ(start.err,
              "timeprovctl start: cannot start C:\\a\\u0009b\\u001B.exe: Access denied (5)\n");
    EXPECT_NE(start.out.find("\"message\":\"cannot start C:\\\\a\\\\u0009b\\\\u001B.exe:"),
              std::string::npos)
        << start.out;
    link.LaunchFailure.clear();
    link.Starts = false;
    EXPECT_EQ(RunWith(link, {"start", "--program", "C:\\a\tb.exe"})
                  .err.rfind("timeprovctl start: started C:\\a\\u0009b.exe, but", 0),
              0u);
    link.Process.path = "C:\\x\ty\\timeprov.exe";
    link.Answer = TServiceLink::Ok;
    EXPECT_NE(RunWith(link, {"start", "--program", "C:\\a\tb.exe"})
                  .err.find("(process 812, C:\\x\\u0009y\\timeprov.exe), not C:\\a\\u0009b.exe;"),
              std::string::npos);
    link.EndedBefore = {{900, "C:\\y\tz.exe"}};
    EXPECT_NE(RunWith(link, {"stop"}).out.find("process 900 (C:\\y\\u0009z.exe)"),
              std::string::npos);
    link.Answer = TServiceLink::NoAnswer;
    const TRun hung = RunWith(link, {"--timeout", "0", "time"});
    EXPECT_NE(
        hung.err.find("(process 812, C:\\x\\u0009y\\timeprov.exe) did not answer within 0 ms"),
        std::string::npos)
        << hung.err;
}

// A command that writes nothing to standard output cannot fail to write it, and its
// help says so; one that writes there lists both ends of a failed write. Each
// command runs into an output that takes nothing, where it writes most.
TEST(Ctl, AHelpListsTheOutputStatusesOnlyOfACommandThatWrites) {
    const std::map<std::string, std::vector<std::string>> arguments = {
        {"register", {"1"}}, {"decode", {"0"}}, {"encode", {"2060-01-01"}}};
    for (const TCommand& command : CommandTable()) {
        TFakeLink link;
        link.EndedBefore = {{900, "C:\\A\\timeprov.exe"}}; // stop and close name two copies
        std::vector<std::string> line = {command.name};
        if (const auto given = arguments.find(command.name); given != arguments.end())
            line.insert(line.end(), given->second.begin(), given->second.end());
        test_support::TTextInput in("");
        TRefusingSink sink;
        std::ostream out(&sink);
        std::ostringstream err;
        const int status = ctl::Run(line, in, out, err, &link);
        const bool writes = status == WriteFailed;
        EXPECT_TRUE(writes || status == Success) << command.name << ": " << status;
        EXPECT_EQ((command.statuses & Bit(WriteFailed)) != 0, writes) << command.name;
        EXPECT_EQ((command.statuses & Bit(OutputClosed)) != 0, writes) << command.name;
    }
}

// The help wraps greedily: no line of a paragraph ends where the next one's first
// word would still fit within 79 columns.
TEST(Ctl, HelpWrapsGreedily) {
    std::vector<std::vector<std::string>> helps = {{"--help"}};
    for (const TCommand& command : CommandTable())
        helps.push_back({command.name, "--help"});
    std::size_t continued = 0;
    for (const auto& arguments : helps) {
        std::istringstream text(RunCtl(arguments).out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string &before = lines[i - 1], &line = lines[i];
            const std::size_t indent = line.find_first_not_of(' ');
            // A new entry, a title, a blank, the synopsis's second line, or the help of
            // an entry whose synopsis filled its line: no paragraph goes on there.
            if (indent == std::string::npos || indent == 2 || before.empty() ||
                before.back() == ':' || before.rfind("usage:", 0) == 0 || before.size() <= indent)
                continue;
            const std::string word = line.substr(indent, line.find(' ', indent) - indent);
            EXPECT_GT(before.size() + 1 + word.size(), 79u)
                << arguments[0] << ": \"" << word << "\" fits after: " << before;
            ++continued;
        }
    }
    EXPECT_GT(continued, 20u);
}
