#include "buildorder.h"

#include <algorithm>

namespace builds {

bool IsBuild(std::string_view build) {
    constexpr std::string_view Form = "0000-00-00T00:00:00Z"; // 0: a digit
    return build.size() == Form.size() &&
           std::equal(Form.begin(), Form.end(), build.begin(), [](char form, char c) {
               return form == '0' ? c >= '0' && c <= '9' : c == form;
           });
}

std::string Remembered(std::string_view version, std::string_view build) {
    return std::string(version) + " " + std::string(build);
}

std::optional<std::string> NewerBuildInstalled(std::string_view remembered,
                                               std::string_view version, std::string_view build) {
    const std::size_t space = remembered.rfind(' ');
    if (space == std::string_view::npos || !IsBuild(build)) return std::nullopt;
    const std::string_view installedVersion = remembered.substr(0, space);
    const std::string_view installed = remembered.substr(space + 1);
    // Builds of one fixed form compare as their text does.
    if (installedVersion != version || !IsBuild(installed) || installed <= build)
        return std::nullopt;
    return std::string(installed);
}

} // namespace builds
