// bench_local_time SCRATCH: the drive's local time (pc/drive/threads/zone.h) against
// localtime_r in the same run, on 1 and on 10 threads at once, in UTC, Europe/Berlin,
// America/New_York and a POSIX rule: each thread converts the same 200,000 times drawn
// from 1975 to 2025, as a walk's readers meet the times of a tree. Prints nanoseconds a
// time (wall time of all threads over all their times) and the ratio; the best of 3
// rounds. SCRATCH is unused. A benchmark, never a test.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "pc/drive/threads/zone.h"

namespace {

using pc::drive::detail::civil;

double on_threads(unsigned threads, const std::vector<std::int64_t>& times, bool ours) {
    return bench::best_of(3, [&] {
        std::vector<std::thread> all;
        for (unsigned k = 0; k < threads; ++k) {
            all.emplace_back([&] {
                long sum = 0;
                for (std::int64_t s : times) {
                    if (ours) {
                        civil c{};
                        pc::drive::detail::local_time(s, c);
                        sum += c.day;
                    } else {
                        std::tm tm{};
                        const std::time_t t = static_cast<std::time_t>(s);
                        localtime_r(&t, &tm);
                        sum += tm.tm_mday;
                    }
                }
                if (sum == 42) std::puts("");  // keeps the loop
            });
        }
        for (std::thread& t : all) t.join();
    });
}

}  // namespace

int main() {
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<std::int64_t> any(157766400, 1735689600);
    std::vector<std::int64_t> times(200000);
    for (std::int64_t& s : times) s = any(rng);
    for (const char* tz : {"UTC", "Europe/Berlin", "America/New_York", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        pc::drive::detail::new_operation();
        for (unsigned threads : {1u, 10u}) {
            const double ours = on_threads(threads, times, true);
            const double theirs = on_threads(threads, times, false);
            const double n = static_cast<double>(times.size()) * threads;
            std::printf("local_time %-28s %2u threads: %6.1f ns a time, localtime_r %7.1f ns, ratio %.3f%s\n", tz,
                        threads, ours / n * 1e9, theirs / n * 1e9, ours / theirs,
                        pc::drive::detail::zone_by_table() ? "" : " (no table)");
        }
    }
    return 0;
}
