#include "dllsearch.h"

#include <windows.h>

namespace platform {

bool SearchSystemFolderOnly() noexcept {
    // Above the floor: looked up (its flag is the SDK's LOAD_LIBRARY_SEARCH_SYSTEM32).
    using TSetDefault = BOOL(WINAPI*)(DWORD);
    constexpr DWORD SearchSystem32 = 0x00000800;
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto set = kernel ? reinterpret_cast<TSetDefault>(reinterpret_cast<void (*)()>(
                                  GetProcAddress(kernel, "SetDefaultDllDirectories")))
                            : nullptr;
    return set && set(SearchSystem32);
}

} // namespace platform
