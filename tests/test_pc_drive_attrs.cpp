// What the drive says about an entry: DOS time and date (local time, 2-second steps,
// clamped), sizes, and the attribute byte from permissions and user.DOSATTRIB, read
// and written back.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "pc/drive/drive.h"
#include "tests/support/drive_fixture.h"

using namespace pc::drive;
using support::temp_tree;
using drive_fixture::mount_tree;
using support::utc;

namespace {

// Checks what lookup, list and get_attr report for host files whose times, sizes, modes and stored
// values are set up beforehand, and what set_attr writes back to the host. A test builds a
// temporary tree, mounts it as the drive and compares entries with expected values, the stamps
// being packed by dos_time and dos_date. The mounted tree and the time zone are shared by the
// whole process, so each test mounts its own tree and the timestamp tests reset the zone.
entry find(const path& dir, const std::string& name) {
    entry e;
    EXPECT_EQ(lookup(dir, name, e), 0) << name;
    return e;
}

// Hours start at bit 11, minutes at bit 5, and halved seconds fill the low five bits: 13:45:30 is
// 13<<11 | 45<<5 | 15 = 6DAFh. Second 31 halves to 15 as well and gives the same value.
constexpr std::uint16_t dos_time(int h, int m, int s) { return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2); }
// Years count from 1980 in the top seven bits, so the range ends at 1980 + 127 = 2107. 15 June
// 2000 is 20<<9 | 6<<5 | 15 = 28CFh.
constexpr std::uint16_t dos_date(int y, int mo, int d) { return static_cast<std::uint16_t>((y - 1980) << 9 | mo << 5 | d); }

// The zone is put back to UTC on both sides of a test, so one that switches it, or leaves early on
// a failed ASSERT, cannot shift the times the next one sees.
class DriveStamp : public ::testing::Test {
protected:
    void SetUp() override { support::use_tz("UTC"); }
    void TearDown() override { support::use_tz("UTC"); }
};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// before anything stores a value.
#define NEED_XATTRS(t)                                                              \
    if (!drive_fixture::user_xattrs((t).root()))                                   \
        GTEST_SKIP() << "the file system of " << (t).root() << " keeps no user xattrs"

}  // namespace

// Times outside the DOS range move to its nearest end, date and time together: one second before
// 1980 gives 1 January 1980 at 0:00, and 2108 gives 31 December 2107 at 23:59:58, the last
// two-second step.
TEST_F(DriveStamp, TimeAndDatePackingAndClamping) {
    struct { std::time_t when; std::uint16_t time, date; } cases[] = {
        {utc(2000, 6, 15, 13, 45, 30), dos_time(13, 45, 30), dos_date(2000, 6, 15)},
        {utc(2000, 6, 15, 13, 45, 31), dos_time(13, 45, 30), dos_date(2000, 6, 15)},  // 2 s steps
        {utc(1980, 1, 1, 0, 0, 0), 0, dos_date(1980, 1, 1)},
        {utc(1979, 12, 31, 23, 59, 59), 0, dos_date(1980, 1, 1)},
        {0, 0, dos_date(1980, 1, 1)},
        {-100000, 0, dos_date(1980, 1, 1)},
        {utc(2107, 12, 31, 23, 59, 59), dos_time(23, 59, 58), dos_date(2107, 12, 31)},
        {utc(2108, 1, 1, 0, 0, 0), dos_time(23, 59, 58), dos_date(2107, 12, 31)},
        {utc(2400, 2, 29, 12, 0, 0), dos_time(23, 59, 58), dos_date(2107, 12, 31)},
        {utc(2024, 2, 29, 23, 59, 58), dos_time(23, 59, 58), dos_date(2024, 2, 29)},
    };
    temp_tree t;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        t.file("F" + std::to_string(i));
        t.mtime("F" + std::to_string(i), cases[i].when);
    }
    mount_tree(t);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        entry e = find({}, "F" + std::to_string(i));
        EXPECT_EQ(e.time, cases[i].time) << "case " << i;
        EXPECT_EQ(e.date, cases[i].date) << "case " << i;
    }
}

TEST_F(DriveStamp, LocalTimeFollowsTz) {
    temp_tree t;
    t.file("F");
    t.mtime("F", utc(2010, 12, 31, 23, 0, 0));
    mount_tree(t);
    // The zone changes after the mount, so the conversion has to happen at lookup. POSIX offsets
    // count westward: EST5 turns 23:00 UTC into 18:00, while JST-9 is nine hours ahead and gives
    // 08:00 on the next day, in the next year.
    support::use_tz("EST5");  // five hours behind
    entry e = find({}, "F");
    EXPECT_EQ(e.time, dos_time(18, 0, 0));
    EXPECT_EQ(e.date, dos_date(2010, 12, 31));
    support::use_tz("JST-9");
    e = find({}, "F");
    EXPECT_EQ(e.time, dos_time(8, 0, 0));
    EXPECT_EQ(e.date, dos_date(2011, 1, 1));
}

TEST_F(DriveStamp, DotEntriesCarryTheirDirectoriesTimes) {
    temp_tree t;
    t.dir("A");
    t.dir("A/B");
    // Both times are set once both directories exist, because creating A/B updates the
    // modification time of A.
    t.mtime("A/B", utc(1999, 9, 9, 9, 9, 8));
    t.mtime("A", utc(1991, 1, 2, 3, 4, 6));
    mount_tree(t);
    std::vector<entry> v;
    ASSERT_EQ(list({"A", "B"}, v), 0);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].name, ".");
    EXPECT_EQ(v[0].attr, attr::directory);
    EXPECT_EQ(v[0].date, dos_date(1999, 9, 9));
    EXPECT_EQ(v[0].time, dos_time(9, 9, 8));
    EXPECT_EQ(v[1].name, "..");
    EXPECT_EQ(v[1].attr, attr::directory);
    EXPECT_EQ(v[1].date, dos_date(1991, 1, 2));
    EXPECT_EQ(v[1].time, dos_time(3, 4, 6));
    EXPECT_EQ(v[1].size, 0u);
    entry e;
    ASSERT_EQ(lookup({"A", "B"}, "..", e), 0);
    EXPECT_EQ(e.date, dos_date(1991, 1, 2));
    EXPECT_EQ(lookup({}, ".", e), err::file_not_found);  // the root has none
}

TEST(DriveSizes, ThirtyTwoBitsOrAllOnes) {
    temp_tree t;
    t.file("EMPTY");
    t.file("SMALL", std::string(12345, 'x'));
    // LAST is the largest size that fits 32 bits. Plain truncation would show FOUR as 0 and FIVE,
    // which is 140000000h, as 40000000h; both must read as all ones.
    t.sparse("LAST", 0xFFFFFFFFull);
    t.sparse("FOUR", 0x100000000ull);
    t.sparse("FIVE", 5ull << 30);
    t.dir("DIR");
    mount_tree(t);
    EXPECT_EQ(find({}, "EMPTY").size, 0u);
    EXPECT_EQ(find({}, "SMALL").size, 12345u);
    EXPECT_EQ(find({}, "LAST").size, 0xFFFFFFFFu);
    EXPECT_EQ(find({}, "FOUR").size, 0xFFFFFFFFu);
    EXPECT_EQ(find({}, "FIVE").size, 0xFFFFFFFFu);
    EXPECT_EQ(find({}, "DIR").size, 0u);
}

// With no stored value a file starts as archive, 20h. No write bit for anyone adds 01h and a
// leading dot adds 02h, so .dotro is 20h + 01h + 02h = 23h. Directories start at 10h and follow
// the dot rule too.
TEST(DriveAttributes, FromPermissionsAndNamesWithoutStoredValue) {
    struct { const char* host; const char* dos; bool dir; mode_t mode; std::uint8_t attr; } cases[] = {
        {"plain", "PLAIN", false, 0644, 0x20},
        {"nowrite", "NOWRITE", false, 0444, 0x21},
        {"none", "NONE", false, 0000, 0x21},
        {"owner", "OWNER", false, 0200, 0x20},
        {"group", "GROUP", false, 0464, 0x20},  // write for someone: not read-only
        {"other", "OTHER", false, 0446, 0x20},
        {".dotfile", "DOTFIL~1", false, 0644, 0x22},
        {".dotro", "DOTRO~1", false, 0444, 0x23},
        {"folder", "FOLDER", true, 0755, 0x10},
        {"rofolder", "ROFOLDER", true, 0555, 0x10},  // directories: only the stored value
        {".dotdir", "DOTDIR~1", true, 0755, 0x12},
    };
    temp_tree t;
    for (auto& c : cases) {
        if (c.dir) t.dir(c.host, c.mode);
        else t.file(c.host, "", c.mode);
    }
    mount_tree(t);
    std::vector<entry> v;
    ASSERT_EQ(list({}, v), 0);
    for (auto& c : cases) {
        auto it = std::find_if(v.begin(), v.end(), [&](const entry& e) { return e.name == c.dos; });
        ASSERT_NE(it, v.end()) << c.host;
        EXPECT_EQ(it->attr, c.attr) << c.host;
        // FFh matches no expected value, so a get_attr that answered 0 without filling in a would
        // be caught.
        std::uint8_t a = 0xFF;
        EXPECT_EQ(get_attr({}, c.dos, a), 0);
        EXPECT_EQ(a, c.attr) << c.host;
    }
}

// A valid stored value replaces the archive and dot defaults, but the host still decides what is a
// directory, and a file without write bits stays read-only: PERMRO stores 20h and reads 21h. UPPER
// loses 08h, so 2Fh reads 27h. Text that does not parse, such as 0x2g or a bare 0x, leaves the
// default 20h.
TEST(DriveAttributes, StoredValues) {
    struct { const char* host; bool dir; mode_t mode; std::string stored; std::uint8_t attr; } cases[] = {
        {"ARC", false, 0644, "0x20", 0x20},
        {"HIDARC", false, 0644, "0x22", 0x22},
        {"WITHNUL", false, 0644, std::string("0x22\0", 5), 0x22},
        {"UPPER", false, 0644, "0X2F", 0x27},       // volume bit not taken from storage
        {"STOREDRO", false, 0644, "0x21", 0x21},    // read-only though writable
        {"NOARC", false, 0644, "0x0", 0x00},
        {"SYS", false, 0644, "0x4", 0x04},
        {"DIRBIT", false, 0644, "0x10", 0x00},      // an entry is a file by the host's word
        {"PERMRO", false, 0444, "0x20", 0x21},      // read-only from either side
        {"SAMBA", false, 0644, std::string("0x22\0\3\0\0\0\x22\0", 12), 0x20},
        {"SAMBA4", false, 0644, std::string("\0\4\0\4\0\0\0", 8), 0x20},
        {"JUNK", false, 0644, "hello", 0x20},
        {"BADHEX", false, 0644, "0x2g", 0x20},
        {"EMPTYHEX", false, 0644, "0x", 0x20},
        {".DOTARC", false, 0644, "0x20", 0x20},     // stored value wins over the dot rule
        {"D", true, 0755, "0x13", 0x13},
        {"DARC", true, 0755, "0x30", 0x30},
        {".DOTDIR", true, 0755, "0x10", 0x10},
    };
    temp_tree t;
    NEED_XATTRS(t);
    for (auto& c : cases) {
        if (c.dir) t.dir(c.host, c.mode);
        else t.file(c.host, "", 0644);
        ASSERT_TRUE(t.dosattrib(c.host, c.stored)) << c.host;
        // Linux wants write permission from an ordinary user who sets a user xattr, so the value
        // goes in while the file is 0644 and the mode under test comes after it.
        if (!c.dir) t.chmod(c.host, c.mode);
    }
    mount_tree(t);
    std::vector<entry> v;
    ASSERT_EQ(list({}, v), 0);
    for (auto& c : cases) {
        std::string dos = c.host[0] == '.' ? std::string(c.host + 1).substr(0, 6) + "~1" : c.host;
        auto it = std::find_if(v.begin(), v.end(), [&](const entry& e) { return e.name == dos; });
        ASSERT_NE(it, v.end()) << c.host;
        EXPECT_EQ(it->attr, c.attr | (c.dir ? 0x10 : 0)) << c.host;
    }
}

// Steps build on each other, since mode and stored value stay on the host. f.txt goes from 0664 to
// 0444 and then to 0644: the earlier group write bit is not remembered. The stored text has no
// leading zeros, so 06h is written as 0x6. A directory's own 10h is not stored: D keeps 0x3 and
// reads back as 13h.
TEST(DriveAttributes, SetRoundTrip) {
    temp_tree t;
    NEED_XATTRS(t);
    t.file("f.txt", "data", 0664);
    t.file(".rc", "", 0644);
    t.dir("d");
    mount_tree(t);
    struct { const char* dos; const char* host; std::uint8_t value; std::uint8_t attr; mode_t mode; const char* stored; } steps[] = {
        {"F.TXT", "f.txt", 0x21, 0x21, 0444, "0x21"},   // read-only clears every write bit
        {"F.TXT", "f.txt", 0x20, 0x20, 0644, "0x20"},   // and clearing it gives the owner one back
        {"F.TXT", "f.txt", 0x27, 0x27, 0444, "0x27"},
        {"F.TXT", "f.txt", 0x06, 0x06, 0644, "0x6"},
        {"F.TXT", "f.txt", 0x00, 0x00, 0644, "0x0"},
        {"F.TXT", "f.txt", 0xE0, 0x20, 0644, "0x20"},   // bits above archive are no attributes
        {"RC~1", ".rc", 0x20, 0x20, 0644, "0x20"},      // a dot-name can be shown
        {"D", "d", 0x03, 0x13, 0755, "0x3"},            // a directory's mode is left alone
        {"D", "d", 0x00, 0x10, 0755, "0x0"},
    };
    for (auto& s : steps) {
        ASSERT_EQ(set_attr({}, s.dos, s.value), 0) << s.dos << " " << int(s.value);
        std::uint8_t a = 0;
        ASSERT_EQ(get_attr({}, s.dos, a), 0);
        EXPECT_EQ(a, s.attr) << s.dos << " " << int(s.value);
        EXPECT_EQ(t.mode(s.host), s.mode) << s.dos << " " << int(s.value);
        EXPECT_EQ(t.dosattrib_of(s.host), s.stored) << s.dos << " " << int(s.value);
    }
    EXPECT_EQ(t.content("f.txt"), "data");
}

TEST(DriveAttributes, SetRefusals) {
    temp_tree t;
    t.file("f", "", 0644);
    t.dir("d");
    mount_tree(t);
    EXPECT_EQ(set_attr({}, "F", 0x30), err::access_denied);  // directory bit
    EXPECT_EQ(set_attr({}, "F", 0x28), err::access_denied);  // volume bit
    // A refusal must come before anything is written: the mode is as created and no stored value
    // has appeared.
    EXPECT_EQ(t.mode("f"), 0644u);
    EXPECT_EQ(t.dosattrib_of("f"), "<none>");
    std::uint8_t a;
    EXPECT_EQ(set_attr({}, "MISSING", 0x20), err::file_not_found);
    EXPECT_EQ(get_attr({}, "MISSING", a), err::file_not_found);
    EXPECT_EQ(set_attr({"NODIR"}, "F", 0x20), err::path_not_found);
    EXPECT_EQ(get_attr({"NODIR"}, "F", a), err::path_not_found);
    EXPECT_EQ(set_attr({}, "D", 0x12), err::access_denied);  // even on a directory
    EXPECT_EQ(get_attr({"D"}, "..", a), 0);
    EXPECT_EQ(a, attr::directory);
}

// A hard link shares mode and xattrs with every other name of its file: changing them
// through the drive would change a file outside it. Once the other name goes, it works.
TEST(DriveAttributes, SetRefusedWhileTheFileHasOtherLinks) {
    temp_tree t;
    NEED_XATTRS(t);
    temp_tree outside;
    outside.file("secret", "s", 0444);
    ASSERT_TRUE(outside.dosattrib("secret", "0x21"));
    ASSERT_EQ(::link(outside.at("secret").c_str(), t.at("h").c_str()), 0);
    mount_tree(t);
    // 21h is what the file already has, yet it is refused too: the other link decides, not whether
    // the value would change anything.
    for (std::uint8_t value : {0x20, 0x21, 0x22}) {
        EXPECT_EQ(set_attr({}, "H", value), err::access_denied) << int(value);
        EXPECT_EQ(outside.mode("secret"), 0444u);
        EXPECT_EQ(outside.dosattrib_of("secret"), "0x21");
    }
    EXPECT_EQ(remove({}, "H"), err::access_denied);  // still read-only
    ASSERT_EQ(::unlink(outside.at("secret").c_str()), 0);
    // One link is left now. 20h clears read-only, so the mode goes from 0444 to 0644, which lets
    // the remove below succeed.
    EXPECT_EQ(set_attr({}, "H", 0x20), 0);
    EXPECT_EQ(t.mode("h"), 0644u);
    EXPECT_EQ(remove({}, "H"), 0);
}

// On a file system that keeps no user xattrs (ramfs, mounted in a namespace of our own):
// what needs a stored value fails with 05h and changes nothing; the rest works.
TEST(DriveAttributes, FileSystemWithoutXattrs) {
    temp_tree t;
    t.dir("ram");
    std::string where = t.at("ram");
    // The lambda reports by number: 77 asks for a skip, 1 to 9 name the step that failed, and 0 is
    // success. The order matters, since later steps start from the mode that earlier ones left.
    int r = drive_fixture::in_mount_namespace([&] {
        if (::mount("none", where.c_str(), "ramfs", 0, nullptr) != 0) return 77;
        temp_tree inner(where);
        inner.file("f", "x", 0644);
        inner.dir("d");
        std::string error;
        if (!pc::drive::mount(inner.root(), error)) return 1;
        // A file's 20h and 21h can be told apart by its write bits alone, but no mode expresses
        // the 02h in 22h, and the host name f has no leading dot to imply it.
        if (set_attr({}, "F", 0x22) != err::access_denied) return 2;       // hidden needs storage
        if (inner.mode("f") != 0644) return 3;
        if (set_attr({}, "F", 0x21) != 0) return 4;                        // read-only is a mode
        if (inner.mode("f") != 0444) return 5;
        std::uint8_t a = 0;
        if (get_attr({}, "F", a) != 0 || a != 0x21) return 6;
        if (set_attr({}, "F", 0x20) != 0 || inner.mode("f") != 0644) return 7;
        if (set_attr({}, "D", 0x11) != err::access_denied) return 8;       // a directory's read-only too
        if (set_attr({}, "D", 0x00) != 0) return 9;
        return 0;
    });
    if (r == 77) GTEST_SKIP() << "no mount namespace or ramfs here";
    EXPECT_EQ(r, 0) << "failed step " << r;
}

// A listing asks an entry which attributes it has before it reads one, and reads at
// once after an entry that had one: whatever the order the host lists them in, every
// entry shows its own stored value, beside entries with none, with only others, with
// more names than a probe takes in, or with a value too long for the stored form.
TEST(DriveAttributes, StoredValuesAmongEntriesWithoutThem) {
    temp_tree t;
    NEED_XATTRS(t);
    // attr: a file's; dir_attr: a directory's, the stored bits or none, and its own.
    struct kind { const char* stored; bool other, many; std::uint8_t attr, dir_attr; } kinds[] = {
        {"0x22", false, false, 0x22, 0x32},
        {nullptr, false, false, 0x20, 0x10},
        {nullptr, true, false, 0x20, 0x10},           // user.comment only
        {"0x23", true, false, 0x23, 0x33},
        {"0x24", false, true, 0x24, 0x34},            // its name past 40 others
        {nullptr, false, true, 0x20, 0x10},
        {"0x20000000000000000000000000000000000000000000000000000000000000000000000000000001", false, false,
         0x20, 0x10},                                 // too long: counts as absent
    };
    auto put = [&](const std::string& host, const kind& k) {
        const std::string p = t.at(host);
        if (k.other) {
            ASSERT_EQ(::setxattr(p.c_str(), "user.comment", "x", 1, 0), 0);
        }
        for (int j = 0; k.many && j < 40; ++j)
            ASSERT_EQ(::setxattr(p.c_str(), ("user.some.longer.name." + std::to_string(j)).c_str(), "", 0, 0), 0);
        if (k.stored) {
            ASSERT_TRUE(t.dosattrib(host, k.stored));
        }
    };
    // Every kind beside every other, files and directories, in whatever order the host lists.
    std::vector<std::pair<std::string, std::uint8_t>> want;
    for (int i = 0; i < 140; ++i) {
        const kind& k = kinds[i % std::size(kinds)];
        const bool dir = i % 3 == 0;
        const std::string host = "E" + std::to_string(i);
        if (dir) t.dir(host);
        else t.file(host, "", 0644);
        put(host, k);
        want.emplace_back(host, dir ? k.dir_attr : k.attr);
    }
    mount_tree(t);
    std::vector<entry> v;
    ASSERT_EQ(list({}, v), 0);
    for (const auto& [host, a] : want) {
        auto it = std::find_if(v.begin(), v.end(), [&](const entry& e) { return e.name == host; });
        ASSERT_NE(it, v.end()) << host;
        EXPECT_EQ(it->attr, a) << host;
    }
}
