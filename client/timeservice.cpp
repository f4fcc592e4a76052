#include "timeservice.h"

#include "send.h"

#include "protocol/protocol.h"
#include "timecalc/secondsclock.h"

#include <atomic>
#include <string_view>
#include <type_traits>

// The C header for client writers stands alone; it must say what the protocol says.
static_assert(TIMESERVICE_MSG == protocol::WM_TIMESERVICE);
static_assert(TIMESERVICE_CLOSE == protocol::TS_CLOSE &&
              TIMESERVICE_GETTIME == protocol::TS_GETTIME &&
              TIMESERVICE_REGISTER == protocol::TS_REGISTER &&
              TIMESERVICE_LOCK == protocol::TS_LOCK && TIMESERVICE_UNLOCK == protocol::TS_UNLOCK);
static_assert(std::string_view(TIMESERVICE_CLASS) == protocol::ServiceClassName &&
              std::string_view(TIMESERVICE_CAPTION) == protocol::ServiceCaption);
static_assert(std::is_same_v<TimeServiceSeconds, protocol::TimeSeconds>);
// The header's version is the project's.
static_assert(TIMESERVICE_VERSION_MAJOR == TP_VERSION_MAJOR &&
                  TIMESERVICE_VERSION_MINOR == TP_VERSION_MINOR &&
                  TIMESERVICE_VERSION_PATCH == TP_VERSION_PATCH,
              "client/timeservice.h gives another version than the project's");

extern "C" TimeServiceUInt32 TIMESERVICE_CALL TimeServiceVersion(void) {
    return TIMESERVICE_VERSION;
}

extern "C" void TIMESERVICE_CALL TimeServiceDecode(TimeServiceSeconds seconds,
                                                   TimeServiceDateTime* dateTime) {
    if (!dateTime) return;
    TimeServiceDateTime& t = *dateTime;
    timecalc::SecondsToParts(seconds, t.month, t.day, t.year, t.hour, t.minute, t.second);
}

extern "C" TimeServiceEncodeResult TIMESERVICE_CALL
TimeServiceEncode(const TimeServiceDateTime* dateTime, TimeServiceSeconds* seconds) {
    if (!dateTime || !seconds) return TIMESERVICE_ENCODE_NULL_POINTER;
    const TimeServiceDateTime& t = *dateTime;
    if (timecalc::TryPartsToSeconds(t.month, t.day, t.year, t.hour, t.minute, t.second, *seconds))
        return TIMESERVICE_ENCODED;
    // Only a failure needs telling apart: no such date-time, or one that does not fit.
    return timecalc::IsValidDateTime(t.month, t.day, t.year, t.hour, t.minute, t.second)
               ? TIMESERVICE_OUT_OF_RANGE
               : TIMESERVICE_NO_SUCH_DATETIME;
}

#ifdef _WIN32
namespace {

std::atomic<timeservice_detail::TSend> Send{&SendMessageTimeoutA};

// The service window last found. A send to it that fails other than by a time-out
// means it has gone: the search is made once more, which also finds a restarted
// service. (A handle value comes back for another window only after 65,535 further
// windows have had its slot.)
std::atomic<HWND> KnownService{nullptr};

// A process handle, closed once (the library links nothing of platform's owners).
struct TProcess {
    explicit TProcess(HANDLE process) noexcept : handle(process) {}
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;
    ~TProcess() {
        if (handle) CloseHandle(handle);
    }
    const HANDLE handle;
};

// Whether the process of a window has ended or is ending: a send to a window that
// is going may be refused like one to a window this program may not reach.
bool OwnerIsGone(HWND window) {
    DWORD processId = 0;
    if (!GetWindowThreadProcessId(window, &processId) || !processId) return true;
    const TProcess process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process.handle) return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    return WaitForSingleObject(process.handle, 0) == WAIT_OBJECT_0;
}

HWND FindAndKeep() {
    const HWND found = FindWindowA(TIMESERVICE_CLASS, TIMESERVICE_CAPTION);
    KnownService.store(found, std::memory_order_relaxed);
    return found;
}

} // namespace

timeservice_detail::TSend timeservice_detail::ExchangeSend(TSend send) noexcept {
    return Send.exchange(send);
}

extern "C" HWND TIMESERVICE_CALL TimeServiceFind(void) {
    return FindAndKeep();
}

TimeServiceStatus timeservice_detail::RequestTo(HWND window, WPARAM code, LPARAM lParam,
                                                DWORD timeoutMs, LRESULT* reply) noexcept {
    DWORD_PTR result = 0;
    SetLastError(ERROR_SUCCESS);
    if (Send.load(std::memory_order_relaxed)(window, TIMESERVICE_MSG, code, lParam, SMTO_NORMAL,
                                             timeservice_detail::Bounded(timeoutMs), &result)) {
        if (reply) *reply = static_cast<LRESULT>(result);
        return TIMESERVICE_OK;
    }
    // Only a time-out is a service that does not answer; the request may still be
    // handled later.
    const DWORD error = GetLastError();
    if (error == ERROR_TIMEOUT) return TIMESERVICE_NO_ANSWER;
    // The window is there, but the system keeps this program from it: a copy
    // started elevated, or as another account, refuses a normal program's sends.
    if (error == ERROR_ACCESS_DENIED && IsWindow(window) && !OwnerIsGone(window))
        return TIMESERVICE_ACCESS_DENIED;
    return TIMESERVICE_NOT_RUNNING;
}

extern "C" TimeServiceStatus TIMESERVICE_CALL TimeServiceRequest(WPARAM code, LPARAM lParam,
                                                                 DWORD timeoutMs, LRESULT* reply) {
    HWND service = KnownService.load(std::memory_order_relaxed);
    if (!service) service = FindAndKeep();
    for (int attempt = 0; service; ++attempt) {
        const TimeServiceStatus status =
            timeservice_detail::RequestTo(service, code, lParam, timeoutMs, reply);
        if (status != TIMESERVICE_NOT_RUNNING || attempt == 1) return status;
        // Gone or going: a new copy may already be there.
        service = FindAndKeep();
    }
    return TIMESERVICE_NOT_RUNNING;
}

extern "C" TimeServiceStatus TIMESERVICE_CALL TimeServiceGetTime(DWORD timeoutMs,
                                                                 TimeServiceSeconds* seconds) {
    if (!seconds) return TIMESERVICE_NULL_POINTER;
    LRESULT reply = 0;
    const TimeServiceStatus status = TimeServiceRequest(TIMESERVICE_GETTIME, 0, timeoutMs, &reply);
    if (status == TIMESERVICE_OK) *seconds = static_cast<TimeServiceSeconds>(reply);
    return status;
}

extern "C" TimeServiceStatus TIMESERVICE_CALL TimeServiceWait(DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!TimeServiceFind()) {
        if (GetTickCount64() >= end) return TIMESERVICE_NOT_RUNNING;
        Sleep(20);
    }
    return TIMESERVICE_OK;
}

extern "C" const char* TIMESERVICE_CALL TimeServiceStatusText(TimeServiceStatus status) {
    switch (status) {
    case TIMESERVICE_OK: return "the time service answered";
    case TIMESERVICE_NOT_RUNNING: return "the time service is not running";
    case TIMESERVICE_NO_ANSWER: return "the time service did not answer in time";
    case TIMESERVICE_ACCESS_DENIED:
        return "the time service runs out of this program's reach (at a higher integrity "
               "level, or as another account)";
    case TIMESERVICE_NULL_POINTER: return "an output pointer was NULL; nothing was sent";
    }
    return "unknown status";
}
#endif
