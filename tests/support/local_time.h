// Local times as text for the zone suites: the drive's calendar time, and what
// localtime_r gives (a leap second as :59, as the drive shows it); DOS time and date
// words, and what they are from localtime_r.
#pragma once
#include <cstdint>
#include <string>

#include "pc/drive/threads/zone.h"

namespace support {

std::string shown(const pc::drive::detail::civil& c);  // "YYYY-MM-DD hh:mm:ss"
std::string localtime_shown(std::int64_t seconds);      // "none" when it fails

std::string dos_shown(std::uint16_t time, std::uint16_t date);  // "YYYY-MM-DD hh:mm:ss"
// localtime_r's time clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58 (before
// 1970 or after 2107 when it fails), seconds halved, as dos_shown shows it.
std::string localtime_dos_shown(std::int64_t seconds);

}  // namespace support
