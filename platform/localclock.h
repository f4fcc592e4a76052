// The platform's current local date-time.
#pragma once

#include "timecalc/localdatetime.h"

namespace platform {

timecalc::TLocalDateTime LocalNow();

} // namespace platform
