// bench_local_time SCRATCH: the drive's local time (pc/drive/threads/zone.h) against
// localtime_r in the same run, on 1 and on 10 threads at once, in UTC, Europe/Berlin,
// America/New_York and a POSIX rule: each thread converts the same 200,000 times drawn
// from 1975 to 2025, as a walk's readers meet the times of a tree. Prints nanoseconds a
// time (wall time of all threads over all their times) and the ratio; the best of 3
// rounds. Then DOS stamps (pc/drive/tree/stamp.h) against local_time and the packing
// done on its answer, in the same zones: times scattered as above (a new day each), and
// times by directory (20 files a directory, each directory's within 6 hours of one
// random time, as files of one directory mostly are); the two alternate 7 times on one
// thread, medians. SCRATCH is unused. A benchmark, never a test.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "pc/drive/threads/zone.h"
#include "pc/drive/tree/stamp.h"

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

// Nanoseconds a time stamping `times` on this thread, by dos_stamp or by local_time and
// the packing on its civil answer.
double stamping(const std::vector<std::int64_t>& times, bool ours) {
    unsigned sum = 0;
    const double secs = bench::seconds_of([&] {
        for (std::int64_t s : times) {
            std::uint16_t time = 0, date = 0;
            if (ours) {
                pc::drive::detail::dos_stamp(s, time, date);
            } else {
                civil c{};
                pc::drive::detail::local_time(s, c);
                if (c.year < 1980) {
                    date = 0x21;
                } else if (c.year > 2107) {
                    time = 0xBF7D;
                    date = 0xFF9F;
                } else {
                    time = static_cast<std::uint16_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
                    date = static_cast<std::uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
                }
            }
            sum += time ^ date;
        }
    });
    if (sum == 42) std::puts("");  // keeps the loop
    return secs / static_cast<double>(times.size()) * 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    std::vector<std::int64_t> by_dir;
    for (std::size_t d = 0; d < times.size() / 20; ++d) {
        const std::int64_t at = any(rng);
        std::uniform_int_distribution<std::int64_t> near(at, at + 6 * 3600);
        for (int f = 0; f < 20; ++f) by_dir.push_back(near(rng));
    }
    for (const char* tz : {"UTC", "Europe/Berlin", "America/New_York", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        pc::drive::detail::new_operation();
        for (const auto& [what, set] : {std::pair{"scattered", &times}, std::pair{"by directory", &by_dir}}) {
            std::vector<double> ours, theirs;
            for (int round = 0; round < 7; ++round) {
                ours.push_back(stamping(*set, true));
                theirs.push_back(stamping(*set, false));
            }
            std::printf("dos_stamp %-28s %-12s: %6.1f ns a time, local_time and packing %6.1f ns, ratio %.3f\n", tz, what,
                        median(ours), median(theirs), median(ours) / median(theirs));
        }
    }
    return 0;
}
