// Packing of host times into DOS's time and date words.
#include "pc/drive/stamp.h"

#include <ctime>

namespace pc::drive::detail {

void dos_stamp(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date) {
    std::tm tm{};
    std::time_t t = static_cast<std::time_t>(seconds);
    int year;
    if (localtime_r(&t, &tm)) {
        year = tm.tm_year + 1900;
    } else {
        year = seconds < 0 ? 0 : 9999;  // beyond what the host calendar can show
    }
    if (year < 1980) {
        time = 0;
        date = (0 << 9) | (1 << 5) | 1;
        return;
    }
    if (year > 2107) {
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | (58 / 2));
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second counts as :59
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2));
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

std::uint32_t dos_size(std::uint64_t bytes) {
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

}  // namespace pc::drive::detail
