// Runs independent per-entry host calls (statx, getxattr) of a big directory on a few
// threads; small directories stay on the caller's thread. fn(i) must touch only item i.
#pragma once
#include <cstddef>
#include <functional>

namespace pc::drive::detail {

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn);

}  // namespace pc::drive::detail
