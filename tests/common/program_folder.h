// Where the running Windows program lies, with a trailing separator: the programs
// it starts are built beside it.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

inline std::string ProgramPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

inline std::string ProgramFolder() {
    const std::string path = ProgramPath();
    return path.substr(0, path.find_last_of("\\/") + 1);
}

} // namespace test_support
