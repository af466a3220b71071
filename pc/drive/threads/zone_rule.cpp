// Reading a POSIX TZ rule and working out its changes, year by year, as the C library
// does (zone_rule.h).
#include "pc/drive/threads/zone_rule.h"

#include <algorithm>

namespace pc::drive::detail {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A zone's name: three letters or more, or <...> of three or more letters, digits and
// signs.
bool take_name(std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && is_alpha(s[n])) ++n;
    // s moves on only when a name is accepted. Letters end at the first other character, so
    // "CET-1" leaves "-1" for take_offset, while a name such as "<+03>" needs its brackets to hold
    // a sign or digits.
    if (n >= 3) {
        s.remove_prefix(n);
        return true;
    }
    if (s.empty() || s[0] != '<') return false;
    n = 1;
    while (n < s.size() && (is_alpha(s[n]) || is_digit(s[n]) || s[n] == '+' || s[n] == '-')) ++n;
    if (n >= s.size() || s[n] != '>' || n - 1 < 3) return false;
    s.remove_prefix(n + 1);
    return true;
}

// A number of one to three digits.
bool take_number(std::string_view& s, int& out) {
    std::size_t n = 0;
    out = 0;
    while (n < s.size() && n < 3 && is_digit(s[n])) out = out * 10 + (s[n++] - '0');
    // A fourth digit refuses the number instead of being left for the next reader, which also
    // keeps out at 999 or less.
    if (n == 0 || (n < s.size() && is_digit(s[n]))) return false;
    s.remove_prefix(n);
    return true;
}

// hh[:mm[:ss]], hours no more than max_hours: seconds.
bool take_clock(std::string_view& s, int max_hours, std::int32_t& out) {
    int h = 0, m = 0, sec = 0;
    if (!take_number(s, h) || h > max_hours) return false;
    if (!s.empty() && s[0] == ':') {
        s.remove_prefix(1);
        if (!take_number(s, m) || m > 59) return false;
        if (!s.empty() && s[0] == ':') {
            s.remove_prefix(1);
            if (!take_number(s, sec) || sec > 59) return false;
        }
    }
    out = (h * 60 + m) * 60 + sec;
    return true;
}

// [+-]hh[:mm[:ss]] west of UTC: seconds east.
bool take_offset(std::string_view& s, std::int32_t& out) {
    bool east = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        // The text counts hours west as positive, so the sign is turned round: "-1" gives 3600
        // seconds east, and "5" gives -18000.
        east = s[0] == '-';
        s.remove_prefix(1);
    }
    std::int32_t secs = 0;
    if (!take_clock(s, 24, secs)) return false;
    out = east ? secs : -secs;
    return true;
}

// Jn, n or Mm.w.d, then [/[-]hh[:mm[:ss]]].
bool take_day(std::string_view& s, rule_day& out) {
    // Starting afresh leaves secs at 7200, so a day without a "/time" part changes at 02:00.
    out = rule_day{};
    if (s.empty()) return false;
    if (s[0] == 'J') {
        s.remove_prefix(1);
        out.kind = 'J';
        if (!take_number(s, out.day) || out.day < 1 || out.day > 365) return false;
    } else if (is_digit(s[0])) {
        out.kind = 'n';
        if (!take_number(s, out.day) || out.day > 365) return false;
    } else if (s[0] == 'M') {
        s.remove_prefix(1);
        out.kind = 'M';
        if (!take_number(s, out.month) || out.month < 1 || out.month > 12) return false;
        if (s.empty() || s[0] != '.') return false;
        s.remove_prefix(1);
        if (!take_number(s, out.week) || out.week < 1 || out.week > 5) return false;
        if (s.empty() || s[0] != '.') return false;
        s.remove_prefix(1);
        if (!take_number(s, out.day) || out.day > 6) return false;
    } else {
        return false;
    }
    if (!s.empty() && s[0] == '/') {
        s.remove_prefix(1);
        const bool before = !s.empty() && s[0] == '-';
        if (before) s.remove_prefix(1);
        // Up to 167 hours either way lets a change fall as much as a week, less an hour, from the
        // day named.
        if (!take_clock(s, 167, out.secs)) return false;
        if (before) out.secs = -out.secs;
    }
    return true;
}

bool leap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The UTC time of a change in year, `before` the offset in force until then.
std::int64_t change_in(const rule_day& r, std::int32_t before, std::int64_t year) {
    std::int64_t day = days_from_civil(year, 1, 1);
    if (r.kind == 'J') {
        // From day 60, March 1, a leap year needs one day more because J never counts February 29:
        // J60 in 2024 gives 60 - 1 + 1 = 60 days after January 1, again March 1.
        day += r.day - 1 + (r.day >= 60 && leap(year) ? 1 : 0);
    } else if (r.kind == 'n') {
        day += r.day;
    } else {
        static const int length[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int days = length[r.month - 1] + (r.month == 2 && leap(year) ? 1 : 0);
        const std::int64_t first = days_from_civil(year, r.month, 1);
        // The second +7 keeps the remainder from going negative for months before 1970.
        const int weekday = static_cast<int>(((first + 4) % 7 + 7) % 7);  // 1970-01-01 a Thursday
        // d is first the days from the 1st to the first wanted weekday, then moves by weeks while
        // it stays in the month, so week 5 settles on the last one. M3.5.0 in 2024: March 1 is a
        // Friday (5), d = 2, then 9, 16, 23, 30, which is March 31.
        int d = (r.day - weekday + 7) % 7;
        for (int w = 1; w < r.week && d + 7 < days; ++w) d += 7;
        day = first + d;
    }
    // Local clock time becomes UTC by taking off the offset in force until then: 02:00 at 3600
    // east is 01:00 UTC.
    return day * 86400 + r.secs - before;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last, where it shifts no later month.
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so negative years are first lowered by 399 to round down,
    // keeping yoe within 0..399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    // Months from March run in five-month groups of 153 days. For 1970-01-01 the month index is 10
    // and doy 306; with yoe 369, doe is 135080, and era 4 brings the result to 0.
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool parse_zone_rule(std::string_view s, zone_rule& out) {
    out = zone_rule{};
    if (!take_name(s) || !take_offset(s, out.standard)) return false;
    if (s.empty()) {
        out.daylight = out.standard;
        return true;
    }
    if (!take_name(s)) return false;
    out.has_daylight = true;
    // Daylight time is one hour ahead unless its own offset follows; that offset replaces this
    // value outright and is not added to standard.
    out.daylight = out.standard + 3600;
    if (!s.empty() && s[0] != ',' && !take_offset(s, out.daylight)) return false;
    // With no rule here the C library looks for one elsewhere.
    if (s.empty() || s[0] != ',') return false;
    s.remove_prefix(1);
    if (!take_day(s, out.start) || s.empty() || s[0] != ',') return false;
    s.remove_prefix(1);
    // Text left over after the second day refuses the whole rule.
    return take_day(s, out.end) && s.empty();
}

void rule_steps(const zone_rule& rule, std::int64_t from, std::int64_t to, std::vector<zone_step>& out) {
    if (!rule.has_daylight) {
        out.push_back({from, rule.standard});
        return;
    }
    // The year of `from` in UTC: near enough, then corrected.
    std::int64_t year = 1970 + from / 31556952;
    while (days_from_civil(year, 1, 1) * 86400 > from) --year;
    while (days_from_civil(year + 1, 1, 1) * 86400 <= from) ++year;
    // Each UTC year is worked out alone, and its first step states the offset again, even if
    // unchanged. An empty span stops at once with no step when the rule has daylight time.
    for (;; ++year) {
        const std::int64_t begin = std::max(from, days_from_civil(year, 1, 1) * 86400);
        const std::int64_t end = std::min(to, days_from_civil(year + 1, 1, 1) * 86400);
        if (begin >= end) break;
        // Each change is read on the clock it ends: the start in standard time, the end in
        // daylight time.
        const std::int64_t on = change_in(rule.start, rule.standard, year);
        const std::int64_t off = change_in(rule.end, rule.daylight, year);
        // When the start falls after the end, as in a southern summer, daylight time is both ends
        // of the year. Equal times give no daylight time at all.
        auto daylight = [&](std::int64_t t) { return on > off ? t < off || t >= on : t >= on && t < off; };
        std::int64_t at[3] = {begin, on, off};
        // Only the two changes are sorted, to keep steps ascending; begin stays first.
        std::sort(at + 1, at + 3);
        out.push_back({begin, daylight(begin) ? rule.daylight : rule.standard});
        for (int k = 1; k < 3; ++k) {
            // A change at begin is already covered by the step there, and one that falls outside
            // this year's part of the span is dropped.
            if (at[k] > begin && at[k] < end) out.push_back({at[k], daylight(at[k]) ? rule.daylight : rule.standard});
        }
    }
}

}  // namespace pc::drive::detail
