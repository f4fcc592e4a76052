// The same conversions done by the standard library's calendar, for checking ours.
#pragma once

#include <chrono>
#include <cstdint>

namespace oracle {

using namespace std::chrono;

struct TCivil {
    int32_t Year, Month, Day, Hour, Minute, Second;
    friend bool operator==(const TCivil&, const TCivil&) = default;
};

inline constexpr sys_days Epoch2060 = sys_days{year{2060} / January / 1};

// Whole days from the epoch times 86400, plus the time of day. 2024-01-01 00:00:00 lies 13149 days
// before 2060, which gives -1136073600.
inline int64_t Encode(const TCivil& c) {
    const sys_days day{year{c.Year} / month(static_cast<unsigned>(c.Month)) /
                       std::chrono::day(static_cast<unsigned>(c.Day))};
    return (day - Epoch2060).count() * 86400LL + c.Hour * 3600LL + c.Minute * 60LL + c.Second;
}

inline TCivil Decode(int64_t seconds) {
    const sys_seconds t = sys_seconds{Epoch2060.time_since_epoch()} + std::chrono::seconds{seconds};
    // Rounding down, not toward zero, keeps t - day within 0..86399 before the epoch too: -1 falls
    // on 2059-12-31 at 23:59:59, where truncation would pick 2060-01-01.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    return {static_cast<int>(ymd.year()),
            static_cast<int32_t>(unsigned(ymd.month())),
            static_cast<int32_t>(unsigned(ymd.day())),
            static_cast<int32_t>(hms.hours().count()),
            static_cast<int32_t>(hms.minutes().count()),
            static_cast<int32_t>(hms.seconds().count())};
}

} // namespace oracle
