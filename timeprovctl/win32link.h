// How timeprovctl reaches the service on Windows: every window of the service's class
// and caption, top-level or a child of another window, known as the service's by its
// process's program; for close and stop each in turn until none is left.
#pragma once

#include "platform/handle.h"
#include "servicelink.h"

#include <windows.h>

#include <string>
#include <vector>

namespace ctl {

// The full path of a process's program (UTF-8), where this program may read it; empty
// otherwise.
std::string ProgramOf(DWORD processId);

// The service's version where the program's (UTF-8) version record is the service's
// (ServiceVersionIn); empty otherwise, and where it cannot be read.
std::string ServiceVersionOf(const std::string& program);

class TWin32Link : public TServiceLink {
  public:
    Status Request(uint32_t code, int32_t lParam, uint32_t timeoutMs, int32_t& reply) override;
    Status Probe(uint32_t timeoutMs, TProcess& process) override;
    TProcess Found() override;
    Status End(bool forced, uint32_t timeoutMs, TProcess& found, std::vector<TProcess>& ended,
               std::string& failure) override;
    bool WaitFor(uint32_t timeoutMs) override;
    bool Launch(const std::string& program, std::string& failure) override;
    bool Startable(const std::string& program, std::string& failure) override;
    bool EndLaunched() override;
    std::string DefaultProgram() override;
    bool SameProgram(const std::string& a, const std::string& b) override;
    void KnowServiceBy(const std::string& program) override;
    std::vector<TProcess> Others() override;

    TWin32Link() = default;
    TWin32Link(const TWin32Link&) = delete;
    TWin32Link& operator=(const TWin32Link&) = delete;
    virtual ~TWin32Link();

  protected:
    // Asks the window to close whatever its locks, with a WM_CLOSE sent within the
    // time given; FALSE with the thread's last error set when it cannot be sent or
    // no answer came in time (ERROR_TIMEOUT).
    virtual BOOL SendClose(HWND window, DWORD timeoutMs);
    // Sends the window the close request within the time given; FALSE as SendClose.
    BOOL SendCloseRequest(HWND window, DWORD timeoutMs);
    // Whether the system marks the window hung (its thread has handled no message for
    // a while), so that a send gives up at once.
    virtual bool MarkedHung(HWND window);

  private:
    // A window of the service's class and caption and its process.
    struct TWindowFound {
        HWND window;
        TProcess process;
    };
    // The first window of the service's program, or none; the others' processes go to
    // FOthers.
    TWindowFound FindService();
    bool OfTheService(const TProcess& process);

    platform::THandle FLaunched;        // the process the last Launch started
    std::vector<std::string> FPrograms; // the service's besides DefaultProgram
    std::vector<TProcess> FOthers;      // as FindService last found them
};

} // namespace ctl
