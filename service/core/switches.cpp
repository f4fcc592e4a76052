#include "switches.h"

#include <cstddef>

namespace service {
namespace {

bool IsSeparator(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Only a to z: no locale rules.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr std::size_t ArgumentLimit = 255;

} // namespace

namespace {

// The next argument from at on: where it ends, with its text (quotes dropped) in
// argument when one is given; at is left where it starts, past the blanks before
// it, or at the end when there is none.
std::size_t NextArgument(std::string_view line, std::size_t& at, std::string* argument) {
    while (at < line.size() && IsSeparator(line[at]))
        ++at;
    std::size_t end = at;
    for (bool quoted = false; end < line.size() && (quoted || !IsSeparator(line[end])); ++end) {
        if (line[end] == '"')
            quoted = !quoted;
        else if (argument)
            *argument += line[end];
    }
    return end;
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    for (std::size_t at = 0;;) {
        std::string argument;
        const std::size_t end = NextArgument(commandLine, at, &argument);
        if (at == commandLine.size()) break;
        arguments.push_back(std::move(argument));
        at = end;
    }
    return arguments;
}

std::string_view ArgumentsAfterProgram(std::string_view commandLine) {
    std::size_t at = 0;
    at = NextArgument(commandLine, at, nullptr);
    NextArgument(commandLine, at, nullptr);
    return commandLine.substr(at);
}

TSwitches ReadSwitches(std::string_view commandLine) {
    TSwitches switches;
    const std::vector<std::string> arguments = SplitCommandLine(commandLine);
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        std::string argument = arguments[k].substr(0, ArgumentLimit);
        for (char& c : argument)
            c = AsciiUpper(c);
        if (argument.find("/C") != std::string::npos) switches.FSwitchC = true;
        if (argument.find("/I") != std::string::npos) switches.FSwitchI = true;
    }
    return switches;
}

} // namespace service
