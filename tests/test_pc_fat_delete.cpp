// Deleting files and setting attributes on FAT images, judged by fsck.fat and mtools;
// refusals and runs that change nothing leave every byte as it was.
#include <gtest/gtest.h>

#include <regex>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::fat::err;

namespace {

// Clusters in use as fsck.fat counts them.
std::uint32_t used_clusters(const std::string& image) {
    // The number before the slash is taken. Without such a line the count is 0, and a caller that
    // subtracts freed clusters from it wraps round and fails its comparison instead of passing by
    // chance.
    std::smatch m;
    const std::string out = fsck(image).out;
    if (!std::regex_search(out, m, std::regex(R"((\d+)/\d+ clusters)"))) return 0;
    return static_cast<std::uint32_t>(std::stoul(m[1]));
}

// The tests rely on these exact names, sizes and creation order: the root lists DOS, A.TXT, the
// long name, Z.TXT, RO.TXT. Cluster counts assume 512-byte clusters, so 3000 bytes take 6 and
// 20000 bytes take 40. A changed size must be carried into the counts the tests subtract.
void tree(const std::string& img) {
    mkdirs(img, "::DOS");
    put(img, "::A.TXT", "alpha");
    put(img, "::Long File Name.txt", pattern(3000, 1));  // 6 clusters and 2 long-name slots
    put(img, "::Z.TXT", "zulu");
    put(img, "::DOS/BIG.BIN", pattern(20000, 2));  // 40 clusters: spans FAT sectors on FAT32
    put(img, "::DOS/KEEP.BIN", pattern(700, 3));
    put(img, "::RO.TXT", "read only");
    must({"mattrib", "-i", img, "+r", "::RO.TXT"});
}

}  // namespace

TEST(FatDelete, EntryLongNameAndClustersGo) {
    for (int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits);
        const std::string& img = f.img;
        tree(img);
        const std::uint32_t used = used_clusters(img);
        {
            // The volume lives only in this block, so it is gone before fsck.fat and mtools read
            // the image.
            opened o(img);
            // The delete names the short alias; the long-name slots in front of that entry have to
            // go with it.
            ASSERT_EQ(fat::remove(o.v, {}, "LONGFI~1.TXT"), 0);
            ASSERT_EQ(fat::remove(o.v, {"DOS"}, "BIG.BIN"), 0);
            ASSERT_EQ(fat::remove(o.v, {}, "A.TXT"), 0);
            fat::entry e;
            EXPECT_EQ(fat::lookup(o.v, {}, "LONGFI~1.TXT", e), err::file_not_found);
            std::vector<fat::entry> root;
            ASSERT_EQ(fat::list(o.v, {}, root), 0);
            // Five root entries less the two deleted there; BIG.BIN was in DOS. The order is that
            // of the slots, so Z.TXT follows DOS.
            ASSERT_EQ(root.size(), 3u);
            EXPECT_EQ(root[1].name, "Z.TXT");
        }
        expect_clean(img);  // no long name left without its entry, no lost cluster, FSInfo true
        // The long-named file gives back 6 clusters, BIG.BIN 40 and A.TXT 1; the directories keep
        // theirs.
        EXPECT_EQ(used_clusters(img), used - 6 - 40 - 1);
        EXPECT_EQ(mdir_names(img, "::"), (std::vector<std::string>{"DOS", "Z.TXT", "RO.TXT"}));
        EXPECT_EQ(mdir_names(img, "::DOS"), (std::vector<std::string>{".", "..", "KEEP.BIN"}));
        EXPECT_EQ(mtype(img, "::DOS/KEEP.BIN"), pattern(700, 3));
        // The clusters given back serve a new file.
        put(img, "::NEW.BIN", pattern(25000, 4));
        EXPECT_EQ(mtype(img, "::NEW.BIN"), pattern(25000, 4));
        expect_clean(img);
    }
}

TEST(FatDelete, RefusalsChangeNothing) {
    // The label puts a volume entry in the root, which the LABEL row below tries to delete as if
    // it were a file.
    const fresh f(12, {"-n", "LABEL"});
    const std::string& img = f.img;
    tree(img);
    leaves_unchanged(img, [&](fat::volume& v) {
        struct refused {
            fat::path dir;
            const char* name;
            int code;
        };
        // Directories, dot entries and the label answer as if no such file existed; only the
        // read-only file is denied. The last two rows fail earlier, on the path: one directory is
        // missing, the other is a file.
        const refused cases[] = {
            {{}, "DOS", err::file_not_found},  // a directory
            {{"DOS"}, ".", err::file_not_found},
            {{"DOS"}, "..", err::file_not_found},
            {{}, "RO.TXT", err::access_denied},
            {{}, "NONE.TXT", err::file_not_found},
            {{}, "LABEL", err::file_not_found},
            {{"NOPE"}, "A.TXT", err::path_not_found},
            {{"A.TXT"}, "X", err::path_not_found},
        };
        for (const auto& c : cases) EXPECT_EQ(fat::remove(v, c.dir, c.name), c.code) << c.name;
    });
}

TEST(FatDelete, DamagedChainIsNotFreed) {
    struct damage {
        const char* what;
        // Counted from the file's first cluster: the FAT entry of cluster first + link is the one
        // overwritten.
        int link;
        std::uint32_t value;
    };
    // FOUR.BIN has 4 clusters. The loop row sends the third back to the first, the next gives the
    // second a bad successor, and the last marks the first cluster's entry free although the size
    // still calls for four.
    const damage cases[] = {
        {"loop", 2, 1},           // value 1: back to the first cluster
        {"out of range", 1, 0xFF0},
        {"free link", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fresh f(12);
        const std::string& img = f.img;
        put(img, "::FOUR.BIN", pattern(2048, 5));
        const geometry g = geometry_of(img);
        // 512 bytes are the first 16 root slots, enough as the file is the only entry.
        const std::uint64_t slot = slot_at(img, g.root_offset(), 512, "FOUR    BIN");
        const std::vector<std::uint8_t> b = bytes(img, slot, 32);
        // Bytes 26 and 27 of a slot hold the first cluster's number, low byte first.
        const std::uint32_t first = b[26] | b[27] << 8;
        set_fat(img, g, first + static_cast<std::uint32_t>(c.link), c.value == 1 ? first : c.value);
        leaves_unchanged(img, [&](fat::volume& v) {
            // The chain has to be judged before anything is written: even the links ahead of the
            // bad one must stay as they were.
            EXPECT_EQ(fat::remove(v, {}, "FOUR.BIN"), err::general_failure);
        });
    }
}

TEST(FatDelete, InAPartition) {
    scratch s;
    const std::string img = s.at("disk.img");
    // The volume starts at sector 2048, which is 2048 * 512 bytes = 1 MiB, the same place that
    // @@1M gives mtools.
    make(img, 16, 9216, {"--offset", "2048", "-s", "1"});
    put(img + "@@1M", "::GO.TXT", pattern(5000, 6));
    put(img + "@@1M", "::STAY.TXT", "stay");
    std::vector<std::uint8_t> mbr(512, 0);
    // One partition table entry: active, type 06h, start 00 08 00 00 = 2048 sectors, length 00 48
    // 00 00 = 18432 sectors, which is 9216 KiB. Both must agree with the make call above.
    const std::uint8_t entry[16] = {0x80, 0, 0, 0, 0x06, 0, 0, 0, 0x00, 0x08, 0, 0, 0x00, 0x48, 0, 0};
    // The table starts at byte 446 of the sector, and 55h AAh in its last two bytes marks it as
    // valid.
    std::copy(entry, entry + 16, mbr.begin() + 446);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    patch(img, 0, mbr);
    {
        opened o(img);
        ASSERT_EQ(fat::remove(o.v, {}, "GO.TXT"), 0);
    }
    EXPECT_EQ(bytes(img, 0, 512), mbr);
    const std::string part = s.at("part.img");
    // The partition is copied out to a file of its own, so that the checks below find its boot
    // sector at byte 0.
    const std::vector<std::uint8_t> rest = bytes(img, 1 << 20, 9216 * 1024);
    {
        std::FILE* f = std::fopen(part.c_str(), "wb");
        std::fwrite(rest.data(), 1, rest.size(), f);
        std::fclose(f);
    }
    expect_clean(part);
    EXPECT_EQ(mdir_names(part, "::"), std::vector<std::string>{"STAY.TXT"});
}

TEST(FatAttr, TheByteAsGivenKeepingTheDirectoryBit) {
    for (int bits : {12, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits);
        const std::string& img = f.img;
        tree(img);
        {
            opened o(img);
            struct change {
                fat::path dir;
                const char* name;
                // The stored byte is written as a literal, so it also checks the constants: hidden
                // given to DOS is 02h, and with the directory bit 10h kept it reads back as 12h.
                std::uint8_t value, stored;
            };
            const change cases[] = {
                {{}, "A.TXT", fat::attr::hidden | fat::attr::read_only, 0x03},
                {{}, "RO.TXT", 0, 0x00},  // read-only cleared, archive not added
                {{}, "DOS", fat::attr::hidden, 0x12},
                {{"DOS"}, "BIG.BIN", fat::attr::system | fat::attr::archive, 0x24},
            };
            for (const auto& c : cases) {
                ASSERT_EQ(fat::set_attr(o.v, c.dir, c.name, c.value), 0) << c.name;
                std::uint8_t a = 0;
                ASSERT_EQ(fat::get_attr(o.v, c.dir, c.name, a), 0);
                EXPECT_EQ(a, c.stored) << c.name;
            }
            EXPECT_EQ(fat::remove(o.v, {}, "RO.TXT"), 0);  // no longer read-only
        }
        expect_clean(img);
        EXPECT_EQ(mattrib(img, "::A.TXT"), "HR");
        EXPECT_EQ(mattrib(img, "::DOS"), "H");
        EXPECT_EQ(mattrib(img, "::DOS/BIG.BIN"), "AS");
        // The two dot entries, BIG.BIN and KEEP.BIN.
        EXPECT_EQ(mdir(img, "::DOS").size(), 4u);  // still a directory
    }
}

TEST(FatAttr, RefusalsAndNoChangeWriteNothing) {
    const fresh f(16);
    const std::string& img = f.img;
    tree(img);
    leaves_unchanged(img, [&](fat::volume& v) {
        struct refused {
            fat::path dir;
            const char* name;
            std::uint8_t value;
            int code;
        };
        // The directory and volume bits and 40h are refused, even the directory bit on a directory
        // that has it. In the last three rows the result equals the stored byte, so the call
        // succeeds without a write; for DOS, 0 plus the kept directory bit is what is there.
        const refused cases[] = {
            {{}, "A.TXT", fat::attr::directory, err::access_denied},
            {{}, "A.TXT", fat::attr::volume, err::access_denied},
            {{}, "A.TXT", 0x40, err::access_denied},
            {{}, "DOS", fat::attr::directory, err::access_denied},
            {{"DOS"}, ".", 0, err::access_denied},
            {{}, "NONE", 0, err::file_not_found},
            {{"NOPE"}, "A.TXT", 0, err::path_not_found},
            {{}, "A.TXT", fat::attr::archive, 0},  // as it is already
            {{}, "RO.TXT", fat::attr::archive | fat::attr::read_only, 0},
            {{}, "DOS", 0, 0},
        };
        for (const auto& c : cases) EXPECT_EQ(fat::set_attr(v, c.dir, c.name, c.value), c.code) << c.name;
    });
}

TEST(FatVolume, ARunThatChangesNothingWritesNothing) {
    for (int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits, {"-n", "LABEL"});
        const std::string& img = f.img;
        tree(img);
        leaves_unchanged(img, [&](fat::volume& v) {
            std::vector<fat::entry> out;
            for (const fat::path& dir : {fat::path{}, fat::path{"DOS"}}) {
                ASSERT_EQ(fat::list(v, dir, out, true), 0);
                for (const auto& e : out) {
                    fat::file f;
                    // Whatever cannot be opened for reading, such as a directory, is passed over.
                    if (fat::open_read(v, dir, std::string(e.name), f) != 0) continue;
                    // 1000 is no multiple of the 512-byte sector, so reads begin and end inside
                    // sectors.
                    char buf[1000];
                    std::size_t got = 0;
                    while (fat::read(v, f, buf, sizeof buf, got) == 0 && got > 0) {
                    }
                }
            }
            // Both targets exist, one in the same directory and one in another, and a rename does
            // not replace them.
            EXPECT_EQ(fat::rename(v, {}, "A.TXT", {}, "Z.TXT"), err::access_denied);
            EXPECT_EQ(fat::rename(v, {}, "A.TXT", {"DOS"}, "KEEP.BIN"), err::access_denied);
            EXPECT_EQ(fat::remove(v, {}, "RO.TXT"), err::access_denied);
            EXPECT_EQ(fat::set_attr(v, {}, "A.TXT", fat::attr::archive), 0);
            EXPECT_EQ(fat::flush(v), 0);
        });
    }
}
