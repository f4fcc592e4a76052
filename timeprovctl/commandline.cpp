/*
 * Turns the argument strings into a TCommandLine. ParseCommandLine walks them once and sorts each
 * into option, command or operand; an option is looked up in the Options table, gets its value
 * from behind the = or from the next argument, and is stored by TakeOption, which leaves durations
 * to ParseDuration. Problems come back as text, and nothing is printed here. Suggestion compares a
 * mistyped word with whatever list of names its caller passes.
 */
#include "commandline.h"

#include "convert/items.h"

#include <algorithm>

namespace ctl {
namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "-h", "--json", "/?": not "-" (standard input) nor "-5" (a value).
bool LooksLikeOption(std::string_view text) {
    // The one slash form taken: /tmp/x stays an operand and needs no -- before it.
    if (text == "/?") return true;
    return text.size() >= 2 && text[0] == '-' &&
           (IsLetter(text[1]) || text[1] == '-' || text[1] == '?');
}

const TOption* FindOption(std::string_view name) {
    for (const TOption& option : Options)
        if (name == option.name) return &option;
    return nullptr;
}

} // namespace

std::string Lower(std::string_view text) {
    std::string lower(text);
    // Works byte by byte and keeps the length, so an offset found in the lowered text also holds
    // in the original; ParseCommandLine cuts values by it.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

namespace {

// The edits from a to b: a letter left out, added or changed, or two beside each
// other swapped (as "strat" for "start"), each one edit.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b; row and
    // column 0 are pure additions or removals.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Without this case the swap in "strat" for "start" would cost two changes, beyond the
            // one edit a five-letter word is allowed.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string Suggestion(std::string_view typed, const std::vector<std::string_view>& names) {
    const std::string lower = Lower(typed);
    // One edit in a short name, one more for each further three letters: near enough
    // to be a slip of the fingers, never a guess.
    const std::size_t nearEnough = std::max<std::size_t>(1, lower.size() / 3);
    std::string_view best;
    // One above the limit, so a name must come within it to be kept: five letters allow one edit,
    // six allow two.
    std::size_t bestDistance = nearEnough + 1;
    bool tie = false;
    for (const std::string_view name : names) {
        const std::size_t distance = EditDistance(lower, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
            tie = false;
        } else if (distance == bestDistance) {
            // Of two names equally near neither is offered; a nearer name later in the list clears
            // the tie.
            tie = true;
        }
    }
    if (best.empty() || tie) return "";
    return " (did you mean `" + std::string(best) + "`?)";
}

// Writes ms on success alone. "2m" gives count 2 and each 60000, so 120000; "5x" (unknown unit)
// and "ms" (no digits) fail.
bool ParseDuration(std::string_view text, uint32_t unitMs, uint32_t maxMs, uint32_t& ms) {
    uint64_t count = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        count = count * 10 + static_cast<uint64_t>(text[digits] - '0');
        // Stopping here keeps count within 32 bits however many digits follow, so neither the next
        // step nor count * each below can overflow 64 bits.
        if (count > maxMs) return false;
    }
    if (digits == 0) return false;
    const std::string unit = Lower(text.substr(digits));
    constexpr struct {
        const char* name;
        uint64_t ms;
    } Units[] = {{"ms", 1}, {"s", 1000}, {"m", uint64_t{60} * 1000}, {"h", uint64_t{3600} * 1000}};
    uint64_t each = unit.empty() ? unitMs : 0;
    for (const auto& [name, unitLength] : Units)
        if (unit == name) each = unitLength;
    if (each == 0 || count * each > maxMs) return false;
    ms = static_cast<uint32_t>(count * each);
    return true;
}

namespace {

// One option and its value; the problem with them, or "".
std::string TakeOption(const TOption& option, const std::string& value, uint32_t maxTimeoutMs,
                       TCommandLine& line) {
    line.given |= option.flag;
    if (option.flag == OptionTimeout && !ParseDuration(value, 1, maxTimeoutMs, line.timeoutMs))
        return "--timeout takes a duration (5000 or 5s, 250ms, 2m; a bare number counts "
               "milliseconds), not " +
               convert::Excerpt(value);
    if (option.flag == OptionProgram) {
        if (value.empty()) return "--program takes a path";
        line.program = value;
    }
    return "";
}

} // namespace

std::string ParseCommandLine(const std::vector<std::string>& arguments, uint32_t maxTimeoutMs,
                             TCommandLine& line) {
    // The first problem is told; the rest is still read, for the command's name.
    std::string problem;
    // TakeOption's "" for success may pass through here: problem stays empty, and a later one can
    // still take its place.
    const auto note = [&problem](std::string found) {
        if (problem.empty()) problem = std::move(found);
    };
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Tested before LooksLikeOption, which would take -- for an option; a second -- is an
        // operand.
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (!options || !LooksLikeOption(argument)) {
            if (line.hasCommand) {
                line.arguments.push_back(argument);
            } else {
                line.hasCommand = true;
                line.command = Lower(argument);
                line.commandAsGiven = argument;
            }
            continue;
        }
        std::string name = Lower(argument), value;
        bool hasValue = false;
        // The value is cut from the original argument to keep its case: --program=C:\Dir gives
        // C:\Dir.
        if (const std::size_t equals = name.find('=');
            name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            name.resize(equals);
            hasValue = true;
        }
        if (name == "/?" || name == "-?" || name == "-h") name = "--help";
        if (name == "-v") name = "--version";
        const TOption* option = FindOption(name);
        if (!option) {
            std::vector<std::string_view> names;
            for (const TOption& known : Options)
                names.emplace_back(known.name);
            note("unknown option " + convert::Excerpt(argument) + Suggestion(name, names));
            continue;
        }
        // Given twice, one of the two would be dropped without a word.
        if (line.Has(option->flag)) {
            note(std::string(option->name) + " is given more than once");
            // The repeated option's value is skipped too, else in "--timeout 5s --timeout 6s
            // status" the 6s would be read as the command.
            if (*option->value && !hasValue) ++i;
            continue;
        }
        if (*option->value && !hasValue) {
            if (i + 1 >= arguments.size()) {
                note(std::string(option->name) + " takes a " + Lower(option->value));
                continue;
            }
            // Taken whatever it looks like: "--program --json" makes --json the path.
            value = arguments[++i];
        } else if (!*option->value && hasValue) {
            note(std::string(option->name) + " takes no value");
            continue;
        }
        note(TakeOption(*option, value, maxTimeoutMs, line));
    }
    return problem;
}

} // namespace ctl
