// The tool's help: its layout, and the clients' README against it.
#include "ctl_fakelink.h"
#include "ctl_fixture.h"
#include "tests/common/text_input.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/commandtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace ctl;
using namespace ctl_test;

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

// A command that writes nothing to standard output cannot fail to write it, and its
// help says so; one that writes there lists both ends of a failed write. Each
// command runs into an output that takes nothing, where it writes most.
TEST(Ctl, AHelpListsTheOutputStatusesOnlyOfACommandThatWrites) {
    const std::map<std::string, std::vector<std::string>> arguments = {
        {"register", {"1"}}, {"decode", {"0"}}, {"encode", {"2060-01-01"}}};
    for (const TCommand& command : CommandTable()) {
        TFakeLink link;
        link.EndedBefore = {{900, "C:\\A\\timeprov.exe", ""}}; // stop and close name two copies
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
