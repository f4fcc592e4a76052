// The table of timeprovctl's commands, which the dispatch and the help read: each
// command's name, kind, function, synopsis, help, options and exit statuses.
#pragma once

#include "commandcontext.h"
#include "commands.h"

#include <cstdint>
#include <span>
#include <string>

namespace ctl {

enum class TKind { Service, Conversion, Information };

struct TCommand {
    const char* name;
    TKind kind;
    int (*run)(const TContext&);
    const char* arguments;       // after the name, as the help shows them
    const char* help;            // one paragraph, wrapped as it is shown
    unsigned options;            // of TOption's flags: what it takes beside --timeout
    unsigned statuses;           // the exit statuses it can give, a bit each
    uint32_t defaultSeconds = 0; // of its duration argument, shown in its help
};

constexpr unsigned Bit(ExitStatus status) {
    return 1u << status;
}
// What every command can give; what one that writes to standard output adds (a
// command that writes nothing there cannot fail to); what a conversion and a
// question to the service add.
constexpr unsigned Quiet = Bit(Success) | Bit(BadUsage);
constexpr unsigned Anyone = Quiet | Bit(WriteFailed) | Bit(OutputClosed);
constexpr unsigned Converts = Anyone | Bit(ReadFailed);
constexpr unsigned Reaches =
    Bit(NotRunning) | Bit(NoWindow) | Bit(AccessDenied) | Bit(NotAnswering) | Bit(OtherProgram);
constexpr unsigned Asks = Anyone | Reaches;
constexpr unsigned AsksQuietly = Quiet | Reaches;

// Every command, in the help's order.
std::span<const TCommand> CommandTable();

// The command of a name in lower case; none for an unknown one.
const TCommand* Find(const std::string& name);

// " (did you mean `status`?)" for a mistyped command's name, or "".
std::string CommandSuggestion(const std::string& typed);

} // namespace ctl
