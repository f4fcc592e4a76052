#include "installfolder.h"

#include <algorithm>

namespace folders {
namespace {

// The longest program name a package installs ("timeprovctl.exe") and room for
// more: every installed path stays within MAX_PATH (260 with its terminator).
constexpr std::size_t LongestFolder = 259 - 32;

// The length in UTF-16 units, as Windows counts it, of UTF-8 text.
std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A name Windows can make: no reserved character, no control character, not "." or
// "..", not ending in a dot or a blank (which Windows strips), no device name.
std::optional<std::string> NameProblem(std::string_view name) {
    if (name == "." || name == "..") return "it holds \"" + std::string(name) + "\"";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 32 ||
            std::string_view("<>:\"/|?*").find(c) != std::string_view::npos)
            return "its name \"" + std::string(name) + "\" holds a character Windows refuses";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "its name \"" + std::string(name) + "\" ends in a dot or a blank";
    std::string stem(name.substr(0, name.find('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (const char* device :
         {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
          "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"}) {
        if (stem == device) return "its name \"" + std::string(name) + "\" is a device's";
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> Problem(std::string_view folder) {
    if (folder.empty()) return "it is empty";
    if (folder.size() < 3 || !IsLetter(folder[0]) || folder[1] != ':' || folder[2] != '\\')
        return "it is not a full path on a drive";
    if (Utf16Length(folder) > LongestFolder)
        return "it is longer than " + std::to_string(LongestFolder) + " characters";
    std::string_view rest = folder.substr(3);
    if (rest.empty()) return "it is a drive's root";
    if (rest.back() == '\\') rest.remove_suffix(1);
    for (;;) {
        // (Windows takes two backslashes in a row as one, as msiexec's command line
        // gives a closing one before a quote.)
        const std::size_t end = rest.find('\\');
        if (end != 0)
            if (auto problem = NameProblem(rest.substr(0, end))) return problem;
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
}

std::string DriveRoot(std::string_view folder) {
    return std::string(folder.substr(0, 3));
}

std::vector<std::string> Parents(std::string_view folder) {
    std::vector<std::string> parents;
    std::string_view rest = folder;
    if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    for (std::size_t slash = rest.rfind('\\'); slash != std::string_view::npos && slash > 2;
         slash = rest.rfind('\\')) {
        rest = rest.substr(0, slash);
        parents.push_back(std::string(rest) + "\\");
    }
    return parents;
}

std::string FolderOf(std::string_view file) {
    const std::size_t slash = file.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash + 1));
}

std::optional<TRegistryPath> RegistryPathOf(std::string_view keyPath) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (keyPath.size() < 5 || !digit(keyPath[0]) || !digit(keyPath[1]) || keyPath[2] != ':' ||
        keyPath[3] != '\\')
        return std::nullopt;
    const int root = (keyPath[0] - '0') * 10 + (keyPath[1] - '0');
    if (root % 20 > 3 || root > 23) return std::nullopt;
    const std::string_view rest = keyPath.substr(4);
    const std::size_t slash = rest.rfind('\\');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    return TRegistryPath{root, std::string(rest.substr(0, slash)),
                         std::string(rest.substr(slash + 1))};
}

bool SameFolder(std::string_view a, std::string_view b) {
    if (!a.empty() && a.back() == '\\') a.remove_suffix(1);
    if (!b.empty() && b.back() == '\\') b.remove_suffix(1);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

namespace {

// The parts of a PATH, as they are (empty ones too).
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = path.find(';');
        parts.push_back(path.substr(0, end));
        if (end == std::string_view::npos) return parts;
        path.remove_prefix(end + 1);
    }
}

} // namespace

std::optional<std::string> WithFolder(std::string_view path, std::string_view folder) {
    for (const std::string_view part : SplitPath(path))
        if (!part.empty() && SameFolder(part, folder)) return std::nullopt;
    std::string with(path);
    if (!with.empty()) with += ';';
    return with + std::string(folder);
}

std::optional<std::string> WithoutFolder(std::string_view path, std::string_view folder) {
    std::string without;
    bool found = false;
    bool first = true;
    for (const std::string_view part : SplitPath(path)) {
        if (!part.empty() && SameFolder(part, folder)) {
            found = true;
            continue;
        }
        if (!first) without += ';';
        without += part;
        first = false;
    }
    if (!found) return std::nullopt;
    return without;
}

std::string Join(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& folder : folders)
        text += (text.empty() ? "" : "|") + folder;
    return text;
}

std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('|'), text.size());
        if (end > 0) parts.emplace_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return parts;
}

} // namespace folders
