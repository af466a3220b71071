// Local time of host times on the drive's threads: the same calendar time localtime_r
// gives, in every zone, on both sides of every change of offset, whichever hours (or
// DOS days) a thread met before.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pc/drive/threads/zone.h"
#include "pc/drive/tree/stamp.h"
#include "tests/support/local_time.h"
#include "tests/support/temp_tree.h"

using pc::drive::detail::civil;
using pc::drive::detail::local_time;
using pc::drive::detail::new_operation;

namespace {

using support::localtime_shown;

std::string got(std::int64_t s) {
    civil c{};
    return local_time(s, c) ? support::shown(c) : "none";
}

// Every `step` seconds and a few odd ones near each over a year and a half from `from`
// (so both changes of each year, met in order), then `count` times from `draw` in no
// order: each as localtime_r gives it.
template <class Draw>
void as_localtime(std::int64_t from, std::int64_t step, int count, Draw draw) {
    for (std::int64_t s = from; s < from + 550ll * 86400; s += step) {
        for (std::int64_t d : {std::int64_t{0}, std::int64_t{29}, std::int64_t{59}}) {
            const std::string want = localtime_shown(s + d);
            ASSERT_EQ(got(s + d), want) << s + d;
        }
    }
    for (int k = 0; k < count; ++k) {
        const std::int64_t s = draw(k);
        ASSERT_EQ(got(s), localtime_shown(s)) << s;
    }
}

// Zones given by rule, so no zone files are needed: changes on the hour, off the hour,
// by half an hour, an offset off the minute (so a local day ends inside an hour), and
// none.
const char* const zones[] = {
    "UTC0",
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "NST3:30NDT,M3.2.0/0:01,M11.1.0/0:01",
    "LHST-10:30LHDT-11,M10.1.0,M4.1.0",
    "XST5XDT,M3.2.0/2:17:31,M11.1.0/1:59:59",
    "XOT-0:19:32XOS,M3.5.0,M10.5.0/3",
    "JST-9",
};

}  // namespace

TEST(DriveZone, EveryTimeAsLocaltimeGivesIt) {
    std::mt19937_64 rng(17);
    for (const char* z : zones) {
        SCOPED_TRACE(z);
        support::use_tz(z);
        new_operation();
        // From 2010-01-01 every 397 seconds, then random times from 1975 to 2110.
        std::uniform_int_distribution<std::int64_t> any(157766400, 4418064000);
        as_localtime(1262304000, 397, 50000, [&](int) { return any(rng); });
        if (HasFatalFailure()) return;
    }
    support::use_tz("UTC");
    new_operation();
}

// The same zones where no table serves: before 1970 and after 2119, and a zone whose
// rule the C library takes from elsewhere; each thread's hours then.
TEST(DriveZone, TimesNoTableServesAsLocaltimeGivesThem) {
    std::mt19937_64 rng(23);
    std::vector<const char*> all(std::begin(zones), std::end(zones));
    all.push_back("XST5XDT");
    for (const char* z : all) {
        SCOPED_TRACE(z);
        support::use_tz(z);
        new_operation();
        // From 2150-01-01, then random times from 1902 to 1969 and from 2120 to 2200.
        std::uniform_int_distribution<std::int64_t> before(-2145916800, -1), after(4733510400, 7258118400);
        as_localtime(5680281600, 1499, 10000, [&](int k) { return k % 2 ? before(rng) : after(rng); });
        if (HasFatalFailure()) return;
    }
    support::use_tz("UTC");
    new_operation();
}

// A zone taken up by a new operation applies to hours a thread met before it: zones
// read into tables, and zones whose rules the C library takes from elsewhere (no table,
// each thread's hours).
TEST(DriveZone, ANewZoneIsTakenUpByHoursMetBefore) {
    const std::int64_t s = 1293836400;  // 2010-12-31 23:00:00 UTC
    const char* const pairs[][2] = {{"EST5", "JST-9"}, {"XST5XDT", "YST-9YDT"}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0]);
        support::use_tz(pair[0]);
        new_operation();
        EXPECT_EQ(got(s), "2010-12-31 18:00:00");
        support::use_tz(pair[1]);
        new_operation();
        EXPECT_EQ(got(s), "2011-01-01 08:00:00");
        std::string on_thread;
        std::thread([&] { on_thread = got(s); }).join();
        EXPECT_EQ(on_thread, "2011-01-01 08:00:00");
    }
    support::use_tz("UTC");
    new_operation();
}

// A DOS day a thread kept is of its zone alone: threads that stamp one time over and
// over, while new operations take up other zones (with tables and without), stamp it in
// each new zone from the first time after the operation began.
TEST(DriveZone, ADosDayKeptIsOfItsZoneAlone) {
    const char* const tzs[] = {"EST5", "JST-9", "CET-1CEST,M3.5.0,M10.5.0/3", "XST5XDT", "UTC0", "JST-9", "XST5XDT"};
    const std::int64_t s = 1293836401;  // 2010-12-31 23:00:01 UTC
    auto stamp = [&] {
        std::uint16_t time = 0, date = 0;
        pc::drive::detail::dos_stamp(s, time, date);
        return std::uint32_t{time} << 16 | date;
    };
    constexpr int workers = 3;
    std::atomic<std::uint64_t> round{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> seen[workers];  // the round read before stamping << 32 | the stamp
    for (std::atomic<std::uint64_t>& v : seen) v.store(0);
    std::vector<std::thread> threads;
    for (int k = 0; k < workers; ++k) {
        threads.emplace_back([&, k] {
            while (!stop.load()) {
                const std::uint64_t r = round.load(std::memory_order_acquire);
                seen[k].store(r << 32 | stamp(), std::memory_order_release);
            }
        });
    }
    auto shown = [](std::uint64_t v) { return support::dos_shown(static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v)); };
    for (std::uint64_t r = 1; r <= 28; ++r) {
        const char* tz = tzs[r % std::size(tzs)];
        SCOPED_TRACE(tz);
        support::use_tz(tz);
        new_operation();
        round.store(r, std::memory_order_release);
        const std::string want = support::localtime_dos_shown(s);
        EXPECT_EQ(shown(stamp()), want) << "the walk's thread";
        for (int k = 0; k < workers; ++k) {
            std::uint64_t v = 0;
            while ((v = seen[k].load(std::memory_order_acquire)) >> 32 != r) std::this_thread::yield();
            EXPECT_EQ(shown(v), want) << "thread " << k;
        }
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    support::use_tz("UTC");
    new_operation();
}
