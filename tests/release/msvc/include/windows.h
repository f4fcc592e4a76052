/* The few Windows types and functions that timeservice.h and the MSVC-style link
   test use, written here for a freestanding build without the Windows SDK. */
#ifndef MSVC_TEST_WINDOWS_H
#define MSVC_TEST_WINDOWS_H

typedef unsigned long DWORD;
typedef unsigned int UINT;
typedef int BOOL;
typedef void* HANDLE;
typedef struct HWND__* HWND;
typedef unsigned __int64 UINT64;
#ifdef _WIN64
typedef unsigned __int64 WPARAM;
typedef __int64 LPARAM;
typedef __int64 LRESULT;
#else
typedef unsigned int WPARAM;
typedef long LPARAM;
typedef long LRESULT;
#endif

#define STD_OUTPUT_HANDLE ((DWORD)-11)
__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD handle);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE file, const void* buffer, DWORD size,
                                               DWORD* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(UINT code);

#endif
