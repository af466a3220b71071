// The offsets of one zone from 1970 to 2120, read from the zone the C library would
// read for a TZ, for looking times up on any thread with no lock: once built a table
// never changes. A table is made only when it is sure to give what localtime_r gives
// (the C library reads the zone the same way, and the table was checked against it on
// both sides of every change it holds); else there is none.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/drive/threads/zone.h"
#include "pc/drive/threads/zone_rule.h"

namespace pc::drive::detail {

struct zone_table {
    static constexpr std::int64_t from = 0;           // 1970-01-01 00:00 UTC
    static constexpr std::int64_t to = 4733510400;    // 2120-01-01 00:00 UTC
    static constexpr int shift = 21;                  // a bucket: 2^21 s, some 24 days
    // Ascending, each offset other than the one before; steps[0].at is `from`, and a
    // last step at `to` closes the table.
    std::vector<zone_step> steps;
    std::vector<std::uint16_t> first;  // of each bucket, the step in force at its start
};

// The calendar time `secs` into day `day` of a 400-year era that begins on March 1 of
// year `era_year`: all in unsigned 32 bits.
inline civil civil_in_era(std::uint32_t day, std::uint32_t secs, std::int64_t era_year) {
    const std::uint32_t yoe = (day - day / 1460 + day / 36524 - day / 146096) / 365;
    const std::uint32_t doy = day - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint32_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(era_year + yoe + (m <= 2 ? 1 : 0));
    return {y, m, d, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60)};
}

// The calendar time of local seconds (UTC seconds plus the offset), for any count of
// seconds a 64-bit time holds within some 2^40 s.
inline civil civil_of(std::int64_t local) {
    const std::int64_t days = local / 86400 - (local % 86400 < 0 ? 1 : 0);
    const std::int64_t z = days + 719468;  // from 0000-03-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    return civil_in_era(static_cast<std::uint32_t>(z - era * 146097), static_cast<std::uint32_t>(local - days * 86400),
                        era * 400);
}

// The same for local seconds of a table's span, give or take a few days: counted from
// 1600-03-01, with no 64-bit division but one by a constant.
inline civil civil_in_table(std::int64_t local) {
    constexpr std::int64_t era_start = 135080;  // days from 1600-03-01 to 1970-01-01
    const auto from_era = static_cast<std::uint64_t>(local + era_start * 86400);
    const auto day = static_cast<std::uint32_t>(from_era / 86400);  // < 146097 * 2
    const auto secs = static_cast<std::uint32_t>(from_era % 86400);
    const std::uint32_t eras = day >= 146097 ? 1 : 0;
    return civil_in_era(day - eras * 146097, secs, 1600 + 400 * eras);
}

// The local time of seconds by the table: false outside it.
// Threads: any.
inline bool table_time(const zone_table& z, std::int64_t seconds, civil& out) {
    if (seconds < zone_table::from || seconds >= zone_table::to) return false;
    const zone_step* s = z.steps.data() + z.first[static_cast<std::uint64_t>(seconds - zone_table::from) >> zone_table::shift];
    while (s[1].at <= seconds) ++s;
    out = civil_in_table(seconds + s->offset);
    return true;
}

// A stretch of UTC seconds [lo, hi) on one offset and one local date: day `days` since
// 1970-01-01, which began (on that offset) at UTC second `midnight` (at or before lo).
// A time t in it is t - midnight seconds into that day.
struct local_day {
    std::int64_t lo, hi, midnight;
    std::int32_t days;
};

// The local day of seconds by the table: false outside it. The day table_time gives,
// and the stretch on its offset and day around seconds.
// Threads: any.
inline bool table_day(const zone_table& z, std::int64_t seconds, local_day& out) {
    if (seconds < zone_table::from || seconds >= zone_table::to) return false;
    const zone_step* s = z.steps.data() + z.first[static_cast<std::uint64_t>(seconds - zone_table::from) >> zone_table::shift];
    while (s[1].at <= seconds) ++s;
    constexpr std::int64_t before = 135080;  // days from 1600-03-01, as civil_in_table counts: a positive count
    const auto day =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds + s->offset + before * 86400) / 86400) - before;
    out.days = static_cast<std::int32_t>(day);
    out.midnight = day * 86400 - s->offset;
    out.lo = out.midnight > s->at ? out.midnight : s->at;
    out.hi = out.midnight + 86400 < s[1].at ? out.midnight + 86400 : s[1].at;
    return true;
}

// The table of the zone in force (zone.h), or null: set by new_operation alone, before
// it bumps the zone's number.
extern std::atomic<const zone_table*> table_in_force;  // atomic, release/acquire

// The local day of seconds as local_time gives it; false where the zone in force has no
// table or the time is outside it (local_time then). Inline: every entry listed is
// stamped through here.
// Threads: any.
inline bool day_by_table(std::int64_t seconds, local_day& out) {
    const zone_table* z = table_in_force.load(std::memory_order_acquire);
    return z && table_day(*z, seconds, out);
}

// What the C library reads for a TZ (null: TZ unset): a zone file (its bytes, and its
// device, inode, size and change time, which tell whether it is the file read before),
// or a rule; none when the TZ is neither.
struct zone_source {
    enum kind_t { none, file, rule } kind = none;
    std::string text;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t changed = 0;  // nanoseconds
};
zone_source source_of(const char* tz);

// The table of a source, or null when it cannot be sure of localtime_r's answer. The
// source must be the zone the C library has in force (tzset after TZ took its value).
std::unique_ptr<zone_table> build_table(const zone_source& source);

}  // namespace pc::drive::detail
