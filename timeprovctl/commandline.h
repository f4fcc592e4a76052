// timeprovctl's command line in the conventions its users know: Windows' (/?, any
// letter case) and GNU's (--help, --opt=value, -- before operands), options before
// or after the command, durations with units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctl {

enum TOptionFlag : unsigned {
    OptionTimeout = 1,
    OptionJson = 2,
    OptionIso = 4,
    OptionIfRunning = 8,
    OptionProgram = 16,
    OptionHelp = 32,
    OptionVersion = 64,
};

struct TOption {
    const char* name;      // lower case, as matched and named in messages
    const char* spellings; // as the help shows them
    const char* value;     // what follows it, "" for none
    TOptionFlag flag;
    const char* help;
};

inline constexpr TOption Options[] = {
    {"--timeout", "--timeout", "DURATION", OptionTimeout,
     "how long to wait for an answer, an end or a start"},
    {"--json", "--json", "", OptionJson,
     "time, status, start, restart, version: one JSON object a line"},
    {"--iso", "--iso", "", OptionIso, "decode: YYYY-MM-DDTHH:MM:SS"},
    {"--if-running", "--if-running", "", OptionIfRunning, "stop: no service is a success"},
    {"--program", "--program", "PATH", OptionProgram, "start, restart: the service's program"},
    {"--help", "-h, -?, /?, --help", "", OptionHelp, "this text; after a command, its own"},
    {"--version", "-V, --version", "", OptionVersion, "the version"},
};

struct TCommandLine {
    bool hasCommand = false;
    std::string command;                // in lower case
    std::string commandAsGiven;         // as typed, for messages
    std::vector<std::string> arguments; // after the command, options taken out
    unsigned given = 0;                 // TOptionFlag of each option given
    uint32_t timeoutMs = 0;
    std::string program;

    bool Has(TOptionFlag option) const { return (given & option) != 0; }
};

// ASCII letters in lower case; every other byte as it is.
std::string Lower(std::string_view text);

// " (did you mean `status`?)" where one of the names is nearest to what was typed
// (letters left out, added, changed or two swapped), and near enough; "" otherwise.
std::string Suggestion(std::string_view typed, const std::vector<std::string_view>& names);

// "250ms", "5s", "2m", "1h", or a bare number of unitMs each; at most maxMs.
bool ParseDuration(std::string_view text, uint32_t unitMs, uint32_t maxMs, uint32_t& ms);

// Fills line from the arguments (line.timeoutMs keeps its value unless given); the
// problem with them, or "".
std::string ParseCommandLine(const std::vector<std::string>& arguments, uint32_t maxTimeoutMs,
                             TCommandLine& line);

} // namespace ctl
