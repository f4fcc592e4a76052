#include "timeservice.h"

#include "service/messagecodes.h"
#include "timecalc/secondsclock.h"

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
extern "C" HWND TimeServiceFind(void) {
    return FindWindowA(TIMESERVICE_CLASS, TIMESERVICE_CAPTION);
}

extern "C" TimeServiceStatus TimeServiceRequest(WPARAM code, LPARAM lParam, DWORD timeoutMs,
                                                LRESULT* reply) {
    const HWND service = TimeServiceFind();
    if (!service) return TIMESERVICE_NOT_RUNNING;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(service, TIMESERVICE_MSG, code, lParam, SMTO_NORMAL, timeoutMs,
                             &result))
        return IsWindow(service) ? TIMESERVICE_NO_ANSWER : TIMESERVICE_NOT_RUNNING;
    if (reply) *reply = static_cast<LRESULT>(result);
    return TIMESERVICE_OK;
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
