// The tool's command line as people type it: its conventions, its misuses and what
// each gets.
#include "ctl_fakelink.h"
#include "ctl_fixture.h"
#include "timeprovctl/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ctl;
using namespace ctl_test;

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
