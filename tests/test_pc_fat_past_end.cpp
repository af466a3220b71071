// Entries that stand after a directory's end slot: DOS and the listings stop at the
// end slot, but fsck.fat counts what lies after it, so a change must neither write over
// such an entry nor free a cluster it claims.
#include <gtest/gtest.h>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::fat::err;

namespace {

// \A holds ".", "..", X.TXT and Y.TXT (both empty) and LIVE.TXT (two clusters); the
// root holds C.TXT and B.TXT. dir is where \A's slots lie.
struct past_end {
    geometry g;
    std::uint64_t dir = 0;
    std::uint64_t slot(int k) const { return dir + 32 * static_cast<std::uint64_t>(k); }
};

past_end build(const std::string& img) {
    mkdirs(img, "::A");
    put(img, "::A/X.TXT", "");
    put(img, "::A/Y.TXT", "");
    put(img, "::A/LIVE.TXT", pattern(700, 1));
    put(img, "::C.TXT", "charlie");
    put(img, "::B.TXT", pattern(700, 2));
    past_end p;
    p.g = geometry_of(img);
    const std::uint64_t root =
        p.g.bits == 32 ? p.g.cluster_offset(p.g.root_cluster) : p.g.root_offset();
    const std::uint64_t a = slot_at(img, root, 16 * 32, "A          ");
    p.dir = p.g.cluster_offset(number_at(img, a + 26, 2));
    EXPECT_EQ(bytes(img, p.slot(4), 11), bytes(img, slot_at(img, p.dir, 5 * 32, "LIVE    TXT"), 11));
    return p;
}

void erase_slot(const std::string& img, std::uint64_t at) { patch(img, at, std::vector<std::uint8_t>(32, 0)); }

}  // namespace

TEST(FatPastEnd, AMoveNeverWritesOverAnEntryAfterTheEndSlot) {
    struct row {
        const char* what;
        bool end_first;  // \A's slot 2 ends the directory, else it is a deleted slot
        const char* to;  // the moved file's new name
        int code;
    };
    const row rows[] = {
        // The end slot is followed by an entry, and nothing before it is free.
        {"end slot first", true, "C.TXT", err::access_denied},
        // A deleted slot before the end is taken, and the end stays where it was.
        {"deleted slot first", false, "C.TXT", 0},
        // fsck.fat would find two entries of one name.
        {"the name of an entry past the end", false, "LIVE.TXT", err::access_denied},
    };
    for (int bits : {16, 32})
        for (const row& r : rows) {
            SCOPED_TRACE(std::to_string(bits) + " " + r.what);
            const fresh f(bits);
            const past_end p = build(f.img);
            if (r.end_first) {
                erase_slot(f.img, p.slot(2));  // Y.TXT and LIVE.TXT now stand past the end
            } else {
                patch(f.img, p.slot(2), {0xE5});
                erase_slot(f.img, p.slot(3));  // LIVE.TXT past the end
            }
            const judged before = fsck(f.img);
            const auto live = bytes(f.img, p.slot(4), 32);
            const std::uint64_t image_sum = checksum(f.img);
            {
                opened o(f.img);
                std::vector<fat::entry> listed;
                ASSERT_EQ(fat::list(o.v, {"A"}, listed), 0);
                EXPECT_EQ(listed.size(), 2u) << "a listing stops at the end slot";
                EXPECT_EQ(fat::rename(o.v, {}, "C.TXT", {"A"}, r.to), r.code);
            }
            EXPECT_EQ(bytes(f.img, p.slot(4), 32), live) << "the entry after the end slot changed";
            if (r.code) {
                EXPECT_EQ(checksum(f.img), image_sum) << "a refused move wrote";
                continue;
            }
            EXPECT_EQ(bytes(f.img, p.slot(2), 11), bytes(f.img, slot_at(f.img, p.dir, 3 * 32, "C       TXT"), 11));
            EXPECT_EQ(bytes(f.img, p.slot(3), 1), std::vector<std::uint8_t>{0x00});
            EXPECT_EQ(fsck(f.img).problems, before.problems);
            EXPECT_EQ(mdir_names(f.img, "::A"), (std::vector<std::string>{".", "..", "C.TXT"}));
        }
}

TEST(FatPastEnd, ADeleteNeverFreesAClusterAnEntryAfterTheEndSlotClaims) {
    for (int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits);
        const past_end p = build(f.img);
        erase_slot(f.img, p.slot(2));
        // B.TXT made to share LIVE.TXT's chain: its own clusters are lost, and fsck.fat
        // sees the two files cross-linked.
        const std::uint64_t root = bits == 32 ? p.g.cluster_offset(p.g.root_cluster) : p.g.root_offset();
        const std::uint64_t b = slot_at(f.img, root, 16 * 32, "B       TXT");
        patch(f.img, b + 20, bytes(f.img, p.slot(4) + 20, 2));
        patch(f.img, b + 26, bytes(f.img, p.slot(4) + 26, 2));
        const judged before = fsck(f.img);
        leaves_unchanged(f.img, [](fat::volume& v) { EXPECT_EQ(fat::remove(v, {}, "B.TXT"), err::access_denied); });
        EXPECT_EQ(fsck(f.img).problems, before.problems);
    }
}
