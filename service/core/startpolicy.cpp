/*
 * Decides from the token's facts and the command line whether this copy serves, asking the shell
 * for a new start only when neither settles it.
 */
#include "startpolicy.h"

#include "switches.h"

namespace service {

TTokenFacts::TShellLevel CompareShellLevel(std::optional<uint32_t> own,
                                           std::optional<uint32_t> shell) {
    using L = TTokenFacts::TShellLevel;
    if (!own || !shell) return L::None;
    return *shell < *own ? L::Lower : *shell == *own ? L::Equal : L::Higher;
}

bool CarriesShellStartMark(std::string_view commandLine) {
    const std::vector<std::string> arguments = SplitCommandLine(commandLine);
    // Starts at 1 because argument 0 is the program.
    for (std::size_t k = 1; k < arguments.size(); ++k)
        if (arguments[k] == ShellStartMark) return true;
    return false;
}

bool ServesAfterStart(const TTokenFacts& facts, std::string_view commandLine, TShellStart& shell,
                      int& exitCode) {
    exitCode = 0;
    if (facts.SystemAccount || facts.SessionZero) {
        exitCode = NoUserToServeExitCode;
        return false;
    }
    // Only a shell below this copy's level leads on to a new start; None, Equal and Higher all
    // serve here.
    if (facts.Shell != TTokenFacts::TShellLevel::Lower || CarriesShellStartMark(commandLine))
        return true;
    // S_OK; S_FALSE (1) is a success code with which the shell started nothing.
    constexpr int32_t Started = 0;
    // The order matters: the wait for the new copy happens only after StartAgain returned 0.
    return !(shell.StartAgain() == Started && shell.NewCopyServes());
}

} // namespace service
