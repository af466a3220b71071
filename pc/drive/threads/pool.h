// The thread kit (pc/drive/threads): splits and the threads kept for them (pool.*),
// the CPUs they are sized from (cpus.*), local time on any thread (zone.*) and the one
// fork rule (fork.*). It includes nothing of the drive; who uses it registers what a
// fork must hold (fork.h).
//
// Splits: independent per-entry host calls (statx, getxattr) and the per-name work of
// a directory run on a few threads kept for the run (one fewer than the CPUs, up to
// 6; none on one CPU, nor in a forked child); what is too small to split stays on the
// caller's thread. fn must touch only the items of its range.
//
// One split runs at a time, under the post lock: a caller that finds it taken does its
// whole range itself, so a split may be made from inside another's range. Ranges are
// handed out by one atomic word; the kept threads sleep on the count of jobs posted
// and the caller on the count of ranges done (futex waits, std::atomic::wait), never
// spinning; the first exception of a split is kept under the error lock.
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "pc/drive/threads/cpus.h"

namespace pc::drive::detail {

// Starts the kept threads now rather than at the first split.
void start_pool();

// While one lives, splits made on this thread run whole on it: for work done beside a
// bigger split, which should have the kept threads to itself.
class no_splits {
public:
    no_splits();
    ~no_splits();
    no_splits(const no_splits&) = delete;
    no_splits& operator=(const no_splits&) = delete;

private:
    bool was_;
};

// The namer: runs side on a thread started for it, with no splits of its own, while main runs on
// the caller's thread with the kept threads to itself; returns when both are done.
// False, with main run alone and side not at all, when no thread is to be had (also in
// a forked child). side must throw nothing; an exception from main is passed on once
// side is done.
bool beside(const std::function<void()>& side, const std::function<void()>& main);

// parallel_ranges of a range big enough to split (two grains or more).
void split_ranges(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& fn);

// fn(begin, end) over ranges that together make [0, n), each of at least grain items
// unless n is smaller, on the kept threads and the caller's; returns when all are done,
// rethrowing the first exception any range threw. What is too small to split is one
// direct call here: most directories hold a few dozen entries, and a std::function
// made and called for them was a good part of their cost.
template <class F>
void parallel_ranges(std::size_t n, std::size_t grain, const F& fn) {
    if (n < 2 * std::max<std::size_t>(grain, 1)) {
        if (n) fn(0, n);
        return;
    }
    split_ranges(n, grain, fn);
}

// fn(i) for every i in [0, n), split as above; fn is called directly within a range.
template <class F>
void parallel_for(std::size_t n, std::size_t grain, const F& fn) {
    parallel_ranges(n, grain, [&fn](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) fn(i);
    });
}

// std::sort, or for big arrays sorted runs on threads merged pairwise on threads.
// Threads: any.
template <class T, class Less>
void parallel_sort(std::vector<T>& v, Less less) {
    constexpr std::size_t min_run = 16384;
    if (v.size() < 2 * min_run) {  // most are: not worth asking for the CPUs
        std::sort(v.begin(), v.end(), less);
        return;
    }
    std::size_t runs = 1;
    const unsigned hw = usable_cpus();
    while (runs < 8 && runs * 2 <= hw && v.size() / (runs * 2) >= min_run) runs *= 2;
    if (runs == 1) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    auto at = [](std::vector<T>& of, std::size_t i) { return of.begin() + static_cast<long>(i); };
    std::vector<std::size_t> cut(runs + 1);
    for (std::size_t r = 0; r <= runs; ++r) cut[r] = v.size() * r / runs;
    parallel_for(runs, 1, [&](std::size_t r) { std::sort(at(v, cut[r]), at(v, cut[r + 1]), less); });
    std::vector<T> other(v.size());
    std::vector<T>* from = &v;
    std::vector<T>* to = &other;
    for (std::size_t width = 1; width < runs; width *= 2) {
        parallel_for(runs / (width * 2), 1, [&](std::size_t p) {
            const std::size_t lo = cut[p * width * 2], mid = cut[p * width * 2 + width],
                              hi = cut[p * width * 2 + width * 2];
            std::merge(std::make_move_iterator(at(*from, lo)), std::make_move_iterator(at(*from, mid)),
                       std::make_move_iterator(at(*from, mid)), std::make_move_iterator(at(*from, hi)),
                       at(*to, lo), less);
        });
        std::swap(from, to);
    }
    if (from != &v) v.swap(*from);
}

}  // namespace pc::drive::detail
