// Reading FAT images: listings in slot order as mdir shows them, names as DOS gives
// them, file bytes along their chains, the errors of a lookup, and damage (loops,
// clusters out of range, broken chains) answered with 1Fh, never a wrong byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::fat::err;

namespace {

// Reads until an error or a call that gives no bytes, so chunk must be above 0. With last the
// final code is handed back for the caller to judge, which the damage test needs; without it an
// error fails the test here.
std::string read_whole(fat::volume& v, const fat::path& dir, const std::string& name, std::size_t chunk,
                       int* last = nullptr) {
    fat::file f;
    EXPECT_EQ(fat::open_read(v, dir, name, f), 0) << name;
    std::string out;
    std::vector<char> buf(chunk);
    for (;;) {
        std::size_t got = 0;
        int e = fat::read(v, f, buf.data(), chunk, got);
        // Added before the error is looked at, so bytes delivered together with a failure still
        // count.
        out.append(buf.data(), got);
        if (e || got == 0) {
            if (last) *last = e;
            else EXPECT_EQ(e, 0) << name;
            return out;
        }
    }
}

// mdir's view of our entry: the same fields mdir prints.
listed as_listed(const fat::entry& e) {
    listed l;
    l.name = e.name;
    l.dir = e.attr & fat::attr::directory;
    // A directory's size is set to 0 on our side, whatever its entry holds, so that it compares
    // equal with the parsed mdir line.
    l.size = l.dir ? 0 : e.size;
    char stamp[32];
    // The date packs years since 1980 in the top 7 bits, then 4 bits of month and 5 of day; the
    // time has 5 bits of hour and 6 of minute above the seconds, which are left out. A time of
    // 6C20h gives 13:33.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %d:%02d", 1980 + (e.date >> 9), (e.date >> 5) & 15,
                  e.date & 31, e.time >> 11, (e.time >> 5) & 63);
    l.stamp = stamp;
    return l;
}

std::vector<listed> ours(fat::volume& v, const fat::path& dir) {
    std::vector<fat::entry> entries;
    EXPECT_EQ(fat::list(v, dir, entries), 0);
    std::vector<listed> out;
    for (const auto& e : entries) out.push_back(as_listed(e));
    return out;
}

std::vector<listed> theirs(const std::string& img, const std::string& dir) {
    std::vector<listed> out = mdir(img, dir);
    // Our entries carry no long name, so mdir's is dropped before the two lists are compared.
    for (auto& l : out) l.long_name.clear();
    return out;
}

// A tree with subdirectories, a long name, a hidden file, a deleted slot and files of
// many sizes.
void fill(const std::string& img) {
    mkdirs(img, "::DOS");
    mkdirs(img, "::DOS/UTIL");
    put(img, "::GONE.TXT", "soon deleted");
    put(img, "::A.TXT", "alpha\n");
    put(img, "::NOEXT", pattern(700, 1));
    put(img, "::Long File Name.txt", pattern(1500, 2));
    put(img, "::SECRET.SYS", "hidden");
    must({"mattrib", "-i", img, "+h", "+s", "::SECRET.SYS"});
    // What is written after this goes into subdirectories, so the deleted slot stays in the middle
    // of the root for listings to skip.
    must({"mdel", "-i", img, "::GONE.TXT"});
    put(img, "::DOS/EMPTY.DAT", "");
    put(img, "::DOS/UTIL/DEEP.BIN", pattern(9000, 3));
}

// The low half of the start cluster is at offset 26. The high half at 20 is read for FAT32 alone,
// as those bytes do not belong to the cluster number on FAT12 and FAT16.
std::uint32_t cluster_in(const std::vector<std::uint8_t>& b, std::uint64_t slot, int bits) {
    std::uint32_t c = b[slot + 26] | b[slot + 27] << 8;
    if (bits == 32) c |= static_cast<std::uint32_t>(b[slot + 20] | b[slot + 21] << 8) << 16;
    return c;
}

}  // namespace

TEST(FatRead, ListingsFollowTheSlotsAsMdirShowsThem) {
    for (int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits, {"-n", "MYLABEL"});
        const std::string& img = f.img;
        fill(img);
        opened o(img);
        EXPECT_EQ(ours(o.v, {}), theirs(img, "::"));
        EXPECT_EQ(ours(o.v, {"DOS"}), theirs(img, "::DOS"));
        EXPECT_EQ(ours(o.v, {"DOS", "UTIL"}), theirs(img, "::DOS/UTIL"));

        std::vector<fat::entry> root, with_label;
        ASSERT_EQ(fat::list(o.v, {}, root), 0);
        ASSERT_EQ(fat::list(o.v, {}, with_label, true), 0);
        // Asking for the label adds exactly one entry, and it comes first because the label was
        // made with the volume, before the files.
        ASSERT_EQ(with_label.size(), root.size() + 1);
        EXPECT_EQ(with_label[0].name, "MYLABEL");
        EXPECT_EQ(with_label[0].attr & fat::attr::volume, fat::attr::volume);
        for (const auto& e : root) EXPECT_EQ(e.attr & fat::attr::volume, 0) << e.name;

        std::vector<fat::entry> sub;
        ASSERT_EQ(fat::list(o.v, {"DOS"}, sub), 0);
        ASSERT_GE(sub.size(), 2u);
        EXPECT_EQ(sub[0].name, ".");
        EXPECT_EQ(sub[1].name, "..");
        EXPECT_EQ(sub[0].attr, fat::attr::directory);

        std::uint8_t a = 0;
        ASSERT_EQ(fat::get_attr(o.v, {}, "SECRET.SYS", a), 0);
        EXPECT_EQ(a, fat::attr::archive | fat::attr::hidden | fat::attr::system);
        EXPECT_EQ(mattrib(img, "::SECRET.SYS"), "ASH");
        ASSERT_EQ(fat::get_attr(o.v, {}, "DOS", a), 0);
        EXPECT_EQ(a, fat::attr::directory);
    }
}

TEST(FatRead, FilesReadAlongTheirChains) {
    for (int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        scratch s;
        const std::string img = s.at("v.img");
        make(img, bits);  // 512-byte clusters
        // The sizes sit around the 512-byte cluster: 0 has no chain, 512 fills one cluster and 513
        // needs a second. Chunks of 7 do not divide 512, so the 74th read takes bytes 511 to 517
        // across a boundary, while one read of 4096 spans eight clusters.
        const std::size_t sizes[] = {0, 1, 511, 512, 513, 5 * 512 + 7, 70000};
        for (std::size_t n : sizes) put(img, "::F" + std::to_string(n), pattern(n, static_cast<unsigned>(n)));
        // A file spread over the holes others left.
        put(img, "::HOLE1", pattern(512, 10));
        put(img, "::KEEP1", pattern(512, 11));
        put(img, "::HOLE2", pattern(1024, 12));
        put(img, "::KEEP2", pattern(512, 13));
        must({"mdel", "-i", img, "::HOLE1", "::HOLE2"});
        // 3000 bytes need six clusters, more than either hole offers, so a chain that uses the
        // holes has to jump over the files kept between them.
        put(img, "::SPREAD", pattern(3000, 14));

        opened o(img);
        for (std::size_t n : sizes)
            for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
                EXPECT_EQ(read_whole(o.v, {}, "F" + std::to_string(n), chunk), pattern(n, static_cast<unsigned>(n)))
                    << n << " by " << chunk;
        EXPECT_EQ(read_whole(o.v, {}, "SPREAD", 333), pattern(3000, 14));
        EXPECT_EQ(read_whole(o.v, {}, "SPREAD", 333), mtype(img, "::SPREAD"));
    }
}

TEST(FatRead, LookupsAndTheirErrors) {
    const fresh f(12, {"-n", "LABEL"});
    const std::string& img = f.img;
    fill(img);
    opened o(img);
    fat::entry e;
    ASSERT_EQ(fat::lookup(o.v, {"DOS", "UTIL"}, "DEEP.BIN", e), 0);
    EXPECT_EQ(e.size, 9000u);
    ASSERT_EQ(fat::lookup(o.v, {"DOS"}, "..", e), 0);
    EXPECT_EQ(e.attr, fat::attr::directory);
    EXPECT_TRUE(fat::is_dir(o.v, {}));
    EXPECT_TRUE(fat::is_dir(o.v, {"DOS", "UTIL"}));
    EXPECT_FALSE(fat::is_dir(o.v, {"A.TXT"}));

    struct miss {
        fat::path dir;
        const char* name;
        int lookup, open;
    };
    // A missing last name answers file_not_found, while a missing directory on the way, or a file
    // in its place, answers path_not_found. The two columns part in the last rows: a directory can
    // be looked up but not opened for reading.
    const miss cases[] = {
        {{}, "NONE.TXT", err::file_not_found, err::file_not_found},
        {{}, "GONE.TXT", err::file_not_found, err::file_not_found},   // deleted
        {{}, "LABEL", err::file_not_found, err::file_not_found},      // the volume label is no file
        {{}, "LONG FILE NAME.TXT", err::file_not_found, err::file_not_found},
        {{}, ".", err::file_not_found, err::file_not_found},           // the root has no dots
        {{"NOPE"}, "A.TXT", err::path_not_found, err::path_not_found},
        {{"A.TXT"}, "X", err::path_not_found, err::path_not_found},   // a file is no directory
        {{"DOS", "NOPE"}, "X", err::path_not_found, err::path_not_found},
        {{}, "DOS", 0, err::access_denied},
        {{"DOS"}, ".", 0, err::access_denied},
    };
    for (const auto& c : cases) {
        fat::file f;
        EXPECT_EQ(fat::lookup(o.v, c.dir, c.name, e), c.lookup) << c.name;
        EXPECT_EQ(fat::open_read(o.v, c.dir, c.name, f), c.open) << c.name;
    }
    std::vector<fat::entry> out;
    EXPECT_EQ(fat::list(o.v, {"NOPE"}, out), err::path_not_found);
    EXPECT_EQ(fat::list(o.v, {"A.TXT"}, out), err::path_not_found);
}

TEST(FatRead, NamesAsDosGivesThem) {
    const fresh f(12);
    const std::string& img = f.img;
    put(img, "::XNAME.TXT", "e5");
    put(img, "::LAST", "last");
    const geometry g = geometry_of(img);
    const std::uint64_t x = slot_at(img, g.root_offset(), g.root_entries * 32, "XNAME   TXT");
    // E5h as first byte marks a deleted slot, so a name that really starts with it is stored with
    // 05h and has to be turned back when read.
    patch(img, x, {0x05});  // a name whose first byte is E5h
    // A stale entry after the end slot is not part of the directory.
    const std::uint64_t last = slot_at(img, g.root_offset(), g.root_entries * 32, "LAST       ");
    std::vector<std::uint8_t> ghost = bytes(img, last, 32);
    ghost[0] = 'G';
    // Two slots after LAST, which leaves the zero slot between them as the end of the directory.
    // The ghost would be listed as GAST if reading went on past it.
    patch(img, last + 64, ghost);

    opened o(img);
    std::vector<fat::entry> root;
    ASSERT_EQ(fat::list(o.v, {}, root), 0);
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0].name, "\xE5NAME.TXT");
    EXPECT_EQ(root[1].name, "LAST");
    EXPECT_EQ(read_whole(o.v, {}, "\xE5NAME.TXT", 10), "e5");
    fat::entry e;
    EXPECT_EQ(fat::lookup(o.v, {}, "GAST", e), err::file_not_found);
}

TEST(FatRead, DamagedFileChainsGiveWhatLiesBeforeTheDamage) {
    for (int bits : {12, 32}) {
        SCOPED_TRACE(bits);
        struct damage {
            const char* what;
            // Link k belongs to the k-th cluster counted from 0, so damaging it leaves k + 1
            // clusters readable: link 2 gives 3 clusters, 1536 bytes. A damaged start leaves none.
            int link;  // which link of the four-cluster chain is changed (-1: the start)
            std::uint32_t value;  // 0xFFFFFFFF: the volume's cluster count + 5 (out of range)
            std::size_t readable;  // clusters still read
        };
        const damage cases[] = {
            {"loop back", 2, 0, 3},  // value 0 stands for "the first cluster" here
            {"out of range", 1, 0xFFFFFFFF, 2},
            {"free link", 0, 0x1000000, 1},  // 0x1000000 stands for "free"
            {"ends early", 1, 0xFFFFFFF, 2},  // an end mark (cut to the FAT's width)
            {"start out of range", -1, 0xFFFFFFFF, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const fresh f(bits);
            const std::string& img = f.img;
            const std::string data = pattern(4 * 512, 5);
            put(img, "::FOUR.BIN", data);
            const geometry g = geometry_of(img);
            const std::uint64_t root = bits == 32 ? g.cluster_offset(g.root_cluster) : g.root_offset();
            const std::uint64_t slot = slot_at(img, root, 512, "FOUR    BIN");
            const std::uint32_t first = cluster_in(bytes(img, slot, 32), 0, bits);
            // Sectors of the whole volume less those before cluster 2, divided by the sectors per
            // cluster. Valid numbers run from 2 to clusters + 1, so clusters + 5 is out of range,
            // and on FAT12 still well below the end marks.
            const std::uint32_t clusters = static_cast<std::uint32_t>(
                (std::uint64_t{bits == 12 ? 2880u : 68000u} - g.cluster_offset(2) / 512) / g.spc);
            std::uint32_t value = c.value == 0 ? first : c.value == 0x1000000 ? 0 : c.value;
            if (c.value == 0xFFFFFFFF) value = clusters + 5;
            // Cuts the end mark FFFFFFFh to FFFh for FAT12; the other values used there already
            // fit in 12 bits.
            if (bits == 12) value &= 0xFFF;
            if (c.link < 0) {
                patch(img, slot + 26, {std::uint8_t(value), std::uint8_t(value >> 8)});
                if (bits == 32) patch(img, slot + 20, {std::uint8_t(value >> 16), std::uint8_t(value >> 24)});
            }
            else set_fat(img, g, first + static_cast<std::uint32_t>(c.link), value);

            opened o(img);
            int last = 0;
            const std::string got = read_whole(o.v, {}, "FOUR.BIN", 300, &last);
            EXPECT_EQ(got, data.substr(0, c.readable * 512));
            // Even an orderly end mark is a failure here, because the entry's size promises 2048
            // bytes and the chain ends after 1024. In the loop case the first cluster must not be
            // given out again as the fourth.
            EXPECT_EQ(last, err::general_failure);
        }
    }
}

TEST(FatRead, DamagedDirectoriesAnswerGeneralFailure) {
    scratch s;
    const std::string img = s.at("base.img");
    make(img, 12);
    mkdirs(img, "::DOS");
    mkdirs(img, "::DOS/UTIL");
    // The slots are ".", "..", UTIL and 30 files; at 16 to a cluster they fill two clusters and
    // put one entry in the third.
    for (int k = 0; k < 30; ++k) put(img, "::DOS/F" + std::to_string(k), "x");  // 33 slots: three clusters
    const geometry g = geometry_of(img);
    const std::uint64_t dos = slot_at(img, g.root_offset(), 512, "DOS        ");
    const std::uint32_t first = cluster_in(bytes(img, dos, 32), 0, 12);
    const std::uint64_t util = slot_at(img, g.cluster_offset(first), 512, "UTIL       ");
    ASSERT_NE(get_fat(img, g, first), 0xFFFu);
    const std::uint32_t second = get_fat(img, g, first);

    struct damage {
        const char* what;
        std::uint64_t at;
        std::uint32_t fat_of = 0, fat_value = 0;  // or a FAT link set instead
        std::vector<std::uint8_t> b{};
        fat::path dir;
        std::size_t listed;  // entries given before the failure
        bool resolves;       // the damage lies inside the directory, not on the way to it
        int answer = err::general_failure;
    };
    // Breaking the second cluster's link leaves 2 * 16 = 32 entries to list, breaking the first
    // one's leaves 16. FF0h is beyond the last cluster of this small volume yet below the end
    // marks from FF8h, so it cannot pass for an end. A start of 0 in DOS's own entry must not be
    // taken for the root, which is what 0 means in a ".." entry.
    const damage cases[] = {
        {"chain loops", 0, second, first, {}, {"DOS"}, 32, true},
        {"chain leaves the volume", 0, second, 0xFF0, {}, {"DOS"}, 32, true},
        {"chain ends at a free cluster", 0, first, 0, {}, {"DOS"}, 16, true},
        {"start out of range", dos + 26, 0, 0, {0xF0, 0x0F}, {"DOS"}, 0, false},
        {"start 0", dos + 26, 0, 0, {0, 0}, {"DOS"}, 0, false},
        {"points back at its parent", util + 26, 0, 0, {std::uint8_t(first), std::uint8_t(first >> 8)},
         {"DOS", "UTIL"}, 0, false, err::path_not_found},  // a cross-link, not entered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = s.at("bad.img");
        copy(img, bad);
        // An empty b marks a row that damages the FAT; otherwise the bytes go to the absolute
        // offset at.
        if (c.b.empty()) set_fat(bad, g, c.fat_of, c.fat_value);
        else patch(bad, c.at, c.b);
        opened o(bad);
        std::vector<fat::entry> out;
        EXPECT_EQ(fat::list(o.v, c.dir, out), c.answer);
        EXPECT_EQ(out.size(), c.listed);
        // A loop followed too far would show the same names again.
        std::set<std::string> names;
        for (const auto& e : out) EXPECT_TRUE(names.emplace(e.name).second) << e.name << " twice";
        fat::entry e;
        // Not file_not_found, since the name might stand in the part that cannot be read.
        EXPECT_EQ(fat::lookup(o.v, c.dir, "NOT.HERE", e), c.answer);
        EXPECT_EQ(fat::is_dir(o.v, c.dir), c.resolves);
        std::vector<fat::entry> root;
        EXPECT_EQ(fat::list(o.v, {}, root), 0);  // the rest of the volume reads on
    }
}
