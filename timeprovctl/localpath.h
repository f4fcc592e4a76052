// Which program paths may be opened to tell one file from another: only those on a
// local fixed drive. Opening any other path reaches out of the machine, and with the
// caller's credentials (the computer's, for the system account): a share
// ("\\host\share\...", "\\?\UNC\host\..."), a WebDAV folder, a network or removable
// drive letter. A process's program path is whatever its starter chose, so a process
// of anyone's could point an installer there.
#pragma once

#include <functional>
#include <string_view>

namespace ctl {

// Why a path is not opened; None where it may be.
enum class TPathRefusal {
    None,
    NoDrive,  // not a full path from a drive letter: relative, "\..." or "C:..."
    Share,    // "\\host\...", "\\?\UNC\...", "//host/..."
    Device,   // another "\\?\", "\\.\" or "\??\" name: a device, a volume, a pipe
    NotFixed, // a drive letter that is no local fixed disk (fixed answers for "C:\")
};

// fixed(letter): whether the drive of that upper-case letter is a local fixed disk.
TPathRefusal RefusalOf(std::string_view path, const std::function<bool(char)>& fixed);

} // namespace ctl
