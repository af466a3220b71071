// A fork-join over index ranges; threads are made per call, which costs little next to
// the thousands of system calls that make a call worth splitting.
#include "pc/drive/parallel.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace pc::drive::detail {

unsigned hardware_threads() {
    static const unsigned n = std::thread::hardware_concurrency();
    return n;
}

void parallel_ranges(std::size_t n, const std::function<void(std::size_t, std::size_t)>& fn) {
    constexpr std::size_t per_thread = 2048;
    std::size_t threads = std::min<std::size_t>(n / per_thread, 12);
    unsigned hw = hardware_threads();
    if (hw) threads = std::min<std::size_t>(threads, hw);
    if (threads < 2) {
        fn(0, n);
        return;
    }
    std::vector<std::thread> pool;
    std::size_t chunk = (n + threads - 1) / threads;
    auto range = [&](std::size_t t) { fn(std::min(n, t * chunk), std::min(n, (t + 1) * chunk)); };
    std::size_t started = 1;
    try {
        for (; started < threads; ++started) pool.emplace_back(range, started);
    } catch (...) {
        // No thread to be had: the caller's thread does what is left.
        for (std::size_t t = started; t < threads; ++t) range(t);
    }
    range(0);
    for (auto& th : pool) th.join();
}

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn) {
    parallel_ranges(n, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) fn(i);
    });
}

}  // namespace pc::drive::detail
