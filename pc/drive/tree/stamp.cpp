// Packing of host times into DOS's time and date words, and of sizes into 32 bits.
//
// Files of one directory mostly share a day, so each thread keeps the last day it packed
// by a zone's table: its stretch of one offset (zone_table.h local_day), its midnight and its
// DOS date, for the zone of that number alone. A time inside it is then a subtraction
// and the clock's packing; any other goes to the table (or to local_time where there is
// none), the answer the same either way.
#include "pc/drive/tree/stamp.h"

#include <array>

#include "pc/drive/threads/zone_table.h"

namespace pc::drive::detail {
namespace {

constexpr std::uint16_t first_date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::uint16_t last_time = (23 << 11) | (59 << 5) | (58 / 2);
constexpr std::uint16_t last_date = (127 << 9) | (12 << 5) | 31;  // 2107-12-31
constexpr std::int32_t days_to_1980 = 3652;                      // 1970-01-01 to 1980-01-01
constexpr int years = 128;                                        // 1980 .. 2107

constexpr bool leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days from 1980-01-01 to each year's first day (one more, closing the last), and the
// month and day (month << 5 | day) of each day of a year, plain then leap.
struct calendar {
    std::array<std::uint16_t, years + 1> year_start{};
    std::array<std::array<std::uint16_t, 366>, 2> month_day{};
};

constexpr calendar make_calendar() {
    calendar c;
    for (int y = 0; y < years; ++y) c.year_start[y + 1] = static_cast<std::uint16_t>(c.year_start[y] + (leap(1980 + y) ? 366 : 365));
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int l = 0; l < 2; ++l) {
        int doy = 0;
        for (int m = 0; m < 12; ++m) {
            for (int d = 1; d <= lengths[m] + (l && m == 1 ? 1 : 0); ++d) c.month_day[l][doy++] = static_cast<std::uint16_t>((m + 1) << 5 | d);
        }
    }
    return c;
}

constexpr calendar cal = make_calendar();
constexpr int last_day = cal.year_start[years] - 1;  // from 1980-01-01

// The DOS date of day `d` from 1980-01-01, 0 <= d <= last_day.
// Threads: any.
std::uint16_t dos_date_of(std::uint32_t d) {
    // Four years are 1461 days but for 2100, which is no leap year: the guess is a year
    // late or early by at most one near a new year.
    std::uint32_t y = d * 4 / 1461;
    if (d < cal.year_start[y]) --y;
    else if (d >= cal.year_start[y + 1]) ++y;
    const std::uint32_t l = (y & 3) == 0 && y != 120 ? 1 : 0;  // 1980 + 120 = 2100
    return static_cast<std::uint16_t>(y << 9 | cal.month_day[l][d - cal.year_start[y]]);
}

// The DOS time `secs` (< 86400) into a day: h << 11 | m << 5 | s >> 1 where secs is
// 3600 h + 60 m + s, which is secs / 2 + 2 (60 h + m) + 128 h, no remainders needed.
// Threads: any.
std::uint16_t dos_clock(std::uint32_t secs) {
    const std::uint32_t minutes = secs / 60, hours = minutes / 60;
    return static_cast<std::uint16_t>((secs >> 1) + 2 * minutes + (hours << 7));
}

// The last day this thread packed by a table: seconds in [lo, lo + span) are on it.
struct day_memo {
    std::uint64_t zone;  // 0: none
    std::int64_t lo;
    std::uint64_t span;
    std::int64_t midnight;
    std::uint16_t date;
};
thread_local day_memo memo{};

// By local_time, for zones with no table and times outside it.
// Threads: any.
[[gnu::noinline]] void by_civil(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date) {
    civil c{};
    if (!local_time(seconds, c)) c.year = seconds < 0 ? 0 : 9999;  // beyond the host calendar
    if (c.year < 1980) {
        time = 0;
        date = first_date;
        return;
    }
    if (c.year > 2107) {
        time = last_time;
        date = last_date;
        return;
    }
    time = static_cast<std::uint16_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
    date = static_cast<std::uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
}

// A time not on the day kept: by the table, keeping its day, or by local_time.
// Threads: any; out of line, so the kept day's way saves no registers for it.
[[gnu::noinline]] void by_table(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date, std::uint64_t zone) {
    day_memo& m = memo;
    local_day d;
    if (!day_by_table(seconds, d)) return by_civil(seconds, time, date);
    const std::int64_t from_1980 = std::int64_t{d.days} - days_to_1980;
    if (from_1980 < 0) {
        time = 0;
        date = first_date;
        return;
    }
    if (from_1980 > last_day) {
        time = last_time;
        date = last_date;
        return;
    }
    m = {zone, d.lo, static_cast<std::uint64_t>(d.hi - d.lo), d.midnight, dos_date_of(static_cast<std::uint32_t>(from_1980))};
    time = dos_clock(static_cast<std::uint32_t>(seconds - d.midnight));
    date = m.date;
}

}  // namespace

// Threads: any (the memo is each thread's own).
void dos_stamp(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date) {
    // The number is read before the day is looked up: a day looked up after it is of
    // that zone or a newer one, never an older.
    const std::uint64_t zone = zone_now();
    const day_memo& m = memo;
    if (m.zone == zone && static_cast<std::uint64_t>(seconds) - static_cast<std::uint64_t>(m.lo) < m.span) {  // any seconds
        time = dos_clock(static_cast<std::uint32_t>(seconds - m.midnight));
        date = m.date;
        return;
    }
    by_table(seconds, time, date, zone);
}

// Threads: any.
std::uint32_t dos_size(std::uint64_t bytes) {
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

}  // namespace pc::drive::detail
