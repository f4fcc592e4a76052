// A service as the tool's commands see it through their link, set by each test.
#pragma once

#include "ctl_fixture.h"
#include "timeprovctl/servicelink.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ctl_test {

// A service as the commands see it through their link. Answer is what every call
// finds; a start makes the service answer, unless Starts says otherwise.
class TFakeLink final : public ctl::TServiceLink {
  public:
    Status Answer = Ok;
    int32_t Reply = 0;
    std::vector<std::pair<uint32_t, int32_t>> Requests;
    uint32_t LastTimeout = 0;
    std::string EndFailure, LaunchFailure;
    std::vector<bool> Ends;                 // forced or not
    std::vector<ctl::TProcess> EndedBefore; // ended before the one the status End gives is about
    std::vector<std::string> Launched;
    bool Starts = true;
    bool LaunchedRuns = true; // a program started that shows no window still runs
    int EndsOfLaunched = 0;
    ctl::TProcess Process{812, "C:\\Programs\\Timeprovider\\timeprov.exe", ""};
    // What an end finds where it differs from Answer: a locked copy refuses a close, a
    // stopped process never ends.
    std::optional<Status> CloseAnswer, StopAnswer;

    Status Request(uint32_t code, int32_t lParam, uint32_t timeoutMs, int32_t& reply) override {
        Requests.emplace_back(code, lParam);
        LastTimeout = timeoutMs;
        reply = Reply;
        return Answer;
    }
    Status Probe(uint32_t timeoutMs, ctl::TProcess& process) override {
        LastTimeout = timeoutMs;
        if (Answer != NotRunning && Answer != NoWindow) process = Process;
        return Answer;
    }
    Status End(bool forced, uint32_t timeoutMs, ctl::TProcess& process,
               std::vector<ctl::TProcess>& ended, std::string& failure) override {
        Ends.push_back(forced);
        LastTimeout = timeoutMs;
        failure = EndFailure;
        ended = EndedBefore;
        if (Answer != NotRunning && Answer != NoWindow) process = Process;
        const Status found = forced ? StopAnswer.value_or(Answer) : CloseAnswer.value_or(Answer);
        // As the real link does: what ended lists the last copy too.
        if (found == Ok) {
            ended.push_back(Process);
            Answer = NotRunning;
        }
        return found;
    }
    ctl::TProcess Found() override {
        return Answer != NotRunning && Answer != NoWindow ? Process : ctl::TProcess{};
    }
    bool WaitFor(uint32_t timeoutMs) override {
        LastTimeout = timeoutMs;
        return Answer != NotRunning && Answer != NoWindow; // a window, answering or not
    }
    bool Launch(const std::string& program, std::string& failure) override {
        Launched.push_back(program);
        failure = LaunchFailure;
        if (failure.empty() && Starts) Answer = Ok;
        return failure.empty();
    }
    bool EndLaunched() override {
        ++EndsOfLaunched;
        return LaunchedRuns;
    }
    bool Startable(const std::string& program, std::string& failure) override {
        failure = program == Unstartable   ? "The system cannot find the file specified (2)"
                  : program == NotAProgram ? "it is not a Windows program"
                  : program == AFolder     ? "it is a folder, not a program"
                                           : "";
        return failure.empty();
    }
    std::string DefaultProgram() override { return "C:\\Programs\\Timeprovider\\timeprov.exe"; }
    bool SameProgram(const std::string& a, const std::string& b) override { return a == b; }
    void KnowServiceBy(const std::string& program) override { KnownBy.push_back(program); }
    std::vector<ctl::TProcess> Others() override { return Impostors; }
    std::vector<std::string> KnownBy;
    std::vector<ctl::TProcess> Impostors; // other programs' windows of the service's name
    static constexpr const char* Unstartable = "C:\\nonexistent.exe";
    static constexpr const char* NotAProgram = "C:\\windows\\win.ini";
    static constexpr const char* AFolder = "C:\\windows";
};

inline TRun RunWith(TFakeLink& link, const std::vector<std::string>& arguments) {
    test_support::TTextInput in("");
    std::ostringstream out, err;
    const int status = ctl::Run(arguments, in, out, err, &link);
    return {status, out.str(), err.str()};
}

} // namespace ctl_test
