/* The client example of the README: prints the service's time value and its
   local date-time. */
#include "timeservice.h"
#include <stdio.h>

int main(void) {
    TimeServiceSeconds now;
    TimeServiceDateTime t;
    if (TimeServiceGetTime(TIMESERVICE_DEFAULT_TIMEOUT_MS, &now) != TIMESERVICE_OK) {
        fprintf(stderr, "no time service\n");
        return 1;
    }
    TimeServiceDecode(now, &t);
    printf("%ld = %04ld-%02ld-%02ld %02ld:%02ld:%02ld\n", (long)now, (long)t.year, (long)t.month,
           (long)t.day, (long)t.hour, (long)t.minute, (long)t.second);
    return 0;
}
