// Local times as text for the zone suites: the drive's calendar time, and what
// localtime_r gives (a leap second as :59, as the drive shows it).
#pragma once
#include <cstdint>
#include <string>

#include "pc/drive/threads/zone.h"

namespace support {

std::string shown(const pc::drive::detail::civil& c);  // "YYYY-MM-DD hh:mm:ss"
std::string localtime_shown(std::int64_t seconds);      // "none" when it fails

}  // namespace support
