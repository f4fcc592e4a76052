// The local time of an instant where a zone's rules go by the year, as Windows keeps
// them: a year's rules are for the local times of that year, so near New Year the
// universal year may name the wrong ones.
#pragma once

#include "timecalc/localdatetime.h"

namespace platform {

// localByRulesOf(year, local) gives the instant's local time by that year's rules
// (false when the system cannot tell). Asked with the universal year first, and again
// with the local year where that differs.
template <class FLocalByRulesOf>
bool LocalByTheRulesOfItsYear(int32_t universalYear, FLocalByRulesOf localByRulesOf,
                              timecalc::TLocalDateTime& local) {
    if (!localByRulesOf(universalYear, local)) return false;
    return local.Year == universalYear || localByRulesOf(local.Year, local);
}

} // namespace platform
