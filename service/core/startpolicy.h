// Who could reach a copy started with a given token, and so whether it serves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace service {

// What the token of a process says, and how its integrity level compares with that
// of the user's desktop shell.
struct TTokenFacts {
    bool SystemAccount = false; // S-1-5-18
    bool SessionZero = false;   // the services' session: no user's desktop
    enum class TShellLevel { None, Lower, Equal, Higher };
    TShellLevel Shell = TShellLevel::None; // None: no shell window to compare with
};

// How the shell's integrity level (the RID of its token's mandatory label) stands to
// this copy's; None when either could not be read.
TTokenFacts::TShellLevel CompareShellLevel(std::optional<uint32_t> own,
                                           std::optional<uint32_t> shell);

// The mark on the command line of a copy that the shell started for another: that
// copy serves whatever it finds, so that no chain of starts can form (as when the
// shell itself starts the program above its own level). The switch reader ignores
// it: it holds neither switch.
inline constexpr std::string_view ShellStartMark = "--through-the-shell";

// Whether an argument after the program is the mark.
bool CarriesShellStartMark(std::string_view commandLine);

// The start through the shell, as the service asks it of the system.
class TShellStart {
  public:
    virtual ~TShellStart() = default;
    // Asks the shell to start this program again with the same arguments and the
    // mark; the shell's HRESULT.
    virtual int32_t StartAgain() = 0;
    // Waits a few seconds for the copy the shell started: whether its window came.
    virtual bool NewCopyServes() = 0;
};

inline constexpr int NoUserToServeExitCode = 10;

// How a copy with both switches goes on: it serves (true), or it ends with exitCode.
// Started as the system account or in session 0 it would have a window no user's
// program sees: it ends at once, without taking the guard, with an exit code of its
// own. Started above the level of the user's desktop shell (from an elevated
// installer) it would refuse the messages of the user's normal programs: it starts
// itself again through the shell, at the user's own level, and ends once that copy
// serves; when the shell does not start it (only S_OK is a start) or no copy comes,
// it serves as it is. So does a copy with no shell to compare with (a desktop
// without one, as under Wine, where every process is elevated), and one that the
// shell started.
bool ServesAfterStart(const TTokenFacts& facts, std::string_view commandLine, TShellStart& shell,
                      int& exitCode);

} // namespace service
