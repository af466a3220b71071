// Directories that share their clusters with another path, as only a damaged image
// has them: two entries that start at the same cluster. A directory never moves into
// itself, nor below itself, under another name.
#include <gtest/gtest.h>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::fat::err;

namespace {

// Points the root entry `alias` (an 11-byte name field) at the cluster of `target`'s.
void alias_root_entry(const std::string& img, const std::string& alias, std::uint64_t target_slot) {
    const geometry g = geometry_of(img);
    const std::uint64_t root = g.root_offset();
    const std::uint64_t slot = slot_at(img, root, std::uint64_t{g.root_entries} * 32, alias);
    patch(img, slot + 26, bytes(img, target_slot + 26, 2));
}

}  // namespace

TEST(FatAliases, ADirectoryNeverMovesIntoItselfUnderAnotherName) {
    const fresh f(12);
    const std::string& img = f.img;
    mkdirs(img, "::A");
    mkdirs(img, "::A/SUB");
    mkdirs(img, "::B");
    put(img, "::A/SUB/F.TXT", "inside");
    const geometry g = geometry_of(img);
    const std::uint64_t a = slot_at(img, g.root_offset(), std::uint64_t{g.root_entries} * 32, "A          ");
    const std::uint32_t a_cluster = number_at(img, a + 26, 2);
    const std::uint64_t sub = slot_at(img, g.cluster_offset(a_cluster), g.spc * g.bps, "SUB        ");
    // \B is \A\SUB under another name.
    alias_root_entry(img, "B          ", sub);
    leaves_unchanged(img, [](fat::volume& v) {
        EXPECT_EQ(fat::rename(v, {}, "A", {"B"}, "A"), err::access_denied);         // below itself
        // Into itself: \A\SUB, the cluster \B entered first, is not entered again.
        EXPECT_EQ(fat::rename(v, {}, "B", {"A", "SUB"}, "B"), err::path_not_found);
    });
}
