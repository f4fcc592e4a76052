// timeprov.exe: stays up, invisible, when started with both /C and /I, and hands
// other programs the local time through WM_TIMESERVICE.
#include "servicemain.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return service::RunService(forms::SystemCreationCalls());
}
