/* A program with imports no Windows program should have, for the checks that catch
   them: a function no Windows has (started plain, the program only loads, and Wine's
   loader warns of the import; with an argument it calls the function, Wine's stub),
   and one that is a stub in Wine (never called). */
#include <stdio.h>

__declspec(dllimport) void TimeproviderNoSuchFunction(void);
__declspec(dllimport) void SystemTimeToTzSpecificLocalTimeEx(void);

int main(int argc, char** argv) {
    (void)argv;
    if (argc > 2) SystemTimeToTzSpecificLocalTimeEx();
    if (argc > 1) TimeproviderNoSuchFunction();
    puts("loaded");
    return 0;
}
