/* A client linked the way an MSVC project links: against timeservice.lib by an
   MSVC-style linker, compiled with stdcall as the default convention (/Gz), with no C
   runtime. Prints the service's time value; the exit code is the request's status. */
#include "timeservice.h"

static void Print(int32_t value) {
    char text[16];
    char* end = text + sizeof text;
    char* p = end;
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    *--p = '\n';
    do {
        *--p = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) *--p = '-';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), p, (DWORD)(end - p), &written, 0);
}

void __cdecl start(void) {
    TimeServiceSeconds seconds = 0;
    const TimeServiceStatus status = TimeServiceGetTime(TIMESERVICE_DEFAULT_TIMEOUT_MS, &seconds);
    if (status == TIMESERVICE_OK) Print(seconds);
    ExitProcess((UINT)status);
}
