/* The least a Windows program can do to answer a coprocess: each read written back
   at once. The floor for timeprovctl's answers in the same harness. */
#include <windows.h>

int main(void) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[4096];
    DWORD n = 0, written = 0;
    while (ReadFile(in, buffer, sizeof buffer, &n, NULL) && n > 0)
        if (!WriteFile(out, buffer, n, &written, NULL)) return 1;
    return 0;
}
