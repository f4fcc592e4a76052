// Who could reach a copy started with a given token, and so whether it serves.
#pragma once

namespace service {

// What the token of a process says, and how its integrity level compares with that
// of the user's desktop shell.
struct TTokenFacts {
    bool SystemAccount = false; // S-1-5-18
    bool SessionZero = false;   // the services' session: no user's desktop
    bool Elevated = false;      // an administrator's full token
    enum class TShellLevel { None, Lower, Equal, Higher };
    TShellLevel Shell = TShellLevel::None; // None: no shell window to compare with
};

// How a copy started with this token goes on. Started as the system account or in
// session 0 it would have a window no user's program sees: it ends at once, without
// taking the guard, with an exit code of its own. Started above the level of the
// user's desktop shell (from an elevated installer) it would refuse the messages of
// the user's normal programs: it starts itself again through the shell, at the
// user's own level, and ends. Without a shell to compare with (a desktop without
// one, as under Wine) it serves as it is.
enum class TServiceStart { Serve, NoUserToServe, AgainThroughTheShell };
inline constexpr int NoUserToServeExitCode = 10;

constexpr TServiceStart DecideServiceStart(const TTokenFacts& facts) noexcept {
    if (facts.SystemAccount || facts.SessionZero) return TServiceStart::NoUserToServe;
    if (facts.Shell == TTokenFacts::TShellLevel::Lower) return TServiceStart::AgainThroughTheShell;
    return TServiceStart::Serve;
}

} // namespace service
