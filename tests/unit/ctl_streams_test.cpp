// The tool's standard streams: one file for output and messages, outputs that cannot
// be written, input that cannot be read, pipes and coprocesses.
#include "ctl_fixture.h"
#include "tests/common/chrono_oracle.h"
#include "tests/common/text_input.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/fileidentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ctl;
using namespace ctl_test;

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
