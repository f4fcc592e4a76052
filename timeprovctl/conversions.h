// decode and encode: items from the arguments or standard input, converted, each bad
// item's message written where its output stands or once that output is out.
#pragma once

#include "commandcontext.h"
#include "convert/items.h"

namespace ctl {

int Convert(const TContext& c, convert::TDirection way);

} // namespace ctl
