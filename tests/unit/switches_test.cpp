#include "protocol/protocol.h"
#include "service/core/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace service;

TEST(CommandLine, Splitting) {
    struct Case {
        std::string line;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"prog /C /I", {"prog", "/C", "/I"}},
        {"  prog\t/C\r\n/I  ", {"prog", "/C", "/I"}},
        {"\"C:\\Program Files\\timeprov.exe\" /C", {"C:\\Program Files\\timeprov.exe", "/C"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}}, // quotes group wherever they stand
        {"prog \"\" x", {"prog", "", "x"}},    // an empty argument is still one
        {"prog \"unclosed /I", {"prog", "unclosed /I"}},
        {"prog a\\\"b c\\", {"prog", "a\\b c\\"}}, // backslash escapes nothing
        {std::string("prog\x01/C\x1f/I"), {"prog", "/C", "/I"}},
    };
    for (const auto& [line, arguments] : cases)
        EXPECT_EQ(SplitCommandLine(line), arguments) << line;
}

// What follows the program's name, as typed: quotes, tabs and backslashes kept, the
// blanks before it dropped; split again, it is the arguments after the program.
TEST(CommandLine, ArgumentsAfterTheProgram) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"prog", ""},
        {"prog   ", ""},
        {"prog /C /I", "/C /I"},
        {"  prog \t /C\t/I ", "/C\t/I "},
        {"\"C:\\Program Files\\timeprov.exe\" /C /I", "/C /I"},
        {"\"C:\\a b\\t.exe\"x /C", "/C"}, // quotes group within the name
        {"C:\\tp\\timeprov.exe \"a b\" c\\\\\"d e\"", "\"a b\" c\\\\\"d e\""},
        {"prog \"unclosed /I", "\"unclosed /I"},
    };
    for (const auto& [line, after] : cases) {
        EXPECT_EQ(ArgumentsAfterProgram(line), after) << line;
        std::vector<std::string> arguments = SplitCommandLine(line);
        if (!arguments.empty()) arguments.erase(arguments.begin());
        EXPECT_EQ(SplitCommandLine(ArgumentsAfterProgram(line)), arguments) << line;
    }
}

TEST(CommandLine, Switches) {
    const std::string far = std::string(259, 'x') + "/I" + std::string(39, 'x'); // 300 chars
    const std::string edge = std::string(253, 'x') + "/I";                       // ends at 255
    const std::string split = std::string(254, 'x') + "/I";                      // cut after '/'
    struct Case {
        std::string line;
        bool c, i;
    };
    const Case cases[] = {
        {"timeprov.exe /C /I", true, true},
        {"timeprov.exe /I /C", true, true},
        {"timeprov.exe /c /i", true, true},
        {"timeprov.exe /C/I", true, true},
        {"timeprov.exe /CI", true, false},
        {"timeprov.exe x/Iy /Cz", true, true},
        {"timeprov.exe", false, false},
        {"timeprov.exe /C", true, false},
        {"/C/I.exe", false, false}, // argument 0 is not looked at
        {"\"/C /I\"", false, false},
        {"timeprov.exe \"/C /I\"", true, true},
        {"timeprov.exe \"\" /C /I", true, true},
        {"timeprov.exe -C -I", false, false},
        {"timeprov.exe /C " + far, true, false},
        {"timeprov.exe /C " + edge, true, true},
        {"timeprov.exe /C " + split, true, false},
        // Only a to z are upper-cased: no locale folds another letter into C or I.
        {"timeprov.exe /\xe7 /\xed", false, false},
    };
    for (const auto& [line, c, i] : cases) {
        const TSwitches s = ReadSwitches(line);
        EXPECT_EQ(s.FSwitchC, c) << line;
        EXPECT_EQ(s.FSwitchI, i) << line;
    }
}

// What every start passes, after a quoted path as the starts write it, keeps the
// service up; its wide form is the same text.
TEST(CommandLine, TheSwitchesEveryStartPasses) {
    const std::string line =
        std::string("\"C:\\Program Files\\timeprov.exe\" ") + protocol::ServiceSwitches;
    EXPECT_TRUE(ReadSwitches(line).StaysUp()) << line;
    EXPECT_EQ(ArgumentsAfterProgram(line), protocol::ServiceSwitches);
    const std::wstring wide = protocol::WideServiceSwitches.data();
    EXPECT_EQ(wide,
              std::wstring(line.end() - static_cast<std::ptrdiff_t>(wide.size()), line.end()));
}
