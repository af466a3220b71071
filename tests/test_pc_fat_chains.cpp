// Long cluster chains (past the few clusters every other suite uses): a chain that runs
// backwards on the disk is read whole and in its own order, clusters in a row read
// together; a loop far into a chain is found where it first comes back, for reads and
// for a delete alike.
#include <gtest/gtest.h>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::drive::err;

namespace {

constexpr std::uint32_t clusters = 40;  // one sector each

struct long_file {
    fresh f;
    geometry g;
    std::uint32_t first = 0;  // its clusters are first .. first + 39, as mcopy wrote them
    std::string data;

    explicit long_file(int bits) : f(bits) {
        data = pattern(clusters * 512, 9);
        put(f.img, "::LONG.BIN", data);
        put(f.img, "::AFTER.TXT", "after");
        g = geometry_of(f.img);
        const std::uint64_t root = bits == 32 ? g.cluster_offset(g.root_cluster) : g.root_offset();
        const std::vector<std::uint8_t> slot = bytes(f.img, slot_at(f.img, root, 512, "LONG    BIN"), 32);
        first = std::uint32_t(slot[26] | slot[27] << 8) | (bits == 32 ? std::uint32_t(slot[20] | slot[21] << 8) << 16 : 0);
        for (std::uint32_t k = 0; k + 1 < clusters; ++k) EXPECT_EQ(get_fat(f.img, g, first + k), first + k + 1);
    }
    std::string cluster(std::uint32_t k) const { return data.substr(std::size_t{k} * 512, 512); }
};

std::string read_all(fat::volume& v, const std::string& name, std::size_t chunk, int& last) {
    fat::file file;
    last = fat::open_read(v, {}, name, file);
    std::string out;
    std::vector<char> buf(chunk);
    while (last == 0) {
        std::size_t got = 0;
        last = fat::read(v, file, buf.data(), chunk, got);
        if (got == 0) break;
        out.append(buf.data(), got);
    }
    return out;
}

TEST(FatChains, AChainRunningBackwardsIsReadInItsOwnOrder) {
    for (int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        long_file lf(bits);
        // The second half first, then the first half: one jump back, no cluster twice.
        const std::uint32_t end = bits == 16 ? 0xFFFF : 0x0FFFFFFF;
        set_fat(lf.f.img, lf.g, lf.first + clusters - 1, lf.first);
        set_fat(lf.f.img, lf.g, lf.first + clusters / 2 - 1, end);
        const std::uint64_t root = bits == 32 ? lf.g.cluster_offset(lf.g.root_cluster) : lf.g.root_offset();
        const std::uint64_t slot = slot_at(lf.f.img, root, 512, "LONG    BIN");
        const std::uint32_t start = lf.first + clusters / 2;
        patch(lf.f.img, slot + 26, {std::uint8_t(start), std::uint8_t(start >> 8)});
        if (bits == 32) patch(lf.f.img, slot + 20, {std::uint8_t(start >> 16), std::uint8_t(start >> 24)});
        std::string want;
        for (std::uint32_t k = clusters / 2; k < clusters; ++k) want += lf.cluster(k);
        for (std::uint32_t k = 0; k < clusters / 2; ++k) want += lf.cluster(k);
        expect_clean(lf.f.img);
        {
            opened o(lf.f.img);
            for (std::size_t chunk : {std::size_t{100}, std::size_t{512}, std::size_t{65536}}) {
                int last = -1;
                EXPECT_EQ(read_all(o.v, "LONG.BIN", chunk, last), want) << chunk;
                EXPECT_EQ(last, 0);
            }
            EXPECT_EQ(fat::remove(o.v, {}, "LONG.BIN"), 0);
        }
        expect_clean(lf.f.img);
        EXPECT_EQ(mtype(lf.f.img, "::AFTER.TXT"), "after");
    }
}

TEST(FatChains, ALoopFarIntoAChainIsFoundWhereItComesBack) {
    struct loop {
        const char* what;
        std::uint32_t from, to;  // link `from` of the chain points back at cluster `to`
    };
    const loop cases[] = {
        {"back to the start", 30, 0},
        {"back into the middle", 35, 20},
        {"onto itself", 25, 25},
        {"back into the short part", 38, 3},
    };
    for (int bits : {16, 32}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(bits) + " " + c.what);
            long_file lf(bits);
            set_fat(lf.f.img, lf.g, lf.first + c.from, lf.first + c.to);
            const std::uint64_t sum = checksum(lf.f.img);
            {
                opened o(lf.f.img);
                int last = 0;
                EXPECT_EQ(read_all(o.v, "LONG.BIN", 4096, last), lf.data.substr(0, std::size_t{c.from + 1} * 512));
                EXPECT_EQ(last, err::general_failure);
                EXPECT_EQ(fat::remove(o.v, {}, "LONG.BIN"), err::general_failure);
            }
            EXPECT_EQ(checksum(lf.f.img), sum);
        }
    }
}

}  // namespace
