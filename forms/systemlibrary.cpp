#include "systemlibrary.h"

#include <string>

namespace forms {

HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept {
    wchar_t folder[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return nullptr;
    const std::wstring path = std::wstring(folder, n) + L"\\" + fileName;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace forms
