// Cross-linked structures are damage, and damage is never spread: directories that
// share clusters are entered once, so a walk over them ends; a delete never frees a
// chain another entry uses, nor one that does not fit its file's size.
#include <gtest/gtest.h>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::fat::err;

namespace {

std::vector<std::uint8_t> field(const std::string& name) {
    std::string f = name;
    f.resize(11, ' ');
    return {f.begin(), f.end()};
}

std::uint32_t start_at(const std::string& img, std::uint64_t slot) { return number_at(img, slot + 26, 2); }

// Copies the slot at `from` to `count` slots from `to` on, named D1, D2, ...
void aliases(const std::string& img, std::uint64_t from, std::uint64_t to, int count) {
    std::vector<std::uint8_t> slot = bytes(img, from, 32);
    for (int k = 0; k < count; ++k) {
        const std::vector<std::uint8_t> name = field("D" + std::to_string(k + 1));
        std::copy(name.begin(), name.end(), slot.begin());
        patch(img, to + 32 * static_cast<std::uint64_t>(k), slot);
    }
}

// Lists every directory it can enter, as the walk does, giving up after `budget`
// attempts; counts the directories entered.
void walk(fat::volume& v, const fat::path& dir, int& budget, int& entered) {
    std::vector<fat::entry> out;
    if (fat::list(v, dir, out) != 0) return;
    for (const fat::entry& e : out) {
        if (!(e.attr & fat::attr::directory) || e.name == "." || e.name == "..") continue;
        if (budget-- <= 0) return;
        fat::path sub = dir;
        sub.emplace_back(e.name);
        if (fat::is_dir(v, sub)) {
            ++entered;
            walk(v, sub, budget, entered);
        }
    }
}

}  // namespace

TEST(FatCrossLinks, DirectoriesThatShareClustersAreEnteredOnce) {
    // 30 levels; at each, 14 entries lead to the next level's one cluster: 14^30 paths.
    const fresh f(16);
    const std::string& img = f.img;
    std::string at = "::D";
    for (int level = 0; level < 30; ++level, at += "/D") mkdirs(img, at);
    const geometry g = geometry_of(img);
    const std::uint64_t root_d = slot_at(img, g.root_offset(), std::uint64_t{g.root_entries} * 32, "D          ");
    aliases(img, root_d, root_d + 32, 13);
    std::uint32_t c = start_at(img, root_d);
    for (int level = 1; level < 30; ++level) {
        const std::uint64_t d = g.cluster_offset(c) + 2 * 32;  // after "." and ".."
        ASSERT_EQ(bytes(img, d, 11), field("D"));
        aliases(img, d, d + 32, 13);  // the cluster's 13 other slots
        c = start_at(img, d);
    }
    opened o(img);
    int budget = 100000, entered = 0;
    walk(o.v, {}, budget, entered);
    EXPECT_EQ(entered, 30);
    EXPECT_GT(budget, 0) << "the walk did not end";
    EXPECT_FALSE(fat::is_dir(o.v, {"D7"}));  // the alias of a directory entered as \D
    std::vector<fat::entry> out;
    EXPECT_EQ(fat::list(o.v, {"D", "D3"}, out), err::path_not_found);
    EXPECT_EQ(fat::list(o.v, {"D", "D"}, out), 0);
}

TEST(FatCrossLinks, ADeleteNeverFreesAChainAnotherEntryUsesOrOneThatMisfits) {
    const fresh f(16);
    const std::string& img = f.img;
    mkdirs(img, "::FULL");
    for (int k = 0; k < 14; ++k) put(img, "::FULL/F" + std::to_string(k), "");  // one cluster, full
    put(img, "::A.BIN", pattern(2048, 1));  // 4 clusters
    put(img, "::B.BIN", pattern(1024, 2));
    put(img, "::SHORT.TXT", "short");
    put(img, "::LONG.BIN", pattern(1500, 3));  // 3 clusters
    put(img, "::E.TXT", "echo");
    put(img, "::K.TXT", "kilo");
    const geometry g = geometry_of(img);
    const std::uint64_t span = std::uint64_t{g.root_entries} * 32;
    const std::uint64_t a = slot_at(img, g.root_offset(), span, "A       BIN");
    const std::uint32_t third = get_fat(img, g, get_fat(img, g, start_at(img, a)));
    // B.BIN now starts inside A.BIN's chain: its last two clusters are both files'.
    const std::uint64_t b = slot_at(img, g.root_offset(), span, "B       BIN");
    patch(img, b + 26, {std::uint8_t(third), std::uint8_t(third >> 8)});
    patch(img, slot_at(img, g.root_offset(), span, "SHORT   TXT") + 28, {0xD0, 0x07, 0, 0});  // 2000 bytes
    patch(img, slot_at(img, g.root_offset(), span, "LONG    BIN") + 28, {100, 0, 0, 0});
    const std::uint64_t before = checksum(img);
    {
        opened o(img);
        for (const char* name : {"A.BIN", "B.BIN", "SHORT.TXT", "LONG.BIN"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(fat::remove(o.v, {}, name), err::access_denied);
        }
    }
    EXPECT_EQ(checksum(img), before);
    {
        opened o(img);
        EXPECT_EQ(fat::remove(o.v, {}, "E.TXT"), 0);
        // Another program writes a file: the owners are read again before the next delete.
        put(img, "::N.BIN", pattern(3000, 4));
        EXPECT_EQ(fat::remove(o.v, {}, "N.BIN"), 0);
        // An entry moved (into a directory that grows for it) is still its chain's owner.
        ASSERT_EQ(fat::rename(o.v, {}, "K.TXT", {"FULL"}, "K.TXT"), 0);
        EXPECT_EQ(fat::remove(o.v, {"FULL"}, "K.TXT"), 0);
        EXPECT_EQ(fat::remove(o.v, {"FULL"}, "F3"), 0);
        EXPECT_EQ(fat::remove(o.v, {}, "A.BIN"), err::access_denied);
    }
    EXPECT_TRUE(mtype(img, "::A.BIN") == pattern(2048, 1));
    EXPECT_TRUE(mtype(img, "::B.BIN") == pattern(2048, 1).substr(1024));
    EXPECT_EQ(mdir_names(img, "::FULL").size(), 2u + 13u);
}
