#include "timeservice.h"

#include "service/messagecodes.h"
#include "timecalc/secondsclock.h"

#include <atomic>
#include <cstdint>

static_assert(TIMESERVICE_MSG == service::WM_TIMESERVICE);
static_assert(TIMESERVICE_CLOSE == service::TS_CLOSE &&
              TIMESERVICE_GETTIME == service::TS_GETTIME &&
              TIMESERVICE_REGISTER == service::TS_REGISTER &&
              TIMESERVICE_LOCK == service::TS_LOCK && TIMESERVICE_UNLOCK == service::TS_UNLOCK);

extern "C" void TimeServiceDecode(TimeServiceSeconds seconds, TimeServiceDateTime* dateTime) {
    TimeServiceDateTime& t = *dateTime;
    timecalc::SecondsToParts(seconds, t.month, t.day, t.year, t.hour, t.minute, t.second);
}

extern "C" TimeServiceEncodeResult TimeServiceEncode(const TimeServiceDateTime* dateTime,
                                                     TimeServiceSeconds* seconds) {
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

// The service window last found, packed with the thread that owns it, and when
// that owner was last confirmed. A window handle is reused once its window is gone,
// but a handle value carries a 16-bit count of its slot's reuses: the same value
// comes back only after 65,535 further windows have had that slot, which takes
// seconds of nothing but creating windows. Confirming the owner (one query to the
// window system, a tenth of a round trip under Wine) once every RecheckMs therefore
// keeps every send on the window found, at next to no cost. A window that has gone
// makes the send fail, and the search is made anew, which also finds a restarted
// service.
std::atomic<uint64_t> KnownService{0};
std::atomic<ULONGLONG> ConfirmedAt{0};
constexpr ULONGLONG RecheckMs = 20;

uint64_t Pack(HWND window, DWORD thread) {
    return static_cast<uint64_t>(thread) << 32 |
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// Window handles have 32 significant bits; 64-bit Windows sign-extends them.
HWND WindowOf(uint64_t known) {
    // A handle, not a pointer to anything: nothing is lost to the optimiser.
    return reinterpret_cast<HWND>( // NOLINT(performance-no-int-to-ptr)
        static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(known))));
}

HWND FindAndKeep() {
    const HWND found = FindWindowA(TIMESERVICE_CLASS, TIMESERVICE_CAPTION);
    const DWORD thread = found ? GetWindowThreadProcessId(found, nullptr) : 0;
    ConfirmedAt.store(GetTickCount64(), std::memory_order_relaxed);
    KnownService.store(thread ? Pack(found, thread) : 0, std::memory_order_relaxed);
    return thread ? found : nullptr;
}

HWND KnownOrFound() {
    const uint64_t known = KnownService.load(std::memory_order_relaxed);
    if (known) {
        const HWND window = WindowOf(known);
        const ULONGLONG now = GetTickCount64();
        if (now - ConfirmedAt.load(std::memory_order_relaxed) < RecheckMs) return window;
        if (GetWindowThreadProcessId(window, nullptr) == static_cast<DWORD>(known >> 32)) {
            ConfirmedAt.store(now, std::memory_order_relaxed);
            return window;
        }
    }
    return FindAndKeep();
}

} // namespace

extern "C" HWND TimeServiceFind(void) {
    return FindAndKeep();
}

extern "C" TimeServiceStatus TimeServiceRequest(WPARAM code, LPARAM lParam, DWORD timeoutMs,
                                                LRESULT* reply) {
    HWND service = KnownOrFound();
    // A service that ends between the check and the send is looked for once more: a
    // new copy may already be there.
    for (int attempt = 0; service; ++attempt) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutA(service, TIMESERVICE_MSG, code, lParam, SMTO_NORMAL, timeoutMs,
                                &result)) {
            if (reply) *reply = static_cast<LRESULT>(result);
            return TIMESERVICE_OK;
        }
        if (IsWindow(service)) return TIMESERVICE_NO_ANSWER;
        if (attempt == 1) break;
        service = FindAndKeep();
    }
    return TIMESERVICE_NOT_RUNNING;
}

extern "C" TimeServiceStatus TimeServiceGetTime(DWORD timeoutMs, TimeServiceSeconds* seconds) {
    LRESULT reply = 0;
    const TimeServiceStatus status = TimeServiceRequest(TIMESERVICE_GETTIME, 0, timeoutMs, &reply);
    if (status == TIMESERVICE_OK) *seconds = static_cast<TimeServiceSeconds>(reply);
    return status;
}

extern "C" TimeServiceStatus TimeServiceWait(DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!TimeServiceFind()) {
        if (GetTickCount64() >= end) return TIMESERVICE_NOT_RUNNING;
        Sleep(20);
    }
    return TIMESERVICE_OK;
}
#endif
