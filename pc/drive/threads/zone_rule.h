// A zone's rule in the POSIX TZ form ("CET-1CEST,M3.5.0,M10.5.0/3"), and the offsets it
// gives over a span of time. The form is read strictly: whatever it does not allow, and
// a daylight time with no rule of its own (the C library takes that rule from
// elsewhere), is refused. Offsets are worked out as the C library works them out: the
// two changes of a time's UTC year, daylight time from the first to the second (or, when
// the second comes first, outside the two).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace pc::drive::detail {

// From `at` on (to the next step) the zone is `offset` seconds east of UTC.
struct zone_step {
    std::int64_t at;
    std::int32_t offset;
};

// When in a year a change comes: Jn (day 1..365, February 29 never counted), n (day
// 0..365, counted), or Mm.w.d (day d of week w of month m, week 5 the last); at `secs`
// (negative, or past a day, allowed) of local time before the change.
struct rule_day {
    char kind = 'M';  // 'J', 'n' or 'M'
    int day = 0, week = 0, month = 0;
    std::int32_t secs = 7200;
};

struct zone_rule {
    std::int32_t standard = 0;  // seconds east of UTC
    std::int32_t daylight = 0;
    bool has_daylight = false;
    rule_day start, end;  // of daylight time
};

// false when text is not a whole rule of the form above.
bool parse_zone_rule(std::string_view text, zone_rule& out);

// Appends the offsets of rule from `from` to `to`: a step at `from`, then one at each
// change between (steps may repeat an offset).
void rule_steps(const zone_rule& rule, std::int64_t from, std::int64_t to, std::vector<zone_step>& out);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (month 1..12).
std::int64_t days_from_civil(std::int64_t year, int month, int day);

}  // namespace pc::drive::detail
