#include "sessionplan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

namespace sessions {
namespace {

constexpr char Separator = '|';

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string SessionName(uint32_t session) {
    return "session " + std::to_string(session);
}

} // namespace

bool IsServiceProgram(std::string_view path, std::string_view serviceFileName) {
    // A bare file name has no slash and is compared whole; "C:\a\b.exe" is cut to "b.exe".
    const std::size_t slash = path.find_last_of("\\/");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The four-iterator form also requires equal lengths, so a name that merely begins like the
    // service's does not match.
    return std::equal(name.begin(), name.end(), serviceFileName.begin(), serviceFileName.end(),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

TFound PlanFor(const std::vector<TCopy>& copies, const std::function<TUser(uint32_t)>& userOf,
               const std::function<bool(const std::string&)>& isOurs) {
    TFound found;
    std::vector<std::pair<uint32_t, bool>> reachable; // each session once: whether a person's
    for (const TCopy& copy : copies) {
        auto known = std::find_if(reachable.begin(), reachable.end(),
                                  [&](const auto& s) { return s.first == copy.session; });
        if (known == reachable.end())
            known = reachable.insert(
                reachable.end(),
                {copy.session, copy.session != 0 && userOf(copy.session) == TUser::Person});
        if (!known->second) continue;
        if (copy.program.empty() || !isOurs(copy.program)) {
            found.left.push_back(copy);
            continue;
        }
        const bool planned = std::any_of(found.plan.begin(), found.plan.end(),
                                         [&](const auto& e) { return e.session == copy.session; });
        if (!planned) found.plan.push_back({copy.session, copy.program});
    }
    return found;
}

std::string Describe(const TFound& found) {
    if (found.plan.empty() && found.left.empty()) return "no signed-in user's copy";
    std::string text;
    for (const TSessionEntry& entry : found.plan)
        text +=
            (text.empty() ? "" : ", ") + SessionName(entry.session) + " (" + entry.program + ")";
    if (found.plan.empty()) text = "none of this package's programs runs";
    for (std::size_t i = 0; i < found.left.size(); ++i) {
        const TCopy& copy = found.left[i];
        text += (i == 0 ? "; left running: " : ", ") + SessionName(copy.session) + "'s " +
                (copy.program.empty() ? std::string("copy (its program cannot be read)")
                                      : copy.program + " (not this package's program)");
    }
    return text;
}

TPlan WithProgram(TPlan plan, const std::string& program) {
    for (TSessionEntry& entry : plan)
        entry.program = program;
    return plan;
}

std::string Encode(const TPlan& plan) {
    std::string text;
    for (const TSessionEntry& entry : plan) {
        // Sessions 1 and 2 with a.exe become "1|a.exe|2|a.exe"; an empty plan becomes empty text,
        // which Decode reads back as an empty plan.
        if (!text.empty()) text += Separator;
        text += std::to_string(entry.session) + Separator + entry.program;
    }
    return text;
}

std::optional<TPlan> Decode(std::string_view text) {
    TPlan plan;
    while (!text.empty()) {
        const std::size_t end = text.find(Separator);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view number = text.substr(0, end);
        uint32_t session = 0;
        const auto [last, error] =
            std::from_chars(number.data(), number.data() + number.size(), session);
        // from_chars stops at the first character that is no digit, so "1x" leaves last short of
        // the end; a number beyond 32 bits sets error.
        if (number.empty() || error != std::errc() || last != number.data() + number.size())
            return std::nullopt;
        text.remove_prefix(end + 1);
        const std::size_t next = text.find(Separator);
        const std::string_view program = text.substr(0, next);
        if (program.empty()) return std::nullopt;
        plan.push_back({session, std::string(program)});
        if (next == std::string_view::npos) break;
        text.remove_prefix(next + 1);
        // A separator after a program promises another entry, so "1|a.exe|" is refused.
        if (text.empty()) return std::nullopt;
    }
    return plan;
}

std::optional<int> StopperStatus(uint32_t exitCode) {
    constexpr uint32_t LastStatus = 255;
    // The lower bound is tested first, because the unsigned subtraction would wrap below the base.
    // 0x54500003 gives status 3.
    if (exitCode < StopperExitBase || exitCode - StopperExitBase > LastStatus) return std::nullopt;
    return static_cast<int>(exitCode - StopperExitBase);
}

TStopResult WithoutToken(uint32_t error, const std::string& errorText) {
    if (error == NoTokenError) return {TStopOutcome::NoUser, ""};
    return {TStopOutcome::Failed, "cannot reach its user: " + errorText};
}

TStopResult AfterStopper(uint32_t exitCode, const std::function<std::string(int)>& meaning) {
    const std::optional<int> status = StopperStatus(exitCode);
    if (!status) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
        return {TStopOutcome::Failed,
                std::string("the stop there did not run (exit code ") + code + ")"};
    }
    if (*status == 0) return {TStopOutcome::Ended, ""};
    return {TStopOutcome::Failed, "a copy is left: " + meaning(*status) + " (exit status " +
                                      std::to_string(*status) + ")"};
}

bool StopEverySession(const TPlan& plan, uint32_t timeoutMs, TSessionControl& control) {
    if (plan.empty()) return true;
    const uint64_t start = control.NowMs();
    std::vector<std::string> programs;
    for (const TSessionEntry& entry : plan) {
        if (std::find(programs.begin(), programs.end(), entry.program) == programs.end())
            programs.push_back(entry.program);
        const uint64_t spent = control.NowMs() - start;
        if (spent >= timeoutMs) {
            control.Log(SessionName(entry.session) + ": no time left for the stop there");
            continue;
        }
        const TStopResult result =
            control.StopIn(entry.session, static_cast<uint32_t>(timeoutMs - spent));
        switch (result.outcome) {
        case TStopOutcome::Ended: control.Log(SessionName(entry.session) + ": ended"); break;
        case TStopOutcome::NoUser:
            control.Log(SessionName(entry.session) + ": nobody signed in any more");
            break;
        case TStopOutcome::Failed:
            control.Log(SessionName(entry.session) + ": " + result.reason);
            break;
        }
    }
    const TLeftovers leftovers = control.EndLeftovers(programs, LeftoversTimeoutMs);
    for (const TCopy& copy : leftovers.ended)
        control.Log(SessionName(copy.session) + ": " + copy.program +
                    " was still running: ended by the system account");
    for (const TCopy& copy : leftovers.left)
        control.Log(SessionName(copy.session) + ": " + copy.program +
                    " still runs: the system account could not end it");
    return leftovers.left.empty();
}

void StartEverySession(const TPlan& plan, TSessionControl& control) {
    for (const TSessionEntry& entry : plan) {
        // Fresh for each entry, so a reason from one session never shows in another's line.
        std::string reason;
        control.Log(SessionName(entry.session) + ": " +
                    (control.StartIn(entry.session, entry.program, reason)
                         ? "started " + entry.program
                         : "cannot start " + entry.program + ": " + reason +
                               "; the user's next log-on starts it"));
    }
}

} // namespace sessions
