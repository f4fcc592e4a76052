/*
 * For programs that ask the time service for the local time.
 *
 * The service keeps one hidden window of class TIMESERVICE_CLASS with the caption
 * TIMESERVICE_CAPTION and answers the message TIMESERVICE_MSG; WPARAM carries a
 * request code, the reply comes back as the message result. Its time value counts
 * local wall-clock seconds from 2060-01-01 00:00:00, negative before, as a signed
 * 32-bit number: 1991-12-13 20:45:52 to 2128-01-20 03:14:07.
 *
 * Usable from C (C89 on) and C++ (C++98 on). Link the timeservice library.
 */
#ifndef TIMESERVICE_H
#define TIMESERVICE_H

/* Fixed-width types of its own where the compiler has no <stdint.h> (before Visual
   C++ 2010). */
#if defined(_MSC_VER) && _MSC_VER < 1600
typedef __int32 TimeServiceInt32;
typedef unsigned __int32 TimeServiceUInt32;
#else
#include <stdint.h>
typedef int32_t TimeServiceInt32;
typedef uint32_t TimeServiceUInt32;
#endif

#ifdef _WIN32
#include <windows.h>
/* Every function is __cdecl, whatever the caller's default convention (/Gz, /Gr). */
#define TIMESERVICE_CALL __cdecl
#else
#define TIMESERVICE_CALL
#endif

#define TIMESERVICE_MSG (0x0400 + 2000) /* WM_USER + 2000 */
#define TIMESERVICE_CLASS "TfrmZentibTimeProvider"
#define TIMESERVICE_CAPTION "Timeprovider"

/* Request codes: only these exact WPARAM values do anything; every reply but the
   time is 0. */
#define TIMESERVICE_CLOSE 1    /* close, unless locked; works sent or posted */
#define TIMESERVICE_GETTIME 2  /* reply: the local time; send it, a posted reply is lost */
#define TIMESERVICE_REGISTER 3 /* record LPARAM as this client's value */
#define TIMESERVICE_LOCK 5     /* hold the service open against close requests */
#define TIMESERVICE_UNLOCK 6   /* release one hold */

#define TIMESERVICE_DEFAULT_TIMEOUT_MS 5000

/* The version of this header, as (major << 16) | (minor << 8) | patch; the function
   TimeServiceVersion() gives that of the library or DLL a program runs with, in the
   same form. */
#define TIMESERVICE_VERSION_MAJOR 1
#define TIMESERVICE_VERSION_MINOR 3
#define TIMESERVICE_VERSION_PATCH 0
#define TIMESERVICE_VERSION                                                                        \
    ((TIMESERVICE_VERSION_MAJOR << 16) | (TIMESERVICE_VERSION_MINOR << 8) |                        \
     TIMESERVICE_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

typedef TimeServiceInt32 TimeServiceSeconds;

typedef struct TimeServiceDateTime {
    TimeServiceInt32 year, month, day, hour, minute, second;
} TimeServiceDateTime;

/* The library's version: TIMESERVICE_VERSION of the header it was built with. */
TimeServiceUInt32 TIMESERVICE_CALL TimeServiceVersion(void);

/* The local date-time of a time value; every value has exactly one. Does nothing
   when dateTime is NULL. */
void TIMESERVICE_CALL TimeServiceDecode(TimeServiceSeconds seconds, TimeServiceDateTime* dateTime);

typedef enum TimeServiceEncodeResult {
    TIMESERVICE_ENCODED = 0,             /* *seconds is set */
    TIMESERVICE_NO_SUCH_DATETIME = -1,   /* e.g. 2023-02-29 or 24:00:00 */
    TIMESERVICE_OUT_OF_RANGE = -2,       /* exists, but its value does not fit in 32 bits */
    TIMESERVICE_ENCODE_NULL_POINTER = -3 /* dateTime or seconds is NULL */
} TimeServiceEncodeResult;

/* The time value of a local date-time; it never wraps around. */
TimeServiceEncodeResult TIMESERVICE_CALL TimeServiceEncode(const TimeServiceDateTime* dateTime,
                                                           TimeServiceSeconds* seconds);

#ifdef _WIN32
typedef enum TimeServiceStatus {
    TIMESERVICE_OK = 0,
    TIMESERVICE_NOT_RUNNING = 1,   /* no service window */
    TIMESERVICE_NO_ANSWER = 2,     /* the window did not answer within the timeout */
    TIMESERVICE_ACCESS_DENIED = 3, /* a copy runs that this program may not send to: at a
                                      higher integrity level, or as another account */
    TIMESERVICE_NULL_POINTER = 4   /* an output pointer that must be given is NULL; nothing
                                      was sent */
} TimeServiceStatus;

/* The service window, or NULL when no service runs. */
HWND TIMESERVICE_CALL TimeServiceFind(void);

/* Sends one request with a timeout, so a hung or busy service never hangs the
   caller; a timeout of 0 is the shortest there is (1 ms), never none. *reply (may
   be NULL) gets the message result. */
TimeServiceStatus TIMESERVICE_CALL TimeServiceRequest(WPARAM code, LPARAM lParam, DWORD timeoutMs,
                                                      LRESULT* reply);

/* TIMESERVICE_NULL_POINTER, and nothing sent, when seconds is NULL. */
TimeServiceStatus TIMESERVICE_CALL TimeServiceGetTime(DWORD timeoutMs, TimeServiceSeconds* seconds);

/* Waits until a service window exists: TIMESERVICE_OK, or TIMESERVICE_NOT_RUNNING
   after timeoutMs. */
TimeServiceStatus TIMESERVICE_CALL TimeServiceWait(DWORD timeoutMs);

/* A fixed English text for a status ("the time service is not running"), never
   NULL: "unknown status" for a value that is none of the above. */
const char* TIMESERVICE_CALL TimeServiceStatusText(TimeServiceStatus status);
#endif

#ifdef __cplusplus
}
#endif

#endif /* TIMESERVICE_H */
