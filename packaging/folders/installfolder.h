// The install folder a package is given (INSTALLDIR, winget's --location) and the
// folders an install makes for it. Windows paths as text, so that the rules are
// tested natively; the actions ask the system only what text cannot tell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folders {

// Why folder cannot be an install folder, or none: it must be a full path on a
// drive ("D:\Tools\Timeprovider\"), whose every name is one Windows can make, short
// enough for the programs' paths to fit MAX_PATH (two backslashes in a row count as
// one, as Windows reads them). A relative path would be taken
// from whatever folder msiexec ran in.
std::optional<std::string> Problem(std::string_view folder);

// The folder's drive's root, "D:\", for a folder Problem accepts.
std::string DriveRoot(std::string_view folder);

// The folders above folder up to its drive's root, the nearest first, each ending in
// '\': "D:\Tools\Timeprovider\" gives "D:\Tools\".
std::vector<std::string> Parents(std::string_view folder);

// The folder that holds a file, ending in '\': where an older version's program
// was installed. Empty for a path without a folder.
std::string FolderOf(std::string_view file);

// A registry value as the Installer names a component's key path that is one
// ("01:\Software\Timeprovider\Components\timeprov.exe"): its root (0 HKCR,
// 1 HKCU, 2 HKLM, 3 HKU; 20 and up the same in the 64-bit view), key and name.
struct TRegistryPath {
    int root = 0;
    std::string key;
    std::string name;
    bool operator==(const TRegistryPath&) const = default;
};
// None for a path that is no such value (a file's).
std::optional<TRegistryPath> RegistryPathOf(std::string_view keyPath);

// Whether two folders are one by their text: letters of any case (ASCII), with or
// without the closing '\'.
bool SameFolder(std::string_view a, std::string_view b);

// A PATH with folder appended (after a ';' unless the PATH is empty, one that ends
// in ';' too, so that WithoutFolder gives it back as it was); none where folder is
// one of its parts already (SameFolder).
std::optional<std::string> WithFolder(std::string_view path, std::string_view folder);

// A PATH without the parts that are folder, each with the ';' that joined it, so
// that a PATH WithFolder gave is again what it was; none where it holds no such part.
std::optional<std::string> WithoutFolder(std::string_view path, std::string_view folder);

// Folders as one registry value and a deferred action's data: joined by '|', which
// no path holds, and back.
std::string Join(const std::vector<std::string>& folders);
std::vector<std::string> Split(std::string_view text);

} // namespace folders
