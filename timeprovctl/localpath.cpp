#include "localpath.h"

namespace ctl {
namespace {

bool Separator(char c) {
    return c == '\\' || c == '/';
}

bool Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether text begins with prefix, ASCII letters in any case, either separator.
bool StartsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i], p = prefix[i];
        if (Separator(p) ? !Separator(c) : Upper(c) != Upper(p)) return false;
    }
    return true;
}

} // namespace

TPathRefusal RefusalOf(std::string_view path, const std::function<bool(char)>& fixed) {
    // The long form of a drive path ("\\?\C:\...") is that drive path; "\??\" is the
    // object manager's, where a user may define names of their own.
    if (StartsWith(path, "\\\\?\\UNC\\")) return TPathRefusal::Share;
    if (StartsWith(path, "\\\\?\\") && path.size() >= 7 && Letter(path[4]) && path[5] == ':' &&
        Separator(path[6]))
        path.remove_prefix(4);
    else if (StartsWith(path, "\\\\?\\") || StartsWith(path, "\\\\.\\") ||
             StartsWith(path, "\\??\\"))
        return TPathRefusal::Device;
    else if (StartsWith(path, "\\\\"))
        return TPathRefusal::Share;
    if (path.size() < 3 || !Letter(path[0]) || path[1] != ':' || !Separator(path[2]))
        return TPathRefusal::NoDrive;
    return fixed(Upper(path[0])) ? TPathRefusal::None : TPathRefusal::NotFixed;
}

} // namespace ctl
