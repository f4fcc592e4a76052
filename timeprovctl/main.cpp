// timeprovctl: a command-line client of the time service.
#include "commands.h"
#include "standardinput.h"
#include "standardoutput.h"

#include <iostream>

#ifdef _WIN32
#include "win32link.h"
#else
#include <csignal>
#endif

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    ctl::TStandardInput in;
#ifdef _WIN32
    ctl::TWin32Link link;
    ctl::TServiceLink* service = &link;
#else
    // A reader that has gone is a failed write, reported as such, not a silent end.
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
