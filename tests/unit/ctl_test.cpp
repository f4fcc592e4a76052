#include "client/timeprovctl/ctl.h"
#include "tests/common/chrono_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

using namespace ctl;

TEST(Ctl, ParseInt32) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    for (auto [text, ok, value] : {Case{"0", true, 0},
                                   {"-1", true, -1},
                                   {"+7", true, 7},
                                   {"2147483647", true, INT32_MAX},
                                   {"-2147483648", true, INT32_MIN},
                                   {"2147483648", false, 0},
                                   {"-2147483649", false, 0},
                                   {"99999999999999999999", false, 0},
                                   {"", false, 0},
                                   {"-", false, 0},
                                   {"+", false, 0},
                                   {"+-5", false, 0},
                                   {"-+5", false, 0},
                                   {"12a", false, 0},
                                   {" 12", false, 0},
                                   {"12 ", false, 0},
                                   {"0x10", false, 0},
                                   {"1e3", false, 0}}) {
        int32_t parsed = 12345;
        EXPECT_EQ(ParseInt32(text, parsed), ok) << text;
        if (ok) {
            EXPECT_EQ(parsed, value) << text;
        }
    }
}

TEST(Ctl, ParseDateTime) {
    using P = DateTimeParse;
    struct Case {
        const char* text;
        P result;
        int32_t value;
    };
    for (auto [text, result, value] : {
             Case{"2024-01-01 00:00:00", P::Ok, -1136073600},
             {"2024-01-01T00:00:00", P::Ok, -1136073600},
             {"2024-01-01", P::Ok, -1136073600},
             {"2059-12-31 23:59:59", P::Ok, -1},
             {"2128-01-20 03:14:07", P::Ok, INT32_MAX},
             {"1991-12-13 20:45:52", P::Ok, INT32_MIN},
             {"1992-01-01", P::Ok, -2145916800},
             {"2128-01-20 03:14:08", P::OutOfRange, 0},
             {"1991-12-13 20:45:51", P::OutOfRange, 0},
             {"1900-01-01", P::OutOfRange, 0},
             {"2023-02-29", P::NoSuchDate, 0},
             {"2024-13-01", P::NoSuchDate, 0},
             {"2024-00-10", P::NoSuchDate, 0},
             {"2024-04-31", P::NoSuchDate, 0},
             {"2024-01-01 24:00:00", P::NoSuchDate, 0},
             {"2024-01-01 23:60:00", P::NoSuchDate, 0},
             {"2024-01-01 23:59:60", P::NoSuchDate, 0},
             {"2024-1-01", P::BadSyntax, 0},
             {"2024-01-01 1:00:00", P::BadSyntax, 0},
             {"2024-01-01X00:00:00", P::BadSyntax, 0},
             {"2024/01/01", P::BadSyntax, 0},
             {"2024-01-01 00:00", P::BadSyntax, 0},
             {"", P::BadSyntax, 0},
             {"-024-01-01", P::BadSyntax, 0},
         }) {
        int32_t parsed = 12345;
        EXPECT_EQ(ParseDateTime(text, parsed), result) << text;
        if (result == P::Ok) {
            EXPECT_EQ(parsed, value) << text;
        }
    }
}

namespace {

struct TRun {
    int status;
    std::string out, err;
};

TRun RunCtl(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = Run(arguments, in, out, err, nullptr);
    return {status, out.str(), err.str()};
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

// A bad value stops the command: exit status 2, a message that names it, and
// nothing on standard output for it.
TEST(Ctl, BadValuesAndUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input, out, named;
    };
    const Case cases[] = {
        {{"decode", "1", "x1", "2"}, "", "2060-01-01 00:00:01\n", "\"x1\""},
        {{"decode", "4294967296"}, "", "", "\"4294967296\""},
        {{"decode", "-"}, "0\nnope\n5\n", "2060-01-01 00:00:00\n", "\"nope\""},
        {{"decode", "-"}, "\n", "", "\"\""},
        {{"encode", "2023-02-29"}, "", "", "\"2023-02-29\""},
        {{"encode", "2200-01-01"}, "", "", "\"2200-01-01\""},
        {{"encode", "-"}, "2060-01-01\n1582-10-10\n", "0\n", "\"1582-10-10\""},
        {{"encode", "2024-01-01 12:00"}, "", "", "\"2024-01-01 12:00\""},
        {{"decode"}, "", "", "nothing to convert"},
        {{"frobnicate"}, "", "", "\"frobnicate\""},
        {{"--timeout"}, "", "", "--timeout"},
        {{"time"}, "", "", "Windows build"},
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

    const std::string folder = ::testing::TempDir();
    const std::string seconds = folder + "ctl_seconds.txt", dates = folder + "ctl_dates.txt";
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
        const std::string output = folder + "ctl_out.txt";
        const std::string line =
            std::string(TIMEPROVCTL) + " " + command + " - < " + input + " > " + output;
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    auto fileText = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_TRUE(runCommand("decode", seconds) == fileText(dates));
    EXPECT_TRUE(runCommand("encode", dates) == fileText(seconds));
}
