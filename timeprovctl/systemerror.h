// The system's words for an error code, with the code (Windows).
#pragma once

#include <windows.h>

#include <string>

namespace ctl {

// "Access is denied (5)": the text the system gives, without its full stop.
std::string SystemErrorText(DWORD error);

} // namespace ctl
