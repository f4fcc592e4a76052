/*
 * Finds the time service's window, sends it requests, and turns each outcome into a link status.
 * Request and WaitFor go through the client library; Probe and Stop find the window afresh and
 * also identify its process. Stop posts a close message and then waits on the process itself, so
 * Ok there means that the process has ended, not merely that its window has gone.
 */
#include "win32link.h"

#include <string>

namespace ctl {
namespace {

std::string ErrorText(DWORD error) {
    char text[256] = "";
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, text, sizeof text, nullptr);
    // A failed lookup gives n = 0 and so an empty message, which gets the fallback text below.
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "system error";
    return message + " (" + std::to_string(error) + ")";
}

// Owns a process handle opened only for waiting. It is null when the id is 0 or the open fails, so
// Get must be checked.
class TProcessHandle {
  public:
    explicit TProcessHandle(DWORD processId)
        : FHandle(processId ? OpenProcess(SYNCHRONIZE, FALSE, processId) : nullptr) {}
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;
    ~TProcessHandle() {
        if (FHandle) CloseHandle(FHandle);
    }
    HANDLE Get() const { return FHandle; }

  private:
    HANDLE FHandle;
};

DWORD ProcessOf(HWND window) {
    // Stays 0 if the window no longer exists; Stop relies on that.
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

} // namespace

TServiceLink::Status TWin32Link::Request(uint32_t code, int32_t lParam, uint32_t timeoutMs,
                                         int32_t& reply) {
    LRESULT result = 0;
    switch (TimeServiceRequest(code, lParam, timeoutMs, &result)) {
    case TIMESERVICE_OK: reply = static_cast<int32_t>(result); return Ok;
    case TIMESERVICE_NOT_RUNNING: return NotRunning;
    // A refused send (TIMESERVICE_ACCESS_DENIED) also ends here, and reply is left untouched.
    default: return NoAnswer;
    }
}

TServiceLink::Status TWin32Link::Probe(uint32_t timeoutMs, uint32_t& processId) {
    const HWND service = TimeServiceFind();
    if (!service) return NotRunning;
    // Set before the send, so the caller has the id even when the answer is NoAnswer.
    processId = ProcessOf(service);
    DWORD_PTR result = 0;
    // Code 0 does nothing and answers 0.
    return SendMessageTimeoutA(service, TIMESERVICE_MSG, 0, 0, SMTO_NORMAL, timeoutMs, &result)
               ? Ok
               : NoAnswer;
}

TServiceLink::Status TWin32Link::Stop(uint32_t timeoutMs, std::string& failure) {
    // A window that goes between the search and the check is looked for once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const HWND service = TimeServiceFind();
        if (!service) return NotRunning;
        const DWORD processId = ProcessOf(service);
        // Opened first: while the handle is open, its id cannot pass to another
        // process, so a window that still names it is the service's.
        const TProcessHandle process(processId);
        if (ProcessOf(service) != processId || !processId) continue;
        if (!process.Get()) {
            failure = "cannot open the time service's process: " + ErrorText(GetLastError());
            return NoAnswer;
        }
        if (!PostClose(service)) {
            failure = "cannot ask the time service to end: " + ErrorText(GetLastError());
            return NoAnswer;
        }
        // The timeout covers only this wait. When it runs out, failure stays as the caller passed
        // it.
        return WaitForSingleObject(process.Get(), timeoutMs) == WAIT_OBJECT_0 ? Ok : NoAnswer;
    }
    // Both attempts lost their window before its owner could be confirmed.
    return NotRunning;
}

bool TWin32Link::WaitFor(uint32_t timeoutMs) {
    return TimeServiceWait(timeoutMs) == TIMESERVICE_OK;
}

BOOL TWin32Link::PostClose(HWND window) {
    return PostMessageA(window, WM_CLOSE, 0, 0);
}

} // namespace ctl
