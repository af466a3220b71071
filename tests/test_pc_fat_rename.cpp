// Renaming and moving on FAT images: in place, into other directories, directories with
// their "..", the first free slot, a full fixed root, directories that must grow, and
// every refusal leaving the image as it was. Judged by fsck.fat and mtools.
#include <gtest/gtest.h>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::fat::err;

namespace {

// Builds small FAT images, changes them with fat::rename, then checks them twice: through the
// module's own list and, once the volume is out of scope, through raw bytes, mtools and fsck.fat.
// The tree here gives the tests a root with two directories, a nested one, and one file that has a
// long name. The helpers below read directory slots and FAT entries straight from the image, so a
// wrong write cannot hide behind the code that made it. Slot order matters throughout: files are
// created in a known order, and the checks index into that order.
void tree(const std::string& img) {
    mkdirs(img, "::DOS");
    mkdirs(img, "::DOS/UTIL");
    mkdirs(img, "::OTHER");
    put(img, "::A.TXT", "alpha");
    put(img, "::Long File Name.txt", pattern(1200, 1));
    put(img, "::Z.TXT", "zulu");
    put(img, "::DOS/README", "read me");
    put(img, "::DOS/UTIL/TOOL.EXE", pattern(3000, 2));
    for (const char* n : {"O1", "O2", "O3"}) put(img, std::string("::OTHER/") + n, n);
}

// On FAT32 the root is a cluster chain, so this is the offset of its first cluster only. On FAT12
// and FAT16 it is the fixed area outside the clusters.
std::uint64_t root_of(const geometry& g) {
    return g.bits == 32 ? g.cluster_offset(g.root_cluster) : g.root_offset();
}

// The low word of the first cluster is at byte 26 of the slot and the high word at byte 20, so
// 0003h and 0001h give 10003h. Callers on FAT12 and FAT16 mask the result to 16 bits, as only
// FAT32 uses the high word.
std::uint32_t cluster_of(const std::string& img, std::uint64_t slot) {
    return number_at(img, slot + 26, 2) | number_at(img, slot + 20, 2) << 16;
}

// Fills every free cluster with slots that look like entries, so that a directory
// grown without clearing its new cluster would show them.
void ghost_free_clusters(const std::string& img, const geometry& g, std::uint32_t clusters) {
    // One cluster's worth of slots. Bytes not set below stay zero, so each ghost has size 0 and no
    // first cluster.
    std::vector<std::uint8_t> ghost(g.spc * g.bps);
    for (std::size_t k = 0; k < ghost.size(); k += 32) {
        const char* name = "GHOST   TXT";
        std::copy(name, name + 11, ghost.begin() + static_cast<std::ptrdiff_t>(k));
        // Attribute 20h marks an ordinary file, so a directory reader has no reason to skip the
        // slot.
        ghost[k + 11] = 0x20;
    }
    // Only the first FAT copy is read. The local name hides the namespace alias fat inside this
    // function.
    const std::vector<std::uint8_t> fat = bytes(img, g.fat_offset(), std::size_t{g.fat_sectors} * g.bps);
    auto is_free = [&](std::uint32_t c) {
        if (g.bits == 12) {
            // Two FAT12 entries share three bytes. Cluster 2 starts at byte 3 and takes the low 12
            // bits; cluster 3 starts at byte 4 and takes the high 12 bits.
            const std::uint32_t v = fat[c + c / 2] | fat[c + c / 2 + 1] << 8;
            return (c & 1 ? v >> 4 : v & 0xFFF) == 0;
        }
        // Two bytes for FAT16, four for FAT32. The top four bits of a FAT32 entry are reserved, so
        // the last byte is masked with 0Fh before the test for zero.
        for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(g.bits / 8); ++k)
            if (fat[c * static_cast<std::uint32_t>(g.bits / 8) + k] & (k == 3 ? 0x0F : 0xFF)) return false;
        return true;
    };
    std::vector<std::uint8_t> run;
    // Clusters are numbered from 2 to clusters + 1. The loop takes one step more, so that a free
    // run reaching the last cluster is still written out.
    for (std::uint32_t c = 2, from = 0; c <= clusters + 2; ++c) {
        if (c < clusters + 2 && is_free(c)) {
            if (run.empty()) from = c;
            run.insert(run.end(), ghost.begin(), ghost.end());
        } else if (!run.empty()) {
            // Neighbouring free clusters are gathered and written in one patch, starting at the
            // first of the run.
            patch(img, g.cluster_offset(from), run);
            run.clear();
        }
    }
}

}  // namespace

TEST(FatRename, InPlaceKeepsTheSlot) {
    for (int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits);
        const std::string& img = f.img;
        tree(img);
        {
            opened o(img);
            // The long-named file is addressed by its short alias. Renaming it must also remove
            // the long-name slots in front of it, or they would be left without an owner.
            ASSERT_EQ(fat::rename(o.v, {}, "LONGFI~1.TXT", {}, "SHORT.TXT"), 0);
            ASSERT_EQ(fat::rename(o.v, {}, "DOS", {}, "SYSTEM"), 0);
            // E5h as the first byte of a slot means deleted, so a name that really begins with it
            // is stored with 05h instead. The caller sees E5h on both sides; only the raw slot
            // shows 05h.
            ASSERT_EQ(fat::rename(o.v, {}, "A.TXT", {}, "\xE5X.TXT"), 0);
            // Reached through the directory's new name, so the rename of DOS must already be
            // visible on the same open volume.
            ASSERT_EQ(fat::rename(o.v, {"SYSTEM", "UTIL"}, "TOOL.EXE", {"SYSTEM", "UTIL"}, "T"), 0);
            std::vector<fat::entry> root;
            ASSERT_EQ(fat::list(o.v, {}, root), 0);
            ASSERT_EQ(root.size(), 5u);
            EXPECT_EQ(root[2].name, "\xE5X.TXT");
        }
        const geometry g = geometry_of(img);
        // Searching for the raw name with 05h shows what is on the disk, where list has already
        // turned it back into E5h.
        EXPECT_EQ(bytes(img, slot_at(img, root_of(g), 512, "\x05X      TXT"), 1)[0], 0x05);
        expect_clean(img);  // no long-name slots left behind
        const std::vector<std::string> root = mdir_names(img, "::");
        ASSERT_EQ(root.size(), 5u);
        EXPECT_EQ(root[0], "SYSTEM");
        EXPECT_EQ(root[1], "OTHER");
        EXPECT_EQ(root[3], "SHORT.TXT");  // where the long-named file stood, without its long name
        EXPECT_EQ(root[4], "Z.TXT");
        EXPECT_EQ(mtype(img, "::SHORT.TXT"), pattern(1200, 1));
        EXPECT_EQ(mdir_names(img, "::SYSTEM/UTIL"), (std::vector<std::string>{".", "..", "T"}));
        EXPECT_EQ(mtype(img, "::SYSTEM/UTIL/T"), pattern(3000, 2));
    }
}

TEST(FatRename, MovesFilesAndDirectories) {
    for (int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits);
        const std::string& img = f.img;
        tree(img);
        // O2 stood between O1 and O3, so its slot is a hole in the middle of the directory.
        must({"mdel", "-i", img, "::OTHER/O2"});
        {
            opened o(img);
            ASSERT_EQ(fat::rename(o.v, {}, "A.TXT", {"OTHER"}, "A.TXT"), 0);  // into O2's free slot
            ASSERT_EQ(fat::rename(o.v, {}, "LONGFI~1.TXT", {"DOS", "UTIL"}, "LONG.TXT"), 0);
            // The directory's \"..\" must now name OTHER's first cluster instead of that of DOS.
            ASSERT_EQ(fat::rename(o.v, {"DOS"}, "UTIL", {"OTHER"}, "UTIL"), 0);
            // A \"..\" that leads to the root holds cluster 0, on FAT32 too, though its root has a
            // real cluster number. The entry takes the first free root slot, the one A.TXT left,
            // and so lists before Z.TXT.
            ASSERT_EQ(fat::rename(o.v, {"OTHER"}, "UTIL", {}, "TOOLS"), 0);  // ".." back to the root
            // DOS moves below a directory that was once its own child. This is allowed because
            // UTIL has left DOS by now, so no loop arises.
            ASSERT_EQ(fat::rename(o.v, {}, "DOS", {"TOOLS"}, "DOS"), 0);
        }
        expect_clean(img);  // every ".." right, no long name left, no cluster lost or shared
        EXPECT_EQ(mdir_names(img, "::"), (std::vector<std::string>{"OTHER", "TOOLS", "Z.TXT"}));
        // A.TXT sits between O1 and O3, which proves the hole was used rather than the end of the
        // directory.
        EXPECT_EQ(mdir_names(img, "::OTHER"), (std::vector<std::string>{".", "..", "O1", "A.TXT", "O3"}));
        EXPECT_EQ(mdir_names(img, "::TOOLS"), (std::vector<std::string>{".", "..", "TOOL.EXE", "LONG.TXT", "DOS"}));
        EXPECT_EQ(mdir_names(img, "::TOOLS/DOS"), (std::vector<std::string>{".", "..", "README"}));
        EXPECT_EQ(mtype(img, "::TOOLS/LONG.TXT"), pattern(1200, 1));
        EXPECT_EQ(mtype(img, "::TOOLS/TOOL.EXE"), pattern(3000, 2));
        EXPECT_EQ(mtype(img, "::TOOLS/DOS/README"), "read me");
        EXPECT_EQ(mtype(img, "::OTHER/A.TXT"), "alpha");
    }
}

TEST(FatRename, RefusalsChangeNothing) {
    // The label is itself a slot in the root, which lets one case below try to take its name.
    const fresh f(12, {"-n", "LABEL"});
    const std::string& img = f.img;
    tree(img);
    leaves_unchanged(img, [&](fat::volume& v) {
        struct refused {
            fat::path from_dir;
            const char* from;
            fat::path to_dir;
            const char* to;
            int code;
        };
        // Three groups: names already taken, the file's own name included; paths or sources that
        // do not exist; and moves or names that are not allowed. A file used as a directory counts
        // as a missing path. The root holds no \".\" slot, so there it is not found, while in DOS
        // it exists and is refused. DOS may not go into itself or into UTIL, which would cut the
        // subtree off from the root. New names must be upper-case 8.3: nine letters, a four-letter
        // extension, a trailing dot, a space or a plus sign are each refused.
        const refused cases[] = {
            {{}, "A.TXT", {}, "Z.TXT", err::access_denied},
            {{}, "A.TXT", {}, "A.TXT", err::access_denied},
            {{}, "A.TXT", {"DOS"}, "README", err::access_denied},
            {{}, "A.TXT", {}, "LABEL", err::access_denied},
            {{}, "A.TXT", {"NOPE"}, "A.TXT", err::path_not_found},
            {{}, "A.TXT", {"Z.TXT"}, "A.TXT", err::path_not_found},
            {{}, "NONE", {}, "B", err::file_not_found},
            {{"NOPE"}, "A.TXT", {}, "B", err::path_not_found},
            {{}, ".", {}, "B", err::file_not_found},
            {{"DOS"}, ".", {}, "B", err::access_denied},
            {{"DOS"}, "..", {}, "B", err::access_denied},
            {{}, "DOS", {"DOS"}, "DOS", err::access_denied},
            {{}, "DOS", {"DOS", "UTIL"}, "X", err::access_denied},
            {{}, "A.TXT", {}, "a.txt", err::access_denied},
            {{}, "A.TXT", {}, "A B", err::access_denied},
            {{}, "A.TXT", {}, "TOOLONGNA", err::access_denied},
            {{}, "A.TXT", {}, "A.TOOL", err::access_denied},
            {{}, "A.TXT", {}, "A.B.C", err::access_denied},
            {{}, "A.TXT", {}, "A.", err::access_denied},
            {{}, "A.TXT", {}, "", err::access_denied},
            {{}, "A.TXT", {}, ".", err::access_denied},
            {{}, "A.TXT", {}, "..", err::access_denied},
            {{}, "A.TXT", {}, "A?.TXT", err::access_denied},
            {{}, "A.TXT", {}, "A+B", err::access_denied},
        };
        for (const auto& c : cases)
            EXPECT_EQ(fat::rename(v, c.from_dir, c.from, c.to_dir, c.to), c.code) << c.from << " -> " << c.to;
    });
}

TEST(FatRename, AFullFixedRootTakesNoMore) {
    // FAT32 is left out because its root is a chain that can grow.
    for (int bits : {12, 16}) {
        SCOPED_TRACE(bits);
        const fresh f(bits, {"-r", "16"});
        const std::string& img = f.img;
        mkdirs(img, "::SUB");
        put(img, "::SUB/X.TXT", "x");
        // SUB and these 15 files use all 16 root slots.
        for (int k = 0; k < 15; ++k) put(img, "::F" + std::to_string(k), "f");
        leaves_unchanged(img, [&](fat::volume& v) {
            EXPECT_EQ(fat::rename(v, {"SUB"}, "X.TXT", {}, "X.TXT"), err::access_denied);
        });
        // SUB is slot 0 and F0 slot 1, so deleting F3 frees slot 4, where X.TXT is expected
        // afterwards.
        must({"mdel", "-i", img, "::F3"});
        {
            opened o(img);
            EXPECT_EQ(fat::rename(o.v, {"SUB"}, "X.TXT", {}, "X.TXT"), 0);
            // The root is full again after the move above, so this succeeds only if the existing
            // slot is rewritten.
            EXPECT_EQ(fat::rename(o.v, {}, "F0", {}, "G0"), 0);  // in place needs no new slot
        }
        expect_clean(img);
        const std::vector<std::string> root = mdir_names(img, "::");
        ASSERT_EQ(root.size(), 16u);
        EXPECT_EQ(root[1], "G0");
        EXPECT_EQ(root[4], "X.TXT");
    }
}

TEST(FatRename, AFullDirectoryGrowsByAClearedCluster) {
    for (int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits);
        const std::string& img = f.img;
        mkdirs(img, "::FULL");
        for (int k = 0; k < 14; ++k) put(img, "::FULL/F" + std::to_string(k), "");  // 16 slots: one cluster
        put(img, "::A.TXT", "alpha");
        put(img, "::B.TXT", "bravo");
        const geometry g = geometry_of(img);
        // The first cluster of FULL, with the bits that do not belong to a cluster number on this
        // FAT type masked off.
        const std::uint32_t full = cluster_of(img, slot_at(img, root_of(g), 512, "FULL       ")) &
                                   (bits == 32 ? 0x0FFFFFFF : 0xFFFF);
        // An end mark here proves the directory is a single cluster, so its 16 slots are all there
        // is and the next entry must make it grow.
        ASSERT_GE(get_fat(img, g, full), bits == 12 ? 0xFF8u : bits == 16 ? 0xFFF8u : 0x0FFFFFF8u);
        opened probe(img);
        const std::uint32_t clusters = probe.v.geo.clusters;
        fat::close(probe.v);
        // Done after A.TXT and B.TXT are written, so their clusters are no longer free and keep
        // their data.
        ghost_free_clusters(img, g, clusters);
        {
            opened o(img);
            ASSERT_EQ(fat::rename(o.v, {}, "A.TXT", {"FULL"}, "A.TXT"), 0);
            ASSERT_EQ(fat::rename(o.v, {}, "B.TXT", {"FULL"}, "B.TXT"), 0);  // into the new cluster
            std::vector<fat::entry> out;
            ASSERT_EQ(fat::list(o.v, {"FULL"}, out), 0);
            // Two dot entries, 14 files and the two moved ones. An uncleared cluster would add
            // ghosts after them.
            ASSERT_EQ(out.size(), 18u);
            EXPECT_EQ(out[16].name, "A.TXT");
            EXPECT_EQ(out[17].name, "B.TXT");
        }
        // The old last cluster must now link to the new one, which in turn must carry the end
        // mark.
        const std::uint32_t grown = get_fat(img, g, full);
        ASSERT_LT(grown, 0xFF0u);
        EXPECT_EQ(get_fat(img, g, full, 1), grown);  // both copies alike
        EXPECT_GE(get_fat(img, g, grown), bits == 12 ? 0xFF8u : bits == 16 ? 0xFFF8u : 0x0FFFFFF8u);
        expect_clean(img);  // FAT32: the free count and hint in FSInfo are true
        const std::vector<listed> l = mdir(img, "::FULL");
        ASSERT_EQ(l.size(), 18u);
        EXPECT_EQ(l[17].name, "B.TXT");
        EXPECT_EQ(mtype(img, "::FULL/B.TXT"), "bravo");
    }
}

TEST(FatRename, Fat32RootGrowsAndFsinfoKeepsAnUnknownCount) {
    const fresh f(32);
    const std::string& img = f.img;
    mkdirs(img, "::SUB");
    put(img, "::SUB/X.TXT", "x");
    for (int k = 0; k < 15; ++k) put(img, "::R" + std::to_string(k), "");  // the root cluster is full
    // FSInfo is in sector 1, with the free count at byte 488 and the next-free hint at 492. All
    // ones means the count is not known.
    patch(img, 512 + 488, {0xFF, 0xFF, 0xFF, 0xFF});
    {
        opened o(img);
        ASSERT_EQ(fat::rename(o.v, {"SUB"}, "X.TXT", {}, "X.TXT"), 0);
        // Taking a cluster must not count down from the unknown mark, which would turn it into a
        // huge false number.
        EXPECT_EQ(o.v.free_count, 0xFFFFFFFFu);
    }
    EXPECT_EQ(number_at(img, 512 + 488, 4), 0xFFFFFFFFu);
    const std::uint32_t hint = number_at(img, 512 + 492, 4);
    const geometry g = geometry_of(img);
    EXPECT_EQ(get_fat(img, g, 2), hint);  // the hint names the cluster the root took
    const judged j = fsck(img);
    EXPECT_EQ(j.status, 0) << j.out;
    // The unknown count is the only thing fsck.fat may mention.
    ASSERT_EQ(j.problems.size(), 1u) << j.out;
    EXPECT_NE(j.problems[0].find("Free cluster summary uninitialized"), std::string::npos);
    EXPECT_EQ(mdir_names(img, "::").back(), "X.TXT");
}

TEST(FatRename, TakingTheEndSlotMakesTheNextOneTheEnd) {
    // The slot after the end slot is a deleted one: it becomes the end, and the entries
    // after it stay past the end.
    for (bool same_sector : {true, false}) {
        SCOPED_TRACE(same_sector);
        const fresh f(12);
        const std::string& img = f.img;
        mkdirs(img, "::D");
        for (int k = 0; k < 18; ++k) put(img, "::D/E" + std::to_string(k), "");  // 20 slots, two clusters
        put(img, "::A.TXT", "alpha");
        const geometry g = geometry_of(img);
        const std::uint32_t d = cluster_of(img, slot_at(img, g.root_offset(), 512, "D          ")) & 0xFFFF;
        // Slots 0 to 15 are in the first cluster and 16 to 19 in this one. The FAT is asked for
        // it, so the two need not be neighbours.
        const std::uint32_t second = get_fat(img, g, d);
        // The end slot at 10 (stale entries at 11..) or at 15 (stale ones from the next cluster on).
        const std::uint64_t end = same_sector ? g.cluster_offset(d) + 10 * 32 : g.cluster_offset(d) + 15 * 32;
        // A zero first byte ends the directory, so list stops here: 10 entries remain in the first
        // case and 15 in the second. The files cut off are empty and own no clusters, so fsck.fat
        // finds none lost.
        patch(img, end, {0x00});
        const std::uint64_t next = same_sector ? end + 32 : g.cluster_offset(second);
        // With E5h here and the end slot taken, a reader would go on past it and bring the stale
        // entries back, unless this slot is made the new end.
        patch(img, next, {0xE5});
        {
            opened o(img);
            std::vector<fat::entry> out;
            ASSERT_EQ(fat::list(o.v, {"D"}, out), 0);
            const std::size_t before = out.size();
            ASSERT_EQ(fat::rename(o.v, {}, "A.TXT", {"D"}, "A.TXT"), 0);
            ASSERT_EQ(fat::list(o.v, {"D"}, out), 0);
            ASSERT_EQ(out.size(), before + 1);
            EXPECT_EQ(out.back().name, "A.TXT");
        }
        // The whole slot is zeroed, not just its first byte.
        EXPECT_EQ(bytes(img, next, 32), std::vector<std::uint8_t>(32, 0));
        expect_clean(img);
        EXPECT_EQ(mdir_names(img, "::D").back(), "A.TXT");
    }
}
