// The tool's conversions: items as arguments and lines of standard input, both ways,
// their messages, and the whole range against <chrono>.
#include "convert/items.h"
#include "ctl_fakelink.h"
#include "ctl_fixture.h"
#include "tests/common/chrono_oracle.h"
#include "timeprovctl/commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace ctl;
using namespace ctl_test;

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
    link.EndedBefore = {{900, "C:\\y\tz.exe", ""}};
    EXPECT_NE(RunWith(link, {"stop"}).out.find("process 900 (C:\\y\\u0009z.exe)"),
              std::string::npos);
    link.Answer = TServiceLink::NoAnswer;
    const TRun hung = RunWith(link, {"--timeout", "0", "time"});
    EXPECT_NE(
        hung.err.find("(process 812, C:\\x\\u0009y\\timeprov.exe) did not answer within 0 ms"),
        std::string::npos)
        << hung.err;
}
