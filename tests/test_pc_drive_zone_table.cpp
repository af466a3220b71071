// Tables of a zone's offsets: made for every zone the C library reads as they do (every
// zone file of the host, POSIX rules of every kind, files found by TZDIR or by path),
// giving what localtime_r gives on both sides of every change and anywhere between, and
// so do the days looked up in them and the DOS stamps kept by day; and not made where
// the C library's answer is not sure to be theirs, local time staying exact there too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pc/drive/threads/zone_file.h"
#include "pc/drive/threads/zone_table.h"
#include "pc/drive/tree/stamp.h"
#include "tests/support/local_time.h"
#include "tests/support/temp_tree.h"

using namespace pc::drive::detail;

namespace {

std::string expected(std::int64_t s) { return support::localtime_shown(s); }
std::string show(const civil& c) { return support::shown(c); }

std::string by_table(const zone_table& z, std::int64_t s) {
    civil c{};
    return table_time(z, s, c) ? show(c) : "none";
}

std::string by_local_time(std::int64_t s) {
    civil c{};
    return local_time(s, c) ? show(c) : "none";
}

// The day of s by the table, and what it says of s and of the first and last second of
// its stretch: each as localtime_r gives it.
void day_as_localtime(const zone_table& z, std::int64_t s) {
    local_day d{};
    ASSERT_TRUE(table_day(z, s, d)) << s;
    ASSERT_TRUE(d.midnight <= d.lo && d.lo <= s && s < d.hi && d.hi <= d.midnight + 86400) << s;
    for (std::int64_t t : {s, d.lo, d.hi - 1}) {
        ASSERT_EQ(show(civil_of(std::int64_t{d.days} * 86400 + (t - d.midnight))), expected(t)) << t << " on the day of " << s;
    }
}

std::string stamped(std::int64_t s) {
    std::uint16_t time = 0, date = 0;
    dos_stamp(s, time, date);
    return support::dos_shown(time, date);
}

// Times to compare at: around each of `changes` within the table, and random ones from
// 1970 to the table's end.
std::vector<std::int64_t> times_around(const std::vector<std::int64_t>& changes, std::mt19937_64& rng, int random) {
    std::vector<std::int64_t> out;
    for (std::int64_t c : changes) {
        if (c <= zone_table::from || c >= zone_table::to) continue;
        for (std::int64_t d : {-3601, -1, 0, 1, 1799}) out.push_back(c + d);
    }
    std::uniform_int_distribution<std::int64_t> any(zone_table::from, zone_table::to - 1);
    for (int k = 0; k < random; ++k) out.push_back(any(rng));
    return out;
}

std::vector<std::int64_t> changes_of(const zone_table& z) {
    std::vector<std::int64_t> out;
    for (const zone_step& s : z.steps) out.push_back(s.at);
    return out;
}

// TZ set and taken up, by the C library and by the drive; TZDIR as given (null: unset).
void use_zone(const char* tz, const char* tzdir = nullptr) {
    if (tzdir) ::setenv("TZDIR", tzdir, 1);
    else ::unsetenv("TZDIR");
    if (tz) ::setenv("TZ", tz, 1);
    else ::unsetenv("TZ");
    ::tzset();
    new_operation();
}

void back_to_utc() { use_zone("UTC"); }

}  // namespace

TEST(DriveZoneTable, EveryZoneFileOfTheHostAsLocaltimeGivesIt) {
    const std::filesystem::path dir = "/usr/share/zoneinfo";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no zone files here (" << dir << "): tzdata is not installed";
    std::mt19937_64 rng(5);
    int zones = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = std::filesystem::relative(it->path(), dir).string();
        // posix/ repeats the others; right/ counts leap seconds (a case of its own below).
        if (it->is_directory() && (name == "posix" || name == "right")) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.compare(0, 4, "TZif") != 0) continue;  // zone.tab, tzdata.zi and the like
        SCOPED_TRACE(name);
        ++zones;
        ::setenv("TZ", name.c_str(), 1);
        ::tzset();
        const zone_source source = source_of(name.c_str());
        ASSERT_EQ(source.kind, zone_source::file);
        const std::unique_ptr<zone_table> z = build_table(source);
        ASSERT_TRUE(z) << "no table";
        // Around the file's own changes and the table's (those past the file's last
        // change come from its rule), and anywhere.
        zone_file file;
        ASSERT_TRUE(parse_zone_file(bytes, file));
        for (const std::vector<std::int64_t>& changes : {file.at, changes_of(*z)}) {
            for (std::int64_t s : times_around(changes, rng, 50)) {
                ASSERT_EQ(by_table(*z, s), expected(s)) << s;
                day_as_localtime(*z, s);
                if (HasFatalFailure()) return;
            }
        }
    }
    EXPECT_GT(zones, 300) << "fewer zone files than tzdata has";
    back_to_utc();
}

// Each rule: whether a table is made of it; with one or without, local time is
// localtime_r's.
TEST(DriveZoneTable, RulesAsLocaltimeGivesThem) {
    struct rule_case {
        const char* tz;
        bool table;
    } cases[] = {
        {"UTC0", true},
        {"JST-9", true},
        {"<+0330>-3:30", true},          // quoted names, an offset off the hour, east
        {"<-0230>2:30", true},
        {"<+14>-14", true},
        {"<-12>12", true},
        {"XOT-0:19:32", true},          // off the minute
        {"CET-1CEST,M3.5.0,M10.5.0/3", true},
        {"EST5EDT,M3.2.0,M11.1.0", true},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", true},  // daylight time across the new year
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", true},
        {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", true},
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", true},  // a change of half an hour
        {"IST-2IDT,M3.4.4/26,M10.5.0", true},        // a change past the day's end
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", true},  // and before its start
        {"XST3XDT,J60/2,J300/25", true},             // Jn: February 29 not counted
        {"XST3XDT,59/2,299", true},                  // n: counted
        {"EST5EDT,0/0,J365/25", true},               // daylight time all year
        {"XST5XDT4:30:15,M3.5.0/0:00:01,M10.5.0/23:59:59", true},
        {"XST5XDT,M2.5.1/167,M11.1.0/-167", true},
        {"XST5XDT", false},  // no rule: the C library looks for one elsewhere
        {"XST5XDT,", false},
        {"CET-1CEST,M3.5.0", false},  // one change
        {"EST25", false},             // more hours than an offset has
        {"XST5XDT,M13.1.0,M11.1.0", false},
        {"CET-1CEST,M3.5.0,M10.5.0/3x", false},
        {"no/such/zone", false},
        {"12", false},
    };
    std::mt19937_64 rng(9);
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.tz);
        use_zone(c.tz);
        const zone_source source = source_of(c.tz);
        EXPECT_EQ(source.kind, zone_source::rule);
        const std::unique_ptr<zone_table> z = build_table(source);
        ASSERT_EQ(z != nullptr, c.table);
        std::vector<std::int64_t> changes;
        if (z) changes = changes_of(*z);
        for (std::int64_t s : times_around(changes, rng, 2000)) {
            const std::string want = expected(s);
            if (z) {
                ASSERT_EQ(by_table(*z, s), want) << s;
            }
            ASSERT_EQ(by_local_time(s), want) << s;
        }
    }
    back_to_utc();
}

namespace {

// A TZif file of `version` ('\0', '2', '3'), both data blocks: changes at `at` to the
// types given, types of these offsets (daylight when odd), one leap second when asked,
// then the footer.
std::string tzif(char version, const std::vector<std::int64_t>& at, const std::vector<int>& type,
                 const std::vector<std::int32_t>& offset, bool leap, const std::string& footer) {
    auto put = [](std::string& s, std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    std::string out;
    for (int width : {4, 8}) {
        if (width == 8 && version == '\0') break;
        out += "TZif";
        out += version;
        out += std::string(15, '\0');
        const std::string chars = "ZZZ";
        for (std::uint64_t n : {0ul, 0ul, leap ? 1ul : 0ul, at.size(), offset.size(), chars.size()}) put(out, n, 4);
        for (std::int64_t t : at) put(out, static_cast<std::uint64_t>(t), width);
        for (int k : type) put(out, static_cast<std::uint64_t>(k), 1);
        for (std::size_t k = 0; k < offset.size(); ++k) {
            put(out, static_cast<std::uint32_t>(offset[k]), 4);
            put(out, k % 2, 1);
            put(out, 0, 1);
        }
        out += chars;
        if (leap) {
            put(out, 78796800, width);  // 1972-07-01
            put(out, 1, 4);
        }
    }
    if (version != '\0') out += "\n" + footer + "\n";
    return out;
}

}  // namespace

// How the zone of a TZ is found, as the C library finds it: a file under TZDIR or by its
// path, a leading ':' dropped, empty for UTC, unset for /etc/localtime; files that are
// not read exactly (version 1 alone, leap seconds) give no table, and local time is
// localtime_r's with one or without.
TEST(DriveZoneTable, TheZoneIsFoundAsTheCLibraryFindsIt) {
    support::temp_tree dir;
    // Offsets 3600 (the first, standard), 7200 (daylight), 3600, 1800, then the footer
    // from 2030 on; 1990's change comes before the table's start.
    const std::vector<std::int64_t> at = {-100000, 631152000, 946684800, 1262304000, 1893456000};
    const std::vector<int> type = {1, 0, 1, 2, 3};
    const std::vector<std::int32_t> offset = {3600, 7200, 1800, 1800 + 3600};
    dir.file("mine", tzif('2', at, type, offset, false, "<+0030>-0:30<+0130>,M3.5.0,M10.5.0/3"));
    dir.file("plain", tzif('3', at, type, offset, false, ""));
    dir.file("old", tzif('\0', at, type, offset, false, ""));
    dir.file("leaps", tzif('2', at, type, offset, true, "<+0030>-0:30"));
    dir.file("JST-9", "not a zone file");  // taken as a rule, then
    struct place_case {
        const char* tz;  // null: unset
        bool with_tzdir;
        zone_source::kind_t kind;
        bool table;
    } cases[] = {
        {"mine", true, zone_source::file, true},
        {":mine", true, zone_source::file, true},
        {"plain", true, zone_source::file, true},
        {"old", true, zone_source::file, false},
        {"leaps", true, zone_source::file, false},
        {"JST-9", true, zone_source::rule, true},
        {"", true, zone_source::rule, true},
        {"mine", false, zone_source::rule, false},  // not under /usr/share/zoneinfo
    };
    const std::string absolute = dir.at("mine");
    std::mt19937_64 rng(3);
    auto compare = [&](const zone_source::kind_t kind, bool table, const char* tz) {
        const zone_source source = source_of(tz);
        EXPECT_EQ(source.kind, kind);
        const std::unique_ptr<zone_table> z = build_table(source);
        EXPECT_EQ(z != nullptr, table);
        for (std::int64_t s : times_around(at, rng, 300)) {
            const std::string want = expected(s);
            if (z) {
                ASSERT_EQ(by_table(*z, s), want) << s;
            }
            ASSERT_EQ(by_local_time(s), want) << s;
        }
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.tz);
        use_zone(c.tz, c.with_tzdir ? dir.root().c_str() : nullptr);
        compare(c.kind, c.table, c.tz);
    }
    {
        SCOPED_TRACE("by its path");
        use_zone(absolute.c_str());
        compare(zone_source::file, true, absolute.c_str());
    }
    if (std::filesystem::exists("/etc/localtime")) {
        SCOPED_TRACE("unset");
        use_zone(nullptr);
        compare(zone_source::file, true, nullptr);
    }
    if (std::filesystem::exists("/usr/share/zoneinfo/right/UTC")) {
        SCOPED_TRACE("leap seconds of the host");
        use_zone("right/UTC");
        compare(zone_source::file, false, "right/UTC");
        // Around the first leap second (1972-06-30 23:59:60, as :59).
        for (std::int64_t s = 78796798; s <= 78796802; ++s) EXPECT_EQ(by_local_time(s), expected(s)) << s;
    }
    back_to_utc();
}

// DOS time and date as localtime_r gives them, clamped and halved, whichever day the
// thread kept last: every day from 1980 to 2107 in order (leap days, 2100 none), both
// sides of every change met from either, DOS's first and last seconds, leap seconds,
// times before 1970 and past the table, and times in no order.
TEST(DriveZoneTable, DosStampsAsLocaltimeGivesThem) {
    std::vector<const char*> zones = {
        "UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "LHST-10:30LHDT-11,M10.1.0,M4.1.0", "XOT-0:19:32XOS,M3.5.0,M10.5.0/3",
        "<+14>-14", "<-12>12",
        "XST5XDT",  // no table
    };
    for (const char* file : {"Europe/Berlin", "America/St_Johns", "Asia/Kathmandu", "Australia/Lord_Howe", "right/UTC"}) {
        if (std::filesystem::exists(std::string("/usr/share/zoneinfo/") + file)) zones.push_back(file);
    }
    const std::int64_t dos_first = days_from_civil(1980, 1, 1) * 86400, dos_end = days_from_civil(2108, 1, 1) * 86400;
    const std::int64_t leap_2016 = days_from_civil(2017, 1, 1) * 86400;  // 2016-12-31 23:59:60 follows, counted
    std::mt19937_64 rng(31);
    std::uniform_int_distribution<std::int64_t> any(-1000000000, 5000000000);
    for (const char* tz : zones) {
        SCOPED_TRACE(tz);
        use_zone(tz);
        std::vector<std::int64_t> times;
        for (std::int64_t day = dos_first - 2 * 86400; day < dos_end + 2 * 86400; day += 86400) {
            for (std::int64_t d : {0, 43201, 86399}) times.push_back(day + d);
        }
        if (const std::unique_ptr<zone_table> z = build_table(source_of(tz))) {
            for (std::int64_t c : changes_of(*z)) {
                for (std::int64_t d : {-1, 0, -1, 1, -2, -3601, 0}) times.push_back(c + d);
            }
        }
        for (std::int64_t edge : {dos_first, dos_end}) {
            std::tm tm{};
            const std::time_t t = static_cast<std::time_t>(edge);
            ASSERT_TRUE(localtime_r(&t, &tm));
            for (std::int64_t d = -3; d <= 3; ++d) times.push_back(edge - tm.tm_gmtoff + d);
        }
        for (std::int64_t d = 0; d < 40; ++d) times.push_back(leap_2016 + d);
        for (std::int64_t s : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{-86400} * 365 * 30, -(std::int64_t{1} << 40) - 5,
                               (std::int64_t{1} << 40) + 5, zone_table::to - 1, zone_table::to, INT64_MIN, INT64_MAX}) {
            times.push_back(s);
        }
        for (int k = 0; k < 20000; ++k) times.push_back(any(rng));
        for (std::int64_t s : times) ASSERT_EQ(stamped(s), support::localtime_dos_shown(s)) << s;
    }
    back_to_utc();
}

// Threads converting while zones come and go: each new zone's table is what they read
// once the operation that took it up began.
TEST(DriveZoneTable, ThreadsReadTablesWhileZonesChange) {
    const char* zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "XST5XDT", "JST-9"};
    const std::int64_t s = 1719792000;  // 2024-07-01 00:00 UTC
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            std::mt19937_64 rng(k);
            std::uniform_int_distribution<std::int64_t> any(0, 4102444800);
            civil c{};
            while (!stop.load()) local_time(any(rng), c);
        });
    }
    for (int round = 0; round < 40; ++round) {
        const char* tz = zones[round % 4];
        use_zone(tz);
        EXPECT_EQ(zone_by_table(), tz != std::string("XST5XDT")) << tz;
        std::string on_thread;
        std::thread([&] { on_thread = by_local_time(s); }).join();
        ASSERT_EQ(on_thread, expected(s)) << tz;
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    back_to_utc();
}
