// Test seams of the host tree: points where a test acts as another process would, at
// the moment the drive is most exposed to it, and what it may watch or bend of the
// reader line. Only tests set or call these; every normal run leaves them as they are.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace pc::drive::detail {

// Called by rename once the source and the target directory are looked up, just
// before the host rename. Empty in every normal run.
extern std::function<void()> before_rename;

// Called by a read ahead (on whichever thread makes it) once it listed the names of a
// directory, with its host name, and before it looks at them. Empty in every normal run.
extern std::function<void(std::string_view)> while_reading_ahead;

// A listing made ahead longer ago than this is read again all the same: the walk asks
// for the next within microseconds, and nothing older is worth the doubt. Tests make
// it longer so that a slow run still serves what was read ahead.
extern std::chrono::milliseconds ahead_max_age;

// Refuses the kernel's ring for news of the host at mount, as a kernel without one or
// a sandbox would: the drive then asks the kernel at every call. False in every
// normal run.
extern bool refuse_news_ring;
// Whether the news of the host come from that ring now, on this thread.
bool news_by_ring();

// Waits (up to seconds) until the readers have read all within their reach.
void wait_ahead();
// How many listings made ahead were handed out so far.
std::uint64_t ahead_handed();

}  // namespace pc::drive::detail
