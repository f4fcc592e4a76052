// A DLL of the system's, loaded from the system folder by its full path. A name alone
// is looked for in the program's folder first (unless the system lists it among its
// known DLLs), where whoever may write that folder could put a DLL of their own.
#pragma once

#include <windows.h>

namespace forms {

// The module, for FreeLibrary; null, with the thread's last error set, where the
// system folder has no such DLL. The DLL's own imports are looked for there first too.
HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept;

} // namespace forms
