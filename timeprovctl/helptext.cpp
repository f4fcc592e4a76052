#include "helptext.h"

#include "client/timeservice.h"
#include "servicecommands.h"
#include "timecalc/secondsclock.h"

namespace ctl {
namespace {

// The widest line of the help: a classic console wraps at 80.
constexpr std::size_t HelpWidth = 79;
// Where the help of a command or an option starts.
constexpr std::size_t HelpColumn = 26, StatusColumn = 6;

// Words joined into lines of at most width characters, each further line indented.
std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent = 0,
                    std::size_t firstUsed = 0) {
    std::string lines, line;
    std::size_t used = firstUsed, start = 0;
    while (start < text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::string word =
            text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        start = space == std::string::npos ? text.size() : space + 1;
        if (!line.empty() && used + line.size() + 1 + word.size() > width) {
            lines += line + "\n" + std::string(indent, ' ');
            line.clear();
            used = indent;
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    return lines + line + "\n";
}

// "  SYNOPSIS                its help, wrapped under itself".
std::string HelpEntry(const std::string& synopsis, const std::string& help,
                      std::size_t column = HelpColumn) {
    std::string entry = "  " + synopsis;
    if (entry.size() + 2 > column)
        entry.append("\n").append(column, ' ');
    else
        entry.append(column - entry.size(), ' ');
    return entry + Wrapped(help, HelpWidth, column, column);
}

std::string Synopsis(const TCommand& command) {
    std::string synopsis = command.name;
    for (const TOption& option : Options)
        if (command.options & option.flag && option.flag != OptionJson)
            synopsis.append(" [")
                .append(option.name)
                .append(*option.value ? " " : "")
                .append(option.value)
                .append("]");
    if (*command.arguments) synopsis.append(" ").append(command.arguments);
    return synopsis;
}

std::string CommandHelp(const TCommand& command) {
    std::string help = command.help;
    if (command.defaultSeconds)
        help.append(" (default ").append(std::to_string(command.defaultSeconds)).append(" s)");
    return help;
}

// An option's entry; in a command's help, with that command's default where it has
// its own (wait's duration).
std::string OptionEntry(const TOption& option, const TCommand* command = nullptr) {
    std::string synopsis = option.spellings;
    if (*option.value) synopsis.append(" ").append(option.value);
    std::string help = option.help;
    if (option.flag == OptionTimeout && command && command->defaultSeconds)
        help.append(" (default ").append(std::to_string(command->defaultSeconds)).append(" s)");
    else if (option.flag == OptionTimeout)
        help.append(" (default ")
            .append(std::to_string(TIMESERVICE_DEFAULT_TIMEOUT_MS))
            .append(" ms)");
    return HelpEntry(synopsis, help);
}

constexpr const char* Durations =
    "A duration is a number with a unit: 250ms, 5s, 2m or 1h; a bare number counts milliseconds "
    "for --timeout and seconds for wait.";

// The exit statuses of the mask given, every one by default.
std::string ExitStatusText(unsigned statuses = ~0u) {
    std::string text = "Exit status:\n";
    for (const auto& [status, meaning] : ExitStatuses)
        if (statuses & Bit(status))
            text += HelpEntry(std::to_string(status), meaning, StatusColumn);
    return text;
}

} // namespace

std::string UsageText() {
    std::string text = "usage: timeprovctl [OPTIONS] COMMAND [ARGUMENTS]\n"
                       "       timeprovctl COMMAND --help\n\n";
    std::string about = "Asks the time service for the local time as seconds from 2060-01-01 "
                        "00:00:00 (negative before), and converts such values. A value counts "
                        "wall-clock seconds, as if every day had ";
    about.append(std::to_string(timecalc::SecondsPerDay))
        .append(": a time in a spring-forward gap has one, a repeated hour gives the same "
                "values twice, and values differ by the elapsed time only when no clock "
                "change lies between them.");
    text += Wrapped(about, HelpWidth);
    const auto section = [&text](const char* title, TKind kind) {
        text.append("\n").append(title).append(":\n");
        for (const TCommand& command : CommandTable())
            if (command.kind == kind) text += HelpEntry(Synopsis(command), CommandHelp(command));
    };
    section("Commands that talk to the service (Windows)", TKind::Service);
    section("Commands that need no service", TKind::Conversion);
    text.append("\n").append(
        Wrapped("With the single argument -, decode and encode read one item a line "
                "from standard input as it arrives (UTF-8, or UTF-16 with its "
                "byte-order mark). A bad item gets a message and the others still "
                "convert.",
                HelpWidth));
    section("Other commands", TKind::Information);
    text += "\nOptions, before or after the command (any letter case; --opt=value too):\n";
    for (const TOption& option : Options)
        text += OptionEntry(option);
    text.append("\n").append(Wrapped(Durations, HelpWidth));
    return text.append("\n").append(ExitStatusText());
}

std::string UsageText(const TCommand& command) {
    std::string text = "usage: timeprovctl [OPTIONS] " + Synopsis(command) + "\n\n";
    std::string help = CommandHelp(command);
    if (help[0] >= 'a' && help[0] <= 'z') help[0] = static_cast<char>(help[0] - 'a' + 'A');
    text += Wrapped(help + ".", HelpWidth);
    text += "\nOptions:\n";
    for (const TOption& option : Options)
        if (option.flag & (command.options | OptionHelp | OptionVersion) ||
            (option.flag == OptionTimeout && command.kind == TKind::Service))
            text += OptionEntry(option, &command);
    if (command.kind == TKind::Service) text.append("\n").append(Wrapped(Durations, HelpWidth));
    return text.append("\n").append(ExitStatusText(command.statuses));
}

} // namespace ctl
