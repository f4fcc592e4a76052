// The standard date-time text of the user's locale: the short date, one blank and
// the long time; the blank and the time are left out at 00:00:00.
#pragma once

#include "timecalc/localdatetime.h"

#include <string>

namespace platform {

std::string StandardDateTimeText(const timecalc::TLocalDateTime& t);

} // namespace platform
