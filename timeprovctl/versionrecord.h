// What a program's version record (its VS_VERSIONINFO resource) says of it.
#pragma once

#include <string>
#include <string_view>

namespace ctl {

// The product and file name by which the service's own record names it, as
// packaging/version.rc.in writes them for timeprov.exe.
inline constexpr char ServiceProduct[] = "Timeprovider";
inline constexpr char ServiceFileName[] = "timeprov.exe";

// Where the record (the resource's bytes) is the service's program's, its version from
// the record's fixed numbers: "1.3.0", with a fourth number only where it is not 0.
// Empty where it names another product or file, or cannot be read. Any program may
// carry a copy of the record: it words what the tool says of a program, never what
// the tool does with it.
std::string ServiceVersionIn(std::string_view record);

} // namespace ctl
