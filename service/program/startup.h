// What the service asks of the system before it serves: who its token is, a start
// through the desktop shell, and a restart after the Restart Manager closed it.
#pragma once

#include "service/core/startpolicy.h"

namespace service {

// The facts of this process's token, and the shell's level beside it.
TTokenFacts ReadTokenFacts() noexcept;

// Starts this program again with the same arguments and the mark through the user's
// desktop shell, which runs it at the shell's own level, and waits for that copy.
class TDesktopShellStart : public TShellStart {
  public:
    int32_t StartAgain() override;
    bool NewCopyServes() override;
};

// After a close by the Restart Manager (an installer replacing its files), the
// system starts it again with /C /I; never after a crash, a hang or a reboot (the
// Run value starts it then). Looked up at run time: a system without it serves all
// the same.
void RegisterForRestart() noexcept;

} // namespace service
