// Which of two packages of one version is the newer build. Windows Installer compares
// versions alone, so another package of the installed version replaces it; each
// package names its build by the time of its sources, and remembers it with the
// product, so that an older build of a version does not replace a newer one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace builds {

// A package's build: the UTC time of its sources, YYYY-MM-DDThh:mm:ssZ.
bool IsBuild(std::string_view build);

// What a package remembers of itself: "VERSION BUILD".
std::string Remembered(std::string_view version, std::string_view build);

// The build of the installed package, from what it remembered, where it is of this
// version and newer than this package's build; none otherwise (another version, the
// same or an older build, nothing remembered, or text that is no such pair).
std::optional<std::string> NewerBuildInstalled(std::string_view remembered,
                                               std::string_view version, std::string_view build);

} // namespace builds
