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

extern "C" void TimeServiceDecode(TimeServiceSeconds seconds, TimeServiceDateTime* t) {
    timecalc::SecondsToParts(seconds, t->month, t->day, t->year, t->hour, t->minute, t->second);
}

extern "C" int TimeServiceEncode(const TimeServiceDateTime* t, TimeServiceSeconds* seconds) {
    if (timecalc::TryPartsToSeconds(t->month, t->day, t->year, t->hour, t->minute, t->second,
                                    *seconds))
        return 0;
    // Only a failure needs telling apart: no such date-time, or one that does not fit.
    return timecalc::IsValidDateTime(t->month, t->day, t->year, t->hour, t->minute, t->second) ? -2
                                                                                               : -1;
}

#ifdef _WIN32
namespace {

// The service window last found, packed with the thread that owns it. A window
// handle can be reused once its window is gone, so the owner is checked before
// every send: a handle now owned by another thread is not the window found, and the
// search is made anew. That also finds a restarted service. The check costs one
// query; a search costs a walk over every top-level window.
std::atomic<uint64_t> KnownService{0};

uint64_t Pack(HWND window, DWORD thread) {
    return static_cast<uint64_t>(thread) << 32 |
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// Window handles have 32 significant bits; 64-bit Windows sign-extends them.
HWND WindowOf(uint64_t known) {
    return reinterpret_cast<HWND>(
        static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(known))));
}

HWND FindAndKeep() {
    const HWND found = FindWindowA(TIMESERVICE_CLASS, TIMESERVICE_CAPTION);
    const DWORD thread = found ? GetWindowThreadProcessId(found, nullptr) : 0;
    KnownService.store(thread ? Pack(found, thread) : 0, std::memory_order_relaxed);
    return thread ? found : nullptr;
}

HWND KnownOrFound() {
    const uint64_t known = KnownService.load(std::memory_order_relaxed);
    if (known) {
        const HWND window = WindowOf(known);
        if (GetWindowThreadProcessId(window, nullptr) == static_cast<DWORD>(known >> 32))
            return window;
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
