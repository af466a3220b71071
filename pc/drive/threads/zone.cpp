// Local time of a host time, on any thread, in the zone of the last drive operation.
//
// localtime_r takes a process-wide lock, which a big listing on several threads would
// queue on. So when the zone in force can be read exactly (zone_table.h), each new zone
// gets a table of its offsets, built by the walk's thread in new_operation and never
// changed after; every thread looks times up in it with no lock. A table is kept for
// the life of the process (a thread may still be reading the one before), and taken up
// again when its TZ and file come back; past some dozens of zones no more are built.
//
// Elsewhere (no table, or a time outside it) each thread keeps, for the hours it met,
// the offset from UTC at the hour's first second: when the offset at an hour's start
// and at the next hour's start is the same and the local clock at both is plain
// arithmetic (no leap seconds), any time inside that hour is converted by arithmetic.
// One localtime_r an hour met, then, not one a time. Each entry also keeps its verdict
// on the whole hour and the local calendar day its start falls in, so a time in a known
// hour costs one lookup and a few divisions. The cache holds for one zone: every new
// drive operation looks at TZ, and a TZ that differs from the one before is taken up
// (tzset) as a new zone; the C library's localtime_r takes up no zone by itself.
// Anything unusual goes to localtime_r.
#include "pc/drive/threads/zone.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "pc/drive/threads/zone_table.h"

namespace pc::drive::detail {

std::atomic<std::uint64_t> zone_number{1};
std::atomic<const zone_table*> table_in_force{nullptr};

namespace {

// The offset from UTC at the first second of an hour, and whether the local clock
// there is plain arithmetic on it: one localtime_r an hour, kept per thread in a
// table indexed by the hour. `whole` is set the first time the hour itself is
// converted (its next hour looked at too); when the whole hour is plain, `into_day`
// is how far into its local day the hour begins and year/month/date that day's.
// Packed to 32 bytes: every thread that converts a time this way has a table, and a tree whose
// times are spread over decades touches all of it.
struct hour_start {
    std::uint64_t zone = 0;    // 0: empty
    std::int32_t hour = 0;     // hours since the epoch: |seconds| < 2^40 keeps it in range
    std::int32_t offset = 0;   // seconds east of UTC
    std::int32_t into_day = 0;
    std::int32_t year = 0;
    std::int8_t month = 0, date = 0;
    bool plain = false;
    std::int8_t whole = -1;  // -1: not yet known, 0: no, 1: yes
};
static_assert(sizeof(hour_start) == 32);
constexpr std::size_t slots = 1024;
// Each thread's own, made when it first needs one (a thread served by a zone's table
// never does).
thread_local std::unique_ptr<hour_start[]> table;

// Threads: any.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// Threads: any.
bool same(const std::tm& tm, const civil& c) {
    return tm.tm_year + 1900 == c.year && tm.tm_mon + 1 == c.month && tm.tm_mday == c.day &&
           tm.tm_hour == c.hour && tm.tm_min == c.minute && tm.tm_sec == c.second;
}

// Threads: any.
bool by_localtime(std::int64_t seconds, civil& out) {
    std::tm tm{};
    std::time_t t = static_cast<std::time_t>(seconds);
    if (!localtime_r(&t, &tm)) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
           tm.tm_sec > 59 ? 59 : tm.tm_sec};  // a leap second counts as :59
    return true;
}

// Threads: any, on its own cache.
hour_start& start_of(std::int64_t hour, std::uint64_t number) {
    const std::int64_t index = floor_div(hour, 3600);
    if (!table) table = std::make_unique<hour_start[]>(slots);
    hour_start& h = table[static_cast<std::uint64_t>(index) % slots];
    if (h.zone == number && h.hour == index) return h;
    h.zone = number;
    h.hour = static_cast<std::int32_t>(index);
    h.plain = false;
    h.whole = -1;
    std::tm tm{};
    const std::time_t t = static_cast<std::time_t>(hour);
    if (localtime_r(&t, &tm)) {
        h.offset = static_cast<std::int32_t>(tm.tm_gmtoff);
        h.plain = same(tm, civil_of(hour + tm.tm_gmtoff));
    }
    return h;
}

// The hours' way. Threads: any; out of line, so the table's way saves no registers for
// it.
[[gnu::noinline]] bool by_hours(std::int64_t seconds, civil& out) {
    constexpr std::int64_t limit = std::int64_t{1} << 40;  // far beyond 2107 and 1980
    if (seconds > limit || seconds < -limit) return by_localtime(seconds, out);
    const std::int64_t hour = floor_div(seconds, 3600) * 3600;
    const std::uint64_t now = zone_now();
    // The hour is plain arithmetic when its start and the next hour's are, on the same
    // offset. (An hour whose end brings a change falls back to localtime_r.)
    hour_start& a = start_of(hour, now);
    if (a.whole < 0) {
        const bool a_plain = a.plain;
        const std::int32_t offset = a.offset;
        const hour_start& b = start_of(hour + 3600, now);  // another slot: hours differ
        a.whole = a_plain && b.plain && b.offset == offset;
        if (a.whole) {
            const std::int64_t local = hour + offset;
            const civil c = civil_of(local);
            a.into_day = c.hour * 3600 + c.minute * 60 + c.second;
            a.year = c.year;
            a.month = static_cast<std::int8_t>(c.month);
            a.date = static_cast<std::int8_t>(c.day);
        }
    }
    if (!a.whole) return by_localtime(seconds, out);
    const std::int64_t in_day = seconds - hour + a.into_day;
    if (in_day >= 86400) {  // an offset off the hour can end the day inside the hour
        out = civil_of(seconds + a.offset);
        return true;
    }
    const int secs = static_cast<int>(in_day);
    out = {a.year, a.month, a.date, secs / 3600, secs / 60 % 60, secs % 60};
    return true;
}

}  // namespace

// Threads: any.
bool local_time(std::int64_t seconds, civil& out) {
    const zone_table* z = table_in_force.load(std::memory_order_acquire);
    if (z && table_time(*z, seconds, out)) return true;
    return by_hours(seconds, out);
}

namespace {

// The tables made so far, and what each was made of: the walk's thread alone.
struct made_table {
    bool set;
    std::string tz;
    zone_source source;
    std::unique_ptr<zone_table> table;
};
constexpr std::size_t most_tables = 64;  // some 10 KB each

// The table of the TZ now in force (tzset done), made when none was made of it yet.
const zone_table* table_now(const char* tz) {
    static auto* made = new std::vector<made_table>;  // never freed: threads may read any
    zone_source source = source_of(tz);
    for (const made_table& m : *made) {
        if (m.set == (tz != nullptr) && m.tz == (tz ? tz : "") && m.source.kind == source.kind &&
            (source.kind == zone_source::file || m.source.text == source.text) && m.source.device == source.device &&
            m.source.inode == source.inode && m.source.size == source.size &&
            m.source.changed == source.changed)
            return m.table.get();
    }
    if (made->size() >= most_tables) return nullptr;
    std::unique_ptr<zone_table> table = build_table(source);
    const zone_table* t = table.get();
    if (source.kind == zone_source::file) std::string().swap(source.text);  // its device, inode, size and time tell it
    made->push_back({tz != nullptr, tz ? tz : "", std::move(source), std::move(table)});
    return t;
}

}  // namespace

void new_operation() {
    static bool first = true;  // the walk's thread alone, as this is
    static bool had = false;
    static std::string last;
    const char* tz = std::getenv("TZ");
    if (!first && had == (tz != nullptr) && (!tz || last == tz)) return;
    const bool bump = !first;
    first = false;
    had = tz != nullptr;
    last = tz ? tz : "";
    ::tzset();  // as localtime would, so the new zone is the one converted to
    table_in_force.store(table_now(tz), std::memory_order_release);
    if (bump) zone_number.fetch_add(1, std::memory_order_acq_rel);
}

// Threads: any.
bool zone_by_table() { return table_in_force.load(std::memory_order_acquire) != nullptr; }

}  // namespace pc::drive::detail
