// Local times as text for the zone suites (local_time.h).
#include "tests/support/local_time.h"

#include <cstdio>
#include <ctime>

namespace support {

std::string shown(const pc::drive::detail::civil& c) {
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return b;
}

std::string localtime_shown(std::int64_t seconds) {
    std::tm tm{};
    const std::time_t t = static_cast<std::time_t>(seconds);
    if (!localtime_r(&t, &tm)) return "none";
    return shown({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec > 59 ? 59 : tm.tm_sec});
}

}  // namespace support
