// The commands that talk to the service, through a fake link: what each sends, and
// each state the service can be found in, through every command.
#include "ctl_fakelink.h"
#include "ctl_fixture.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/commandtable.h"
#include "timeprovctl/servicecommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ctl;
using namespace ctl_test;

// Runs the tool's commands in this process against a TFakeLink and checks the exit status, the
// exact words on each stream and what the link was asked to do. A test sets the fake's Answer and
// its other fields, RunWith passes the arguments and the link to ctl::Run, and the test then reads
// the TRun and what the fake recorded. The fake keeps state between runs: an end that succeeds
// turns Answer to NotRunning and a launch turns it back to Ok. So the order of runs on one link
// matters, and table-driven tests mostly take a fresh link for each row. The last test crosses
// service states with commands, runs each row again with --json where the command takes it, and
// checks the objects against the schema.
TEST(Ctl, ServiceCommandsThroughTheirLink) {
    TFakeLink link;
    link.Reply = -1136073600;
    // The value counts seconds from 2060-01-01 00:00:00: 2024-01-01 lies 13149 days earlier, and
    // 13149 * 86400 = 1136073600, hence the minus sign. A bare --timeout number is milliseconds,
    // so 250 reaches the link unchanged.
    EXPECT_EQ(RunWith(link, {"--timeout", "250", "time"}).out, "-1136073600 2024-01-01 00:00:00\n");
    EXPECT_EQ(link.LastTimeout, 250u);
    EXPECT_EQ(RunWith(link, {"register", "-7"}).status, Success);
    EXPECT_EQ(RunWith(link, {"lock"}).status, Success);
    // One request for each of the three commands, in the order they ran: time sends code 2,
    // register 3 and lock 5. Only register has an argument to pass on, its -7; the other two send
    // 0.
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
        // The numbers lie just past a limit or would wrap into range if they were cut to fewer
        // bits: 4294967296 is 2^32 and would become 0 in 32 bits, and 18446744073709551617 is 2^64
        // + 1 and would become 1 in 64. 86401 seconds and 86400001ms are each one unit above the
        // longest wait, a day.
        EXPECT_EQ(RunWith(link, bad).status, BadUsage) << bad[0] << " " << bad.back();
    }
    // Still the three requests from above: a bad command line is refused before anything is sent,
    // so a mistyped register cannot change the service.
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
        // A bare number means seconds to wait but milliseconds to --timeout: "wait 3" gives 3000,
        // while "--timeout 2147483647" is passed on as it is. A unit overrides that in either case
        // of letter, so "2M" is 2 * 60 * 1000 = 120000.
        EXPECT_EQ(RunWith(link, arguments).status, Success) << arguments.back();
        // The link is shared by all rows and LastTimeout keeps its value until the next call.
        // Neighbouring rows therefore need different timeouts, or a command that never reached the
        // link would pass on the value of the row before.
        EXPECT_EQ(link.LastTimeout, timeout) << arguments.back();
    }
}

// Each state the service can be found in has its own exit status and words, the
// process and its program where there is one, and what to do next.
TEST(Ctl, EachStateOfTheServiceIsReportedAsItIs) {
    using S = TServiceLink;
    // One state set as the fake's Answer, one command, and what must come of it. The text is
    // searched for in both streams joined together, so this table does not tell which stream
    // carries it.
    struct Case {
        S::Status state;
        std::vector<std::string> command;
        int status;
        std::string shown; // in the output or the messages
    };
    // Built from the fake's default Process. Rows for NoWindow and NotRunning cannot show it,
    // because the fake fills in no process for those two states.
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
    // Each row needs its own link: a successful close or stop sets Answer to NotRunning, which
    // would change the state the next row is meant to find.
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
        // Holds for the start and restart rows too: beside a copy that hangs, did not end or
        // belongs to another program, no second one is started.
        EXPECT_TRUE(link.Launched.empty()) << c.command[0] << " " << c.state;
    }
    // close asks, stop forces.
    TFakeLink link;
    RunWith(link, {"close"});
    // The close before this succeeded and left Answer at NotRunning, so the service has to be put
    // back for the stop to find one.
    link.Answer = S::Ok;
    RunWith(link, {"stop"});
    // The fake notes the forced flag of each End call: false for close, which a service with holds
    // may refuse, and true for stop.
    EXPECT_EQ(link.Ends, (std::vector<bool>{false, true}));
    link.EndFailure = "cannot ask the time service to end: Access denied (5)";
    // Answer is NotRunning again after the stop above, yet the exit status is NotAnswering and the
    // failure text is the whole message. A failure text from End thus takes precedence over the
    // status that End returns.
    const TRun failedStop = RunWith(link, {"stop"});
    EXPECT_EQ(failedStop.status, NotAnswering);
    EXPECT_EQ(failedStop.err, "timeprovctl stop: " + link.EndFailure + "\n");
    // What was ended is named when more than one copy ended, or before a failure.
    link.EndFailure.clear();
    link.Answer = S::Ok;
    // The fake copies this list into ended and then, on Ok, adds its own Process. One earlier copy
    // therefore makes two, named in the order they ended: 900, then 812.
    link.EndedBefore = {{900, "C:\\A\\timeprov.exe", ""}};
    const TRun two = RunWith(link, {"stop"});
    EXPECT_EQ(two.status, Success);
    EXPECT_EQ(two.out, "ended 2 copies of the time service: process 900 (C:\\A\\timeprov.exe), "
                       "process 812 (C:\\Programs\\Timeprovider\\timeprov.exe)\n");
    // With NotEnded the fake does not add Process to ended, so the list holds process 900 alone.
    // The message must name that one as ended and then report 812 as the copy still there.
    link.Answer = S::NotEnded;
    const TRun left = RunWith(link, {"stop"});
    EXPECT_EQ(left.status, NotEnded);
    // A find with rfind from position 0 can match at the very start only, so this checks a prefix.
    // What follows the process number is left open here.
    EXPECT_EQ(left.err.rfind("timeprovctl stop: ended process 900 (C:\\A\\timeprov.exe); another "
                             "is left:\ntimeprovctl stop: the time service (process 812",
                             0),
              0u)
        << left.err;
}

// Another program's window of the service's class and caption is never ended or
// counted as ended: stop and close name each one they left, whatever else they did.
TEST(Ctl, AStopNamesWhatAnotherProgramLeft) {
    // The line that stop and close print for each entry of the link's Others(), after the usual
    // "timeprovctl COMMAND: ". The version in the entry is empty, which gives the wording for a
    // foreign program rather than for a copy of the service from another folder.
    const std::string left = "left process 900 (C:\\Other\\impostor.exe): another program's "
                             "window of the time service's class and caption, not the time "
                             "service\n";
    struct Case {
        TServiceLink::Status found;
        std::vector<std::string> command;
        int status;
    };
    // The other program's window must not change the exit status. With nothing of the service
    // running, a plain stop still gives NotRunning, and --if-running still turns that into
    // Success.
    const Case cases[] = {{TServiceLink::Ok, {"stop"}, Success},
                          {TServiceLink::NotRunning, {"stop", "--if-running"}, Success},
                          {TServiceLink::NotRunning, {"stop"}, NotRunning},
                          {TServiceLink::Ok, {"close"}, Success}};
    for (const Case& c : cases) {
        TFakeLink link;
        link.Answer = c.found;
        link.Impostors = {{900, "C:\\Other\\impostor.exe", ""}};
        const TRun run = RunWith(link, c.command);
        EXPECT_EQ(run.status, c.status) << c.command.back();
        EXPECT_EQ(run.out, "") << c.command.back();
        // Checked as a prefix because more can follow: the plain stop that finds nothing to end
        // has that to report as well. Standard output stays empty in every row, so a script
        // reading it does not take the left window for an ended copy.
        EXPECT_EQ(run.err.rfind("timeprovctl " + c.command[0] + ": " + left, 0), 0u)
            << c.command.back() << ": " << run.err;
    }
}

// A copy of the service from another folder is still not the service this tool
// serves (exit 11, and nothing is started beside it), but every command names it by the version its
// program's record gives, and --json carries that version.
TEST(Ctl, ACopyFromAnotherFolderIsNamedByItsVersion) {
    // The third field is the version. It is what makes the messages speak of "the time service
    // 1.3.0 from another folder" where an entry with an empty version is called another program.
    const ctl::TProcess copy{900, "D:\\Elsewhere\\timeprov.exe", "1.3.0"};
    const std::string process = " (process 900, D:\\Elsewhere\\timeprov.exe)";
    const std::string kill = "end it with `taskkill /pid 900 /f`";
    struct Case {
        std::vector<std::string> command;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"status"},
         OtherProgram,
         "not running; the time service 1.3.0 from another folder runs" + process + "\n",
         ""},
        {{"time"},
         OtherProgram,
         "",
         "timeprovctl time: only the time service 1.3.0 from another folder runs" + process +
             ", not the program this timeprovctl serves (beside it or installed): it is not "
             "asked; " +
             kill + ", then start it with `timeprovctl start`\n"},
        {{"start"},
         OtherProgram,
         "",
         "timeprovctl start: the time service 1.3.0 from another folder runs" + process +
             ", not C:\\Programs\\Timeprovider\\timeprov.exe; " + kill + ", then start again\n"},
        {{"stop", "--if-running"},
         Success,
         "",
         "timeprovctl stop: left process 900 (D:\\Elsewhere\\timeprov.exe): the time service "
         "1.3.0 from another folder, not the program this timeprovctl serves\n"},
    };
    for (const Case& c : cases) {
        TFakeLink link;
        link.Answer = TServiceLink::OtherProgram;
        link.Process = copy;
        link.Impostors = {copy};
        // For stop, the copy is no service to end: the link finds none of its own and lists the
        // copy through Others() alone. That is why the row expects Success with --if-running,
        // together with the line about what was left.
        if (c.command[0] == "stop") link.Answer = TServiceLink::NotRunning;
        const TRun run = RunWith(link, c.command);
        EXPECT_EQ(run.status, c.status) << c.command[0];
        EXPECT_EQ(run.out, c.out) << c.command[0];
        EXPECT_EQ(run.err, c.err) << c.command[0];
        EXPECT_TRUE(link.Launched.empty()) << c.command[0];
    }
    TFakeLink link;
    link.Answer = TServiceLink::OtherProgram;
    link.Process = copy;
    // The path's backslashes are doubled once for JSON and again for the C++ literal. The commas
    // on both ends make sure that version follows program directly and is a complete field.
    EXPECT_NE(
        RunWith(link, {"status", "--json"})
            .out.find(",\"program\":\"D:\\\\Elsewhere\\\\timeprov.exe\",\"version\":\"1.3.0\","),
        std::string::npos);
    // One that answers is the service, run from another file than the one a start
    // names: named by its version too.
    link.Answer = TServiceLink::Ok;
    // Process is still the copy from D:\Elsewhere, but now it answers. The fake's SameProgram
    // compares the two paths as plain strings, they differ from D:\t.exe, and start refuses. The
    // advice is now `timeprovctl stop` instead of taskkill, since a service that answers is one
    // that stop can end.
    const TRun other = RunWith(link, {"start", "--program=D:\\t.exe"});
    EXPECT_EQ(other.status, OtherProgram);
    EXPECT_EQ(other.err, "timeprovctl start: the time service 1.3.0 from another folder answers" +
                             process +
                             ", not D:\\t.exe; end it with `timeprovctl stop`, then start again\n");
}

// The service is known by the program a start or restart runs, beside the default.
TEST(Ctl, AStartKnowsTheServiceByItsProgram) {
    for (const char* command : {"start", "restart"}) {
        TFakeLink link;
        RunWith(link, {command, "--program", "D:\\t.exe"});
        // Looks at the first program the link was told of, whatever became of the command itself:
        // here start finds another program answering and launches nothing, while restart goes on
        // to launch.
        EXPECT_EQ(link.KnownBy.front(), "D:\\t.exe") << command;
    }
    TFakeLink link;
    RunWith(link, {"time"});
    // A command that names no program tells the link nothing more, which leaves it with the
    // default it already has.
    EXPECT_TRUE(link.KnownBy.empty());
}

// start starts the program beside the tool, or the one named, only where no service
// answers, and prints the status line once one does; restart ends the one running
// first.
TEST(Ctl, StartAndRestart) {
    // Ends with the newline of the status line. The check of the refusal below cuts that last
    // character off, because there the text goes on after the bracket.
    const std::string process = " (process 812, C:\\Programs\\Timeprovider\\timeprov.exe)\n";
    {
        TFakeLink link;
        link.Answer = TServiceLink::NotRunning;
        // Nothing answers at first; the launch sets Answer to Ok, and start then prints the same
        // line that status would. The link is kept for the runs below, which rely on the service
        // now being up.
        const TRun run = RunWith(link, {"start"});
        EXPECT_EQ(run.status, Success);
        EXPECT_EQ(run.out, "answering" + process);
        EXPECT_EQ(link.Launched,
                  std::vector<std::string>{"C:\\Programs\\Timeprovider\\timeprov.exe"});
        // Command names are taken in upper case too. The service answers already, so the line
        // begins with "already" and the count of launches stays at one.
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
        // A single forced end in the whole block, from the restart: none of the starts before it
        // ended anything, not even the one refused because of the other program.
        EXPECT_EQ(link.Ends, std::vector<bool>{true});
        EXPECT_EQ(link.Launched.back(), "D:\\t.exe");
    }
    {
        TFakeLink link;
        link.Answer = TServiceLink::NotRunning;
        // The default program is none of the paths that the fake's Startable refuses, so the check
        // beforehand passes and the failure comes from the launch itself.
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
        // The launch succeeds but Answer stays NotRunning, like a program that runs and never
        // shows the service's window. After the wait, start ends what it launched, so that no
        // stray process is left behind.
        link.Starts = false;
        const TRun run = RunWith(link, {"--timeout", "2s", "start"});
        EXPECT_EQ(run.status, NotRunning);
        EXPECT_EQ(
            run.err,
            "timeprovctl start: started C:\\Programs\\Timeprovider\\timeprov.exe, but no service "
            "window appeared within 2 s; it was ended; see `timeprovctl status`\n");
        EXPECT_EQ(link.EndsOfLaunched, 1);
        // EndLaunched now returns false, meaning there was nothing left to end. The message then
        // says that the program had ended by itself and asks whether --program names the right
        // one.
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
        // The program is checked before the running service is ended. In the other order a
        // mistyped path would end the service and leave nothing to take its place.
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
        // Finding nothing to end is an error for a plain stop but not for restart, which goes
        // straight on to the launch.
        EXPECT_EQ(RunWith(link, {"restart"}).status, Success);
        EXPECT_EQ(link.Launched.size(), 1u);
    }
}

// start and restart say whether they started the copy that answers; a failed restart
// names the copy it left running.
TEST(Ctl, StartSaysWhetherItStartedTheService) {
    TFakeLink link;
    link.Answer = TServiceLink::NotRunning;
    EXPECT_NE(RunWith(link, {"start", "--json"}).out.find(",\"started\":true"), std::string::npos);
    // The first start left the service answering, so this second one launches nothing and must say
    // false. The restart after it ends that copy and launches another, which makes it true again.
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
    // Two launches came from the first start and the first restart; the count must not grow when
    // the end fails, or two copies would run side by side.
    EXPECT_TRUE(link.Launched.size() == 2) << "started beside a copy that did not end";
}

namespace {

// A service as each command can find it, set on the fake link.
struct TServiceState {
    const char* name;
    // Applied to a newly made link for each run, so it has to set everything in which the state
    // differs from the fake's defaults.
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
    // With the path unknown, start cannot tell whether the right program answers. It must take the
    // service as it is rather than report another program.
    const TServiceState unreadable{"program unreadable",
                                   [](TFakeLink& l) { l.Process.path.clear(); }};
    // Marked hung: a forced end is given up at once.
    const TServiceState hung{"hung", [](TFakeLink& l) {
                                 l.Answer = S::NoAnswer;
                                 // Applies to a forced end alone; a close falls back to Answer and
                                 // finds NoAnswer. Stop and restart report Hung as NotAnswering,
                                 // whereas the NotEnded of the stopped process below keeps its own
                                 // exit status.
                                 l.StopAnswer = S::Hung;
                             }};
    // A process stopped before the system marks it hung: WM_CLOSE waits out its time.
    const TServiceState stopped{"stopped process", [](TFakeLink& l) {
                                    l.Answer = S::NoAnswer;
                                    l.StopAnswer = S::NotEnded;
                                }};
    // Everything but a close still finds Ok, so stop and restart succeed where close is refused
    // because of the holds.
    const TServiceState locked{"locked", [](TFakeLink& l) { l.CloseAnswer = S::NotEnded; }};
    const TServiceState noWindow{"guard without window",
                                 [](TFakeLink& l) { l.Answer = S::NoWindow; }};
    const TServiceState outOfReach{"out of reach",
                                   [](TFakeLink& l) { l.Answer = S::AccessDenied; }};
    // It answers like the service and differs in its path alone. Status does not compare paths and
    // succeeds, start does and refuses, and restart ends it and puts the right program in its
    // place.
    const TServiceState impostor{"impostor",
                                 [](TFakeLink& l) { l.Process.path = "C:\\Other\\impostor.exe"; }};
    const TServiceState otherFolder{"a copy from another folder", [](TFakeLink& l) {
                                        l.Answer = S::OtherProgram;
                                        l.Process = {900, "D:\\Elsewhere\\timeprov.exe", "1.3.0"};
                                        l.Impostors = {l.Process};
                                    }};
    struct Row {
        // A reference, not a copy: the loop below recognises the rows of the absent service by
        // comparing addresses.
        const TServiceState& state;
        std::vector<std::string> command;
        int status;
        // An empty text demands that standard error stays empty, even when the exit status is not
        // Success: status on an absent service exits with NotRunning and gives its answer on
        // standard output.
        std::string next; // in the messages; "" for none (the answer is the output)
    };
    const std::string kill = "end it with `taskkill /pid 812 /f`";
    // Three paths that the fake's Startable refuses, each for its own reason. The rows with an
    // answering service show that start checks the program even where it would have nothing to
    // launch.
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
        {otherFolder, {"status"}, OtherProgram, ""},
        {otherFolder, {"time"}, OtherProgram, "end it with `taskkill /pid 900 /f`"},
        {otherFolder, {"start"}, OtherProgram, "end it with `taskkill /pid 900 /f`"},
    };
    std::vector<std::string> objects;
    for (const Row& row : rows) {
        std::string line = row.state.name;
        for (const std::string& word : row.command)
            line += " " + word;
        TFakeLink link;
        row.state.set(link);
        const TRun run = RunWith(link, row.command);
        // The label carries the state and the whole command line, since many rows differ in just
        // one of them.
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
        // A command without the option would refuse --json as bad usage, as lock does, so its row
        // ends here.
        if (!(command->options & OptionJson)) continue;
        // The first run may have ended or launched the service, so the --json run starts from the
        // same state on a link of its own.
        TFakeLink again;
        row.state.set(again);
        std::vector<std::string> json = row.command;
        json.push_back("--json");
        const TRun object = RunWith(again, json);
        EXPECT_EQ(object.status, row.status) << line;
        EXPECT_EQ(Lines(object.out), 1u) << line << ": " << object.out;
        // A time that succeeds prints the time object, with value and local, which has no state or
        // exit field. A failed time prints the same shape as the other commands.
        if (row.command[0] != "time" || row.status != Success) {
            EXPECT_NE(
                object.out.find("\"state\":\"" + std::string(FailureState(row.status)) + "\""),
                std::string::npos)
                << line << ": " << object.out;
            // The closing comma keeps a shorter number from matching a longer one: without it,
            // exit 1 would also be found in exit 11.
            EXPECT_NE(object.out.find(",\"exit\":" + std::to_string(row.status) + ","),
                      std::string::npos)
                << line << ": " << object.out;
        }
        // Each object still ends with its newline, as checked above. SchemaErrors writes the
        // strings one after another with nothing between them and reads them back by line.
        objects.push_back(object.out);
    }
    // The objects are collected and checked together, so Python starts once instead of once a row.
    // Without the validator just this step is left out, unless TP_TEST_EVERYTHING is set, which
    // makes its absence a failure.
    if (!ValidatorMissing()) {
        EXPECT_EQ(SchemaErrors(objects), "");
    }
}
