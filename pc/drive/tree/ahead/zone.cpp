// Local time of a host time, on any thread, in the zone of the last drive operation.
//
// localtime_r takes a process-wide lock, which a big listing on several threads would
// queue on. So each thread keeps the offset from UTC of the hour it last converted,
// when that offset holds from the hour's first second to its last and the local clock
// there is plain arithmetic (no leap seconds); any time inside that hour is converted
// by arithmetic. The cache holds for one zone: every new drive operation looks at TZ,
// and a TZ that differs from the one before is taken up (tzset) as a new zone; the C
// library's localtime_r takes up no zone by itself. Anything unusual goes to
// localtime_r.
#include "pc/drive/tree/ahead/zone.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>

namespace pc::drive::detail {
namespace {

std::atomic<std::uint64_t> zone{1};

struct hour_cache {
    std::uint64_t zone = 0;
    std::int64_t hour = 0;  // first second of the hour
    long offset = 0;
    bool usable = false;
};
thread_local hour_cache cache;

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

civil civil_of(std::int64_t local) {
    std::int64_t days = floor_div(local, 86400);
    std::int64_t secs = local - days * 86400;
    std::int64_t z = days + 719468;
    std::int64_t era = floor_div(z, 146097);
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60)};
}

bool same(const std::tm& tm, const civil& c) {
    return tm.tm_year + 1900 == c.year && tm.tm_mon + 1 == c.month && tm.tm_mday == c.day &&
           tm.tm_hour == c.hour && tm.tm_min == c.minute && tm.tm_sec == c.second;
}

bool by_localtime(std::int64_t seconds, civil& out) {
    std::tm tm{};
    std::time_t t = static_cast<std::time_t>(seconds);
    if (!localtime_r(&t, &tm)) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
           tm.tm_sec > 59 ? 59 : tm.tm_sec};  // a leap second counts as :59
    return true;
}

}  // namespace

bool local_time(std::int64_t seconds, civil& out) {
    constexpr std::int64_t limit = std::int64_t{1} << 40;  // far beyond 2107 and 1980
    if (seconds > limit || seconds < -limit) return by_localtime(seconds, out);
    std::int64_t hour = floor_div(seconds, 3600) * 3600;
    std::uint64_t now = zone.load(std::memory_order_acquire);
    if (cache.zone != now || cache.hour != hour) {
        cache.zone = now;
        cache.hour = hour;
        cache.usable = false;
        std::tm first{}, last{};
        std::time_t a = static_cast<std::time_t>(hour), b = static_cast<std::time_t>(hour + 3599);
        if (localtime_r(&a, &first) && localtime_r(&b, &last) && first.tm_gmtoff == last.tm_gmtoff &&
            same(first, civil_of(hour + first.tm_gmtoff)) &&
            same(last, civil_of(hour + 3599 + last.tm_gmtoff))) {
            cache.offset = first.tm_gmtoff;
            cache.usable = true;
        }
    }
    if (!cache.usable) return by_localtime(seconds, out);
    out = civil_of(seconds + cache.offset);
    return true;
}

void new_operation() {
    static bool had = false;
    static std::string last;
    const char* tz = std::getenv("TZ");
    if (had == (tz != nullptr) && (!tz || last == tz)) return;
    had = tz != nullptr;
    last = tz ? tz : "";
    ::tzset();  // as localtime would, so the new zone is the one converted to
    zone.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t zone_now() { return zone.load(std::memory_order_acquire); }

}  // namespace pc::drive::detail
