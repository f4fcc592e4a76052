// The signed-in users' sessions as an install by the system account reaches them:
// their copies of the service found by process, a stopper run in each as its user
// (this DLL through rundll32, from a copy every user may read), and the service
// started there as that user, on the user's desktop.
#pragma once

#include "packaging/sessions/sessionplan.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace actions {

// Every process of the machine whose program has the service's file name.
std::vector<sessions::TCopy> CopiesOfTheService(const std::string& serviceFileName);

sessions::TUser UserOf(uint32_t session);

class TUserSessions final : public sessions::TSessionControl {
  public:
    // actions: this DLL, which the stopper runs.
    TUserSessions(HMODULE actions, std::function<void(const std::string&)> log);
    ~TUserSessions() override;
    TUserSessions(const TUserSessions&) = delete;
    TUserSessions& operator=(const TUserSessions&) = delete;

    sessions::TStopResult StopIn(uint32_t session, uint32_t timeoutMs) override;
    bool StartIn(uint32_t session, const std::string& program, std::string& reason) override;
    uint64_t NowMs() override;
    void Log(const std::string& line) override;

  private:
    // A copy of this DLL that the session's user may read and nobody else may change,
    // made at the first stop; empty with reason set when it cannot be made.
    const std::wstring& Stopper(std::string& reason);

    HMODULE FActions;
    std::function<void(const std::string&)> FLog;
    std::wstring FStopper;
};

} // namespace actions
