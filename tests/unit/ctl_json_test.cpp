// The tool's --json output, read by a real parser, and the JSON Schema that
// describes it.
#include "convert/items.h"
#include "ctl_fakelink.h"
#include "ctl_fixture.h"
#include "tests/common/chrono_oracle.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/servicecommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ctl;
using namespace ctl_test;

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
              "version=null\nexit=0\nkind=\"status\"\n");
    link.Answer = TServiceLink::NoAnswer;
    const TRun hung = RunWith(link, {"--json", "status"});
    EXPECT_EQ(hung.status, NotAnswering);
    EXPECT_NE(ParsedByPython(hung.out).find("state=\"not-answering\"\nprocess=812\n"),
              std::string::npos);
    link.Answer = TServiceLink::NotRunning;
    EXPECT_EQ(ParsedByPython(RunWith(link, {"--json", "status"}).out),
              "state=\"not-running\"\nprocess=null\nprogram=null\nversion=null\nexit=1\n"
              "kind=\"status\"\n");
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
         "state=\"not-running\"\nprocess=null\nprogram=null\nversion=null\nexit=1\nmessage=\"the "
         "time "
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
         "timeprov.exe\"\nversion=null\nexit=9\n"},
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
