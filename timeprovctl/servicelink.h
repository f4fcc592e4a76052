// How timeprovctl's commands reach the service; absent where there is none (natively).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

// A process of the service as the system names it.
struct TProcess {
    uint32_t id = 0;  // 0: not known
    std::string path; // its program's full path in UTF-8; empty where it cannot be read
    // Where its program's version record is the service's: the version it gives
    // ("1.3.0"). Any program may copy the record, so it words messages and decides
    // nothing.
    std::string serviceVersion;
};

class TServiceLink {
  public:
    enum Status {
        Ok,
        NotRunning,   // no copy: neither a window nor the single-instance guard
        NoAnswer,     // the window did not answer in time
        NoWindow,     // a copy holds the guard but has no window to ask
        AccessDenied, // a copy this program may not send to (another level or account)
        NotEnded,     // asked to end, its process was still there after the timeout
        Hung,         // asked to end, the system gave up at once: it marks the window hung
        OtherProgram, // only windows of the service's class and caption of another program
    };
    virtual Status Request(uint32_t code, int32_t lParam, uint32_t timeoutMs, int32_t& reply) = 0;
    // Whether a service answers a request that does nothing, and its process (where
    // a window names one).
    virtual Status Probe(uint32_t timeoutMs, TProcess& process) = 0;
    // The process of the service's window, without asking it anything, or else of
    // another program's window of its class and caption; none: id 0.
    virtual TProcess Found() = 0;
    // The service is known by its program: a window of its class and caption whose
    // process runs another program is another program's, never asked, answered as the
    // time or ended. By default the program beside this one (DefaultProgram) and the
    // ones installs put (the registry's); this one too where a command names one
    // (UTF-8).
    virtual void KnowServiceBy(const std::string& program) = 0;
    // The processes of other programs' windows of the service's class and caption, as
    // last looked at.
    virtual std::vector<TProcess> Others() = 0;
    // Asks the service to end, forced by WM_CLOSE whatever its locks or by a close
    // request, and waits up to timeoutMs until its process has gone; then the next,
    // until no window of the service's program is left (another program's is left
    // alone: Others). ended lists the processes that ended, process
    // the one the status is about. An ask that could not be made at all sets failure,
    // which is then reported as it stands.
    virtual Status End(bool forced, uint32_t timeoutMs, TProcess& process,
                       std::vector<TProcess>& ended, std::string& failure) = 0;
    // Waits until a window of the service's program exists.
    virtual bool WaitFor(uint32_t timeoutMs) = 0;
    // Starts program (UTF-8) with /C /I, on its own, with no console and no handle of
    // ours; false with the reason when it cannot be started.
    virtual bool Launch(const std::string& program, std::string& failure) = 0;
    // Ends the program the last Launch started if it still runs (one that never showed
    // the service's window); whether it still ran.
    virtual bool EndLaunched() = 0;
    // Whether program (UTF-8) is there and is a Windows program, as far as can be told
    // without starting it; false with the reason.
    virtual bool Startable(const std::string& program, std::string& failure) = 0;
    // The service's program where the archive and the packages put it: beside this
    // one.
    virtual std::string DefaultProgram() = 0;
    // Whether two paths (UTF-8) name one program file.
    virtual bool SameProgram(const std::string& a, const std::string& b) = 0;

  protected:
    ~TServiceLink() = default;
};

} // namespace ctl
