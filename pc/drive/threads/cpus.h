// How many threads the drive's work may run on at once: the CPUs this process may run
// on (its affinity), no more than its cgroup's CPU quota allows. At least 1.
#pragma once
#include <string_view>

namespace pc::drive::detail {

// Asked of the host once for the run.
unsigned usable_cpus();

// The CPUs a quota leaves of `cpus`: text is a cgroup v2 cpu.max ("max 100000",
// "150000 100000") or a v1 pair "QUOTA PERIOD" (quota -1: none). A quota worth a
// fraction of a CPU counts as the nearest whole one, never less than 1; text that
// cannot be read as either sets no limit.
unsigned under_quota(unsigned cpus, std::string_view text);

}  // namespace pc::drive::detail
