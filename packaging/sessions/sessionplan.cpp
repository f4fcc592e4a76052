#include "sessionplan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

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
    const std::size_t slash = path.find_last_of("\\/");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::equal(name.begin(), name.end(), serviceFileName.begin(), serviceFileName.end(),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

TPlan PlanFor(const std::vector<TCopy>& copies, const std::function<TUser(uint32_t)>& userOf,
              const std::string& installed) {
    TPlan plan;
    std::vector<uint32_t> seen;
    for (const TCopy& copy : copies) {
        if (std::find(seen.begin(), seen.end(), copy.session) != seen.end()) continue;
        seen.push_back(copy.session);
        if (copy.session == 0 || userOf(copy.session) != TUser::Person) continue;
        plan.push_back({copy.session, copy.program.empty() ? installed : copy.program});
    }
    return plan;
}

TPlan WithProgram(TPlan plan, const std::string& program) {
    for (TSessionEntry& entry : plan)
        entry.program = program;
    return plan;
}

std::string Encode(const TPlan& plan) {
    std::string text;
    for (const TSessionEntry& entry : plan) {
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
        if (number.empty() || error != std::errc() || last != number.data() + number.size())
            return std::nullopt;
        text.remove_prefix(end + 1);
        const std::size_t next = text.find(Separator);
        const std::string_view program = text.substr(0, next);
        if (program.empty()) return std::nullopt;
        plan.push_back({session, std::string(program)});
        if (next == std::string_view::npos) break;
        text.remove_prefix(next + 1);
        if (text.empty()) return std::nullopt;
    }
    return plan;
}

std::optional<int> StopperStatus(uint32_t exitCode) {
    constexpr uint32_t LastStatus = 255;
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
    const uint64_t start = control.NowMs();
    for (const TSessionEntry& entry : plan) {
        const uint64_t spent = control.NowMs() - start;
        if (spent >= timeoutMs) {
            control.Log(SessionName(entry.session) + ": no time left to end its copy");
            return false;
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
            return false;
        }
    }
    return true;
}

void StartEverySession(const TPlan& plan, TSessionControl& control) {
    for (const TSessionEntry& entry : plan) {
        std::string reason;
        control.Log(SessionName(entry.session) + ": " +
                    (control.StartIn(entry.session, entry.program, reason)
                         ? "started " + entry.program
                         : "cannot start " + entry.program + ": " + reason +
                               "; the user's next log-on starts it"));
    }
}

} // namespace sessions
