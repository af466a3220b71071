// A fork-join over index ranges; threads are made per call, which costs little next to
// the thousands of system calls that make a call worth splitting.
#include "pc/drive/parallel.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace pc::drive::detail {

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn) {
    constexpr std::size_t per_thread = 2048;
    std::size_t threads = std::min<std::size_t>(n / per_thread, 12);
    unsigned hw = std::thread::hardware_concurrency();
    if (hw) threads = std::min<std::size_t>(threads, hw);
    if (threads < 2) {
        for (std::size_t i = 0; i < n; ++i) fn(i);
        return;
    }
    std::vector<std::thread> pool;
    std::size_t chunk = (n + threads - 1) / threads;
    try {
        for (std::size_t t = 1; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (std::size_t i = t * chunk; i < std::min(n, (t + 1) * chunk); ++i) fn(i);
            });
    } catch (...) {
        // No thread to be had: the caller's thread does what is left.
        for (std::size_t t = pool.size() + 1; t < threads; ++t)
            for (std::size_t i = t * chunk; i < std::min(n, (t + 1) * chunk); ++i) fn(i);
    }
    for (std::size_t i = 0; i < std::min(n, chunk); ++i) fn(i);
    for (auto& th : pool) th.join();
}

}  // namespace pc::drive::detail
