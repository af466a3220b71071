// Runs independent per-entry host calls (statx, getxattr) of a big directory on a few
// threads; small directories stay on the caller's thread. fn(i) must touch only item i.
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace pc::drive::detail {

// The host's hardware threads, asked once: the host answers from a file each time.
unsigned hardware_threads();

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn);

// The same by ranges: fn(begin, end) once per thread, for work with per-thread setup.
void parallel_ranges(std::size_t n, const std::function<void(std::size_t, std::size_t)>& fn);

// std::sort, or for big arrays sorted runs on threads merged pairwise on threads.
template <class T, class Less>
void parallel_sort(std::vector<T>& v, Less less) {
    constexpr std::size_t min_run = 16384;
    std::size_t runs = 1;
    unsigned hw = hardware_threads();
    while (runs < 8 && runs * 2 <= (hw ? hw : 1) && v.size() / (runs * 2) >= min_run) runs *= 2;
    if (runs == 1) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    std::vector<std::size_t> cut(runs + 1);
    for (std::size_t r = 0; r <= runs; ++r) cut[r] = v.size() * r / runs;
    parallel_ranges(runs * 2048, [&](std::size_t b, std::size_t e) {
        for (std::size_t r = b / 2048; r < e / 2048; ++r)
            std::sort(v.begin() + static_cast<long>(cut[r]), v.begin() + static_cast<long>(cut[r + 1]), less);
    });
    std::vector<T> other(v.size());
    std::vector<T>* from = &v;
    std::vector<T>* to = &other;
    for (std::size_t width = 1; width < runs; width *= 2) {
        std::size_t pairs = runs / (width * 2);
        parallel_ranges(pairs * 2048, [&](std::size_t b, std::size_t e) {
            for (std::size_t p = b / 2048; p < e / 2048; ++p) {
                std::size_t lo = cut[p * width * 2], mid = cut[p * width * 2 + width],
                            hi = cut[p * width * 2 + width * 2];
                std::merge(std::make_move_iterator(from->begin() + static_cast<long>(lo)),
                           std::make_move_iterator(from->begin() + static_cast<long>(mid)),
                           std::make_move_iterator(from->begin() + static_cast<long>(mid)),
                           std::make_move_iterator(from->begin() + static_cast<long>(hi)),
                           to->begin() + static_cast<long>(lo), less);
            }
        });
        std::swap(from, to);
    }
    if (from != &v) v.swap(*from);
}

}  // namespace pc::drive::detail
