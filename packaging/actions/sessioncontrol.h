// The signed-in users' sessions as an install by the system account reaches them:
// their copies of the service found by process, a stopper run in each as its user
// (this DLL through rundll32, from a copy every user may read, alone in a folder
// nobody else may write), the copies left after it ended by the system account
// itself, and the service started there as that user, on the user's desktop.
#pragma once

#include "packaging/sessions/sessionplan.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace actions {

// Every process of the machine whose program has the service's file name.
std::vector<sessions::TCopy> CopiesOfTheService(const std::string& serviceFileName);

// Whether program is one of programs, by file (any of its names) or by path.
bool AmongPrograms(const std::string& program, const std::vector<std::string>& programs);

sessions::TUser UserOf(uint32_t session);

class TUserSessions final : public sessions::TSessionControl {
  public:
    // actions: this DLL, which the stopper runs.
    TUserSessions(HMODULE actions, std::function<void(const std::string&)> log);
    ~TUserSessions() override;
    TUserSessions(const TUserSessions&) = delete;
    TUserSessions& operator=(const TUserSessions&) = delete;

    sessions::TStopResult StopIn(uint32_t session, uint32_t timeoutMs) override;
    sessions::TLeftovers EndLeftovers(const std::vector<std::string>& programs,
                                      uint32_t timeoutMs) override;
    bool StartIn(uint32_t session, const std::string& program, std::string& reason) override;
    uint64_t NowMs() override;
    void Log(const std::string& line) override;

  private:
    // A copy of this DLL that the session's user may read and nobody else may change,
    // alone in a folder nobody else may write, made at the first stop; empty with
    // reason set when it cannot be made. Both go with this object.
    const std::wstring& Stopper(std::string& reason);

    HMODULE FActions;
    std::function<void(const std::string&)> FLog;
    std::wstring FStopperFolder; // the stopper's folder, of its own
    std::wstring FStopper;
};

} // namespace actions
