/* A client the way a program in another language sees the service: it loads
   timeservice.dll by name and calls its functions through GetProcAddress. Prints
   the time value, the raw reply of a time request, the reply of a request whose
   WPARAM has its upper half set (on 64-bit), and the bitness. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Spoken as an outsider that has only the protocol's numbers, not our headers: the
   time request's code, as client/README.md gives it. */
#define TIMESERVICE_GETTIME 2

typedef int (*GetTimeFunction)(DWORD timeoutMs, int32_t* seconds);
typedef int (*RequestFunction)(WPARAM code, LPARAM lParam, DWORD timeoutMs, LRESULT* reply);

int main(void) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(NULL, path, MAX_PATH);
    char* slash = strrchr(path, '\\');
    if (slash) slash[1] = '\0';
    static const char name[] = "timeservice.dll";
    const size_t used = strlen(path);
    if (used + sizeof name > MAX_PATH) {
        fprintf(stderr, "dll_client: the program's path is too long\n");
        return 3;
    }
    memcpy(path + used, name, sizeof name);

    HMODULE dll = LoadLibraryA(path);
    if (!dll) {
        fprintf(stderr, "dll_client: cannot load %s\n", path);
        return 3;
    }
    GetTimeFunction getTime =
        (GetTimeFunction)(void (*)(void))GetProcAddress(dll, "TimeServiceGetTime");
    RequestFunction request =
        (RequestFunction)(void (*)(void))GetProcAddress(dll, "TimeServiceRequest");
    if (!getTime || !request) {
        fprintf(stderr, "dll_client: functions missing\n");
        return 3;
    }
    int32_t now = 0;
    LRESULT raw = 0;
    LRESULT high = 0;
    /* Only the lower 32 bits of WPARAM reach the 32-bit service. */
    const WPARAM wide = sizeof(WPARAM) > 4 ? (WPARAM)((((uint64_t)1) << 32) | TIMESERVICE_GETTIME)
                                           : TIMESERVICE_GETTIME;
    if (getTime(5000, &now) != 0 || request(TIMESERVICE_GETTIME, 0, 5000, &raw) != 0 ||
        request(wide, 0, 5000, &high) != 0) {
        fprintf(stderr, "dll_client: no time service\n");
        return 1;
    }
    printf("%ld %lld %lld %d\n", (long)now, (long long)raw, (long long)high,
           (int)(sizeof(void*) * 8));
    FreeLibrary(dll);
    return 0;
}
