// Packing of host times into DOS's time and date words, and of sizes into 32 bits.
#include "pc/drive/tree/stamp.h"

#include "pc/drive/threads/zone.h"

namespace pc::drive::detail {

// Threads: any (local time per thread, threads/zone.h).
void dos_stamp(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date) {
    civil c{};
    if (!local_time(seconds, c)) c.year = seconds < 0 ? 0 : 9999;  // beyond the host calendar
    if (c.year < 1980) {
        time = 0;
        date = (0 << 9) | (1 << 5) | 1;
        return;
    }
    if (c.year > 2107) {
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | (58 / 2));
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    time = static_cast<std::uint16_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
    date = static_cast<std::uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
}

// Threads: any.
std::uint32_t dos_size(std::uint64_t bytes) {
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

}  // namespace pc::drive::detail
