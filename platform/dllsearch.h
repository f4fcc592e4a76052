// Where the DLLs that a program does not name by full path are looked for.
#pragma once

namespace platform {

// From here on, only in the system folder, where this Windows can say so
// (SetDefaultDllDirectories: Windows 8, and 7 with its update 2533623): what the
// system loads by name on the program's behalf then never comes from the program's
// folder or the working folder. False where it cannot; the program's own loads name
// their full path either way (forms/systemlibrary.h).
bool SearchSystemFolderOnly() noexcept;

} // namespace platform
