/* A program with imports no Windows program should have, for the checks that catch
   them: a function no Windows has (started plain, the program only loads, and Wine's
   loader warns of the import; with an argument it calls the function, Wine's stub),
   and two that are stubs in Wine, one in kernelbase and one in kernel32, which names
   itself in capitals (never called). */
#include <stdio.h>

__declspec(dllimport) void TimeproviderNoSuchFunction(void);
__declspec(dllimport) void SystemTimeToTzSpecificLocalTimeEx(void);
__declspec(dllimport) void FindNextVolumeMountPointW(void);

int main(int argc, char** argv) {
    (void)argv;
    if (argc > 3) FindNextVolumeMountPointW();
    if (argc > 2) SystemTimeToTzSpecificLocalTimeEx();
    if (argc > 1) TimeproviderNoSuchFunction();
    puts("loaded");
    return 0;
}
