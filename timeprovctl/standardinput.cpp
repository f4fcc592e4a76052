#include "standardinput.h"

#ifdef _WIN32
#include "systemerror.h"

#include <windows.h>
#else
#include <cerrno>
#include <poll.h>
#include <system_error>
#include <unistd.h>
#endif

#include <climits>
#include <string>

namespace ctl {
namespace {

constexpr const char* NotReadable =
    "standard input is closed or is not a file or pipe that can be read; give it a file or a "
    "pipe, or the items as arguments";

} // namespace

#ifdef _WIN32

convert::TInput::TRead TStandardInput::Read(char* buffer, std::size_t size) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!input || input == INVALID_HANDLE_VALUE) return {0, true, "there is no standard input"};
    DWORD n = 0;
    const auto wanted = static_cast<DWORD>(size < MAXDWORD ? size : MAXDWORD);
    if (ReadFile(input, buffer, wanted, &n, nullptr)) return {n, false, ""};
    const DWORD error = GetLastError();
    // The writer of a pipe has closed it: the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, false, ""};
    // A folder, or (under Wine, which tells the two apart no better) a descriptor the
    // shell closed.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_HANDLE)
        return {0, true, NotReadable + (" (" + SystemErrorText(error) + ")")};
    return {0, true, SystemErrorText(error)};
}

#else

convert::TInput::TRead TStandardInput::Read(char* buffer, std::size_t size) {
    for (bool waited = false;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, size < SSIZE_MAX ? size : SSIZE_MAX);
        if (n >= 0) return {static_cast<std::size_t>(n), false, ""};
        if (errno == EINTR) continue;
        // Input that is not ready yet (a non-blocking pipe) is waited for. Where the
        // wait says ready and the read still finds nothing, a millisecond passes
        // before the next try, so that such input is never a busy loop.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (waited) poll(nullptr, 0, 1);
            pollfd ready{STDIN_FILENO, POLLIN, 0};
            waited = true;
            if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        const std::string reason = std::generic_category().message(errno);
        if (errno == EBADF || errno == EISDIR)
            return {0, true, NotReadable + (" (" + reason + ")")};
        return {0, true, reason};
    }
}

#endif

} // namespace ctl
