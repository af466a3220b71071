// Local times as text for the zone suites (local_time.h).
#include "tests/support/local_time.h"

#include <cstdio>
#include <ctime>

namespace support {

// Turns host seconds and DOS words into the same text, so that suites can compare them as strings.
// All the paths end in shown; the host ones go through localtime_r and so depend on the process's
// time zone.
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

std::string dos_shown(std::uint16_t time, std::uint16_t date) {
    // Date 2AE4h and time 7D45h give 2001-07-04 15:42:10; the seconds field holds 5, counted in
    // twos.
    return shown({(date >> 9) + 1980, date >> 5 & 15, date & 31, time >> 11, time >> 5 & 63, (time & 31) * 2});
}

std::string localtime_dos_shown(std::int64_t seconds) {
    std::tm tm{};
    const std::time_t t = static_cast<std::time_t>(seconds);
    pc::drive::detail::civil c{};
    if (localtime_r(&t, &tm)) {
        c = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec};
    } else {
        // Only the year matters here: it sends a failed conversion to the matching clamp below.
        c.year = seconds < 0 ? 1969 : 2108;
    }
    if (c.year < 1980) c = {1980, 1, 1, 0, 0, 0};
    if (c.year > 2107) c = {2107, 12, 31, 23, 59, 59};
    // Rounds down to DOS's two-second step after the clamp, so the upper limit's 59 becomes 58.
    c.second -= c.second % 2;
    return shown(c);
}

}  // namespace support
