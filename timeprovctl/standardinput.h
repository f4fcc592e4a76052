// Standard input as it arrives, as bytes: no end-of-file character, no line-end
// translation (a carriage return is dropped by the conversion itself).
#pragma once

#include "convert/input.h"

namespace ctl {

class TStandardInput final : public convert::TInput {
  public:
    TRead Read(char* buffer, std::size_t size) override;
};

} // namespace ctl
