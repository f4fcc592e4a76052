// Text for people: the help, the general one and each command's, made from the
// command and option tables, wrapped to a classic console's width.
#pragma once

#include "commandtable.h"

#include <string>

namespace ctl {

std::string UsageText();
std::string UsageText(const TCommand& command);

} // namespace ctl
