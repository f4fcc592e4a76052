// Text for scripts: JSON strings, and date-times and UTC offsets as ISO 8601 writes
// them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ctl {

// JSON text of a string: quoted, with what JSON must escape escaped.
std::string Json(std::string_view text);

// A date-time of the values' scale, 64 bits wide, as "YYYY-MM-DDTHH:MM:SS".
std::string IsoDateTime(int64_t seconds);

// "+01:00", "-05:30".
std::string UtcOffset(int32_t seconds);

} // namespace ctl
