// Reading the service's switches /C and /I from its command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace service {

// Splits a command line: blanks and control characters separate arguments, double
// quotes group and are dropped wherever they stand, and there is no escape
// character. Argument 0 is the program.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Everything after the program's name by the same rules, the blanks after it
// skipped: the arguments as they were typed, quotes and all, for a copy started
// again with them. (The system ends a quoted program name at its closing quote;
// a program's real path is always followed by a blank, so the two agree.)
std::string_view ArgumentsAfterProgram(std::string_view commandLine);

struct TSwitches {
    bool FSwitchC = false;
    bool FSwitchI = false;

    // The service stays up only when started with both.
    bool StaysUp() const noexcept { return FSwitchC && FSwitchI; }
};

// Looks for "/C" and "/I" anywhere inside each argument after the program, letters
// a to z compared without regard to case, within the first 255 characters.
TSwitches ReadSwitches(std::string_view commandLine);

} // namespace service
