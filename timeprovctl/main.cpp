// timeprovctl: a command-line client of the time service.
#include "commands.h"
#include "decodedinput.h"
#include "standardinput.h"
#include "standardoutput.h"

#include <iostream>

#ifdef _WIN32
#include "platform/dllsearch.h"
#include "platform/win32text.h"
#include "win32link.h"
#else
#include <csignal>
#endif

namespace {

int Main(const std::vector<std::string>& arguments, bool consoleInput) {
    std::ios::sync_with_stdio(false);
    ctl::TStandardInput raw;
    ctl::TDecodedInput in(raw, consoleInput);
#ifdef _WIN32
    ctl::TWin32Link link;
    ctl::TServiceLink* service = &link;
#else
    // A reader that has gone is a failed write that the tool tells apart, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    ctl::TServiceLink* service = nullptr;
#endif
    // Output in large pieces; standard error (unbuffered) waits for it, so that what
    // was written before a message is out before the message.
    ctl::TOutputBuffer buffer(1);
    std::ostream out(&buffer);
    std::cerr.tie(&out);
    const int status =
        ctl::Run(arguments, in, out, std::cerr, service, ctl::StandardOutputsShareAFile());
    std::cerr.tie(nullptr);
    return status;
}

} // namespace

#ifdef _WIN32

// The arguments as typed, in UTF-8: never through the ANSI code page, whose best-fit
// mapping would turn a full-width digit into a digit.
int wmain(int argc, wchar_t** argv) {
    // An administrator's prompt runs it elevated.
    platform::SearchSystemFolderOnly();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(platform::Utf8(argv[i]));
    DWORD mode = 0;
    return Main(arguments, GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0);
}

#else

int main(int argc, char** argv) {
    return Main(std::vector<std::string>(argv + 1, argv + argc), false);
}

#endif
