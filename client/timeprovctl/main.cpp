// timeprovctl: a command-line client of the time service.
#include "ctl.h"

#include <iostream>

#ifdef _WIN32
namespace {

// The service window and the process it belongs to; nullptr when none runs.
HWND FindService(DWORD& processId) {
    const HWND service = TimeServiceFind();
    // Cleared before the lookup's result is used, so a caller gets 0 when there is no window.
    processId = 0;
    if (service) GetWindowThreadProcessId(service, &processId);
    return service;
}

class TWin32Link final : public ctl::TServiceLink {
  public:
    Status Request(uint32_t code, int32_t lParam, uint32_t timeoutMs, int32_t& reply) override {
        LRESULT result = 0;
        switch (TimeServiceRequest(code, lParam, timeoutMs, &result)) {
        // Only this case writes reply, keeping the low 32 bits of the result; otherwise the
        // caller's value stays as it was.
        case TIMESERVICE_OK: reply = static_cast<int32_t>(result); return Ok;
        case TIMESERVICE_NOT_RUNNING: return NotRunning;
        default: return NoAnswer;
        }
    }
    Status Probe(uint32_t timeoutMs, uint32_t& processId) override {
        DWORD pid = 0;
        const HWND service = FindService(pid);
        if (!service) return NotRunning;
        // Set before the message goes out, so the process is known even when the outcome is
        // NoAnswer.
        processId = pid;
        DWORD_PTR result = 0;
        // Code 0 does nothing and answers 0.
        return SendMessageTimeoutA(service, TIMESERVICE_MSG, 0, 0, SMTO_NORMAL, timeoutMs, &result)
                   ? Ok
                   : NoAnswer;
    }
    Status Stop(uint32_t timeoutMs) override {
        DWORD pid = 0;
        const HWND service = FindService(pid);
        if (!service) return NotRunning;
        // Opened before the close is posted: afterwards the process may be gone and its id reused,
        // while an open handle still refers to the same process.
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        PostMessageA(service, WM_CLOSE, 0, 0);
        bool gone = false;
        if (process) {
            gone = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
            CloseHandle(process);
        } else {
            // Without a handle, the window's disappearance counts as the end. The window is
            // checked before the clock, so a timeout of 0 still gets one check.
            const ULONGLONG end = GetTickCount64() + timeoutMs;
            while (!(gone = !IsWindow(service)) && GetTickCount64() < end)
                Sleep(20);
        }
        return gone ? Ok : NoAnswer;
    }
    bool WaitFor(uint32_t timeoutMs) override {
        return TimeServiceWait(timeoutMs) == TIMESERVICE_OK;
    }
};

} // namespace
#endif

int main(int argc, char** argv) {
    // Must precede all stream use; afterwards C stdio output could appear out of order with these
    // streams.
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef _WIN32
    // Lives until main returns, so the pointer stays valid throughout Run.
    TWin32Link link;
    ctl::TServiceLink* service = &link;
#else
    ctl::TServiceLink* service = nullptr;
#endif
    return ctl::Run(arguments, std::cin, std::cout, std::cerr, service);
}
