// An install by the system account (a deployment tool) reaches no user's desktop:
// each signed-in user's copy of the service is ended, before the files change, by a
// stopper run in that user's session as that user, and the service is started again
// there afterwards. What this plan decides; the system calls are behind
// TSessionControl.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sessions {

// A process running a program of the service's file name, in any folder: an older
// version, this one, a user's own install, or a copy from the archive. program is
// empty where its path could not be read.
struct TCopy {
    uint32_t session = 0;
    std::string program;
    bool operator==(const TCopy&) const = default;
};

// Who is signed in to a session, as its user token says.
enum class TUser { None, SystemAccount, Person };

// One session to stop and start again, and the program to start there.
struct TSessionEntry {
    uint32_t session = 0;
    std::string program;
    bool operator==(const TSessionEntry&) const = default;
};
using TPlan = std::vector<TSessionEntry>;

// Whether a process's program, by its file name (any letter case, any folder), is the
// service's program.
bool IsServiceProgram(std::string_view path, std::string_view serviceFileName);

// What the stop reaches: each person's session with a copy of one of this install's
// programs (isOurs: the program it installs or removes, an older version's it
// replaces), once, in the order first seen, with the program of its first such copy;
// and every other copy in a person's session, which it leaves running (another
// program of the service's file name, or one whose program could not be read).
// Session 0 (the services', where no copy serves) and a session without a user or of
// the system account have none to reach.
struct TFound {
    TPlan plan;
    std::vector<TCopy> left;
};
TFound PlanFor(const std::vector<TCopy>& copies, const std::function<TUser(uint32_t)>& userOf,
               const std::function<bool(const std::string&)>& isOurs);

// For the log: "session 1 (C:\...\timeprov.exe)" for each of the plan, then the copies
// left and why; "no signed-in user's copy" for none of either.
std::string Describe(const TFound& found);

// The same sessions, each to start program.
TPlan WithProgram(TPlan plan, const std::string& program);

// The plan as the installer hands it to its deferred actions, and back: "SESSION|PROGRAM"
// for each, joined by '|' (no path holds one). Nothing when the text is not such a
// list.
std::string Encode(const TPlan& plan);
std::optional<TPlan> Decode(std::string_view text);

// What ending the copies of one session came to.
enum class TStopOutcome {
    Ended,  // none is left there (none ran, or each ended)
    NoUser, // nobody is signed in there any more: the copies went with the session
    Failed, // a copy is left, or the stopper could not run or end in time
};
struct TStopResult {
    TStopOutcome outcome = TStopOutcome::Failed;
    std::string reason; // for the log
};

// The stopper's exit code is this plus the stop command's exit status: its status,
// or none where the code is another (the stopper never ran: the host's own code, a
// crash).
inline constexpr uint32_t StopperExitBase = 0x54500000;
std::optional<int> StopperStatus(uint32_t exitCode);

// The system's error where a session has no user token because nobody is signed in
// there (ERROR_NO_TOKEN).
inline constexpr uint32_t NoTokenError = 1008;

// The stop of a session whose user's token could not be had, by the system's error:
// nobody signed in there any more, or a failure (errorText says why, for the log).
TStopResult WithoutToken(uint32_t error, const std::string& errorText);

// The stop of a session by its stopper's exit code: ended when the stop command
// succeeded, a failure naming what is left (meaning tells a status) or that the stop
// never ran.
TStopResult AfterStopper(uint32_t exitCode, const std::function<std::string(int)>& meaning);

// What the system account's own end of the copies left after the stoppers came to:
// the copies of this install's programs that it ended, and those that still run.
struct TLeftovers {
    std::vector<TCopy> ended;
    std::vector<TCopy> left;
};

// How long the system account waits for the copies it ends, in all.
inline constexpr uint32_t LeftoversTimeoutMs = 5000;

// The sessions as the installer's actions reach them.
class TSessionControl {
  public:
    virtual ~TSessionControl() = default;
    // Ends every copy in the session within the time given, as its user.
    virtual TStopResult StopIn(uint32_t session, uint32_t timeoutMs) = 0;
    // Lists the processes again and ends, as the system account itself, each that
    // runs one of programs (the same file, by any of its names) in any session, within
    // the time given.
    virtual TLeftovers EndLeftovers(const std::vector<std::string>& programs,
                                    uint32_t timeoutMs) = 0;
    // Starts program there as its user, on its desktop; false with the reason.
    virtual bool StartIn(uint32_t session, const std::string& program, std::string& reason) = 0;
    // Milliseconds since an arbitrary start, steadily increasing.
    virtual uint64_t NowMs() = 0;
    virtual void Log(const std::string& line) = 0;
};

// Stops each session of the plan in turn, the stoppers all within timeoutMs, then
// ends the plan's programs left running anywhere as the system account (within
// LeftoversTimeoutMs): whether the operation may go on. A stopper runs as the
// session's user, who may end it with any exit code or keep a window of the
// service's class and caption that ignores the close, so what it says is only
// logged: only a copy of one of the plan's programs that still runs after the
// system account's own end fails the operation (the rollback starts the service
// again in the plan's sessions).
bool StopEverySession(const TPlan& plan, uint32_t timeoutMs, TSessionControl& control);

// Starts the service in each session of the plan. A start that fails is logged and
// fails nothing: the user's next log-on starts it.
void StartEverySession(const TPlan& plan, TSessionControl& control);

} // namespace sessions
