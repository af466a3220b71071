// DOS time, date and size of a host entry.
// Time and date are the modification time in local time (TZ is honoured), seconds
// halved, clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58; sizes that do not fit
// in 32 bits are FFFFFFFFh.
#pragma once
#include <cstdint>

namespace pc::drive::detail {

void dos_stamp(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date);
std::uint32_t dos_size(std::uint64_t bytes);

}  // namespace pc::drive::detail
