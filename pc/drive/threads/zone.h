// Local time on any thread. Conversions follow the zone in force at the last
// new_operation (its number is atomic): looked up in that zone's table, shared by all
// threads, when the zone can be read exactly; else each thread keeps the offsets of the
// hours it converted, valid for that zone only, in a cache of its own.
#pragma once
#include <atomic>
#include <cstdint>

namespace pc::drive::detail {

struct civil {
    int year, month, day, hour, minute, second;
};

// The local calendar time of seconds since the epoch; false beyond the host calendar.
bool local_time(std::int64_t seconds, civil& out);

// Called by the walk's thread at the start of every drive operation: times converted
// from then on follow the TZ in force now.
void new_operation();
// Which zone times are converted in; it changes only when new_operation sees TZ change,
// after the zone's table (or its absence) is in force: an answer worked out after
// reading a number is never of a zone older than that number's.
extern std::atomic<std::uint64_t> zone_number;  // atomic, release/acquire: bumped by new_operation alone
inline std::uint64_t zone_now() { return zone_number.load(std::memory_order_acquire); }
// Whether the zone in force is read exactly, into a table all threads look times up in
// (threads/zone_table.h), rather than through localtime_r.
bool zone_by_table();

}  // namespace pc::drive::detail
