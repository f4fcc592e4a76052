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

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (true) {
        while (i < n && IsSeparator(commandLine[i]))
            ++i;
        if (i == n) break;
        std::string argument;
        bool quoted = false;
        for (; i < n && (quoted || !IsSeparator(commandLine[i])); ++i) {
            if (commandLine[i] == '"')
                quoted = !quoted;
            else
                argument += commandLine[i];
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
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
