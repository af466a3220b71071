// The name table of one directory against a plain map: insertions, deletions in any
// order (the open-addressing indexes shift entries back on erase) and sweeps must keep
// every host name and DOS name findable, and nothing else (host names that are their
// DOS names but for case too), in small tables (searched through), big ones (indexed)
// and tables that grow and shrink across the two; and the hash every byte of a name
// must reach.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "pc/drive/tree/nametable.h"

using pc::drive::detail::dir_names;

namespace {

void expect_same(dir_names& t, const std::map<std::string, std::string>& ref, int step) {
    ASSERT_EQ(t.size(), ref.size()) << "step " << step;
    for (auto& [host, dos] : ref) {
        dir_names::named* n = t.find_host(host);
        ASSERT_NE(n, nullptr) << host << " step " << step;
        EXPECT_EQ(dir_names::dos_of(*n), dos);
        dir_names::named* d = t.find_dos(dos);
        ASSERT_NE(d, nullptr) << dos << " step " << step;
        EXPECT_EQ(t.host_of(*d), host);
    }
}

}  // namespace

TEST(DriveNameTable, MatchesAMapThroughInsertsErasesAndSweeps) {
    // The most names held at once; the table's own bound between the two ways lies within.
    for (std::size_t most : {std::size_t{6}, dir_names::small_max + 8, std::size_t{1} << 20}) {
        SCOPED_TRACE(most);
        dir_names t;
        std::map<std::string, std::string> ref;
        std::mt19937 rng(1234);
        int next = 0;
        for (int step = 0; step < 6000; ++step) {
            int op = static_cast<int>(rng() % 10);
            if ((op < 6 || ref.empty()) && ref.size() < most) {
                // Host names of every length, also far past the old arena's chunks, and
                // some that are their DOS names but for case (kept in the record alone).
                std::string dos = "NM" + std::to_string(next);
                std::string host = "host name " + std::string(rng() % 40 == 0 ? 200 : rng() % 9, 'x') +
                                   std::to_string(next);
                if (rng() % 3 == 0) {
                    host = dos;
                    for (int i = 0; i < 2; ++i)
                        if (rng() % 2) host[i] = static_cast<char>(host[i] - 'A' + 'a');
                }
                ++next;
                t.insert(host, dos);
                ref[host] = dos;
            } else if (op < 9 || ref.size() >= most) {
                auto it = ref.begin();
                std::advance(it, static_cast<long>(rng() % ref.size()));
                dir_names::named* n = t.find_host(it->first);
                ASSERT_NE(n, nullptr);
                t.erase(*n);
                EXPECT_EQ(t.find_host(it->first), nullptr);
                EXPECT_EQ(t.find_dos(it->second), nullptr);
                ref.erase(it);
            } else {
                std::uint32_t mod = 3 + rng() % 5;
                t.erase_if([&](const dir_names::named& n) { return dir_names::dos_of(n).size() % mod == 0; });
                for (auto it = ref.begin(); it != ref.end();)
                    it = it->second.size() % mod == 0 ? ref.erase(it) : std::next(it);
            }
            if (step % 100 == 0) expect_same(t, ref, step);
        }
        expect_same(t, ref, -1);
        EXPECT_EQ(t.find_host("never"), nullptr);
        EXPECT_EQ(t.find_dos("NEVER"), nullptr);
    }
}

// The hash reads a name in pieces that depend on its length: a byte left out by one of
// them would make names that differ there collide every time.
TEST(DriveNameTable, EveryByteAndTheLengthReachTheHash) {
    std::set<std::uint32_t> of_zeros;
    for (std::size_t len = 0; len <= 70; ++len) {
        std::string name;
        for (std::size_t i = 0; i < len; ++i) name.push_back(static_cast<char>('a' + i % 26));
        const std::uint32_t h = dir_names::hash_of(name);
        EXPECT_EQ(dir_names::hash_of(std::string(name)), h);
        for (std::size_t at = 0; at < len; ++at) {
            std::string other = name;
            other[at] = static_cast<char>(other[at] ^ 0x01);
            EXPECT_NE(dir_names::hash_of(other), h) << len << " " << at;
        }
        of_zeros.insert(dir_names::hash_of(std::string(len, '\0')));
    }
    EXPECT_EQ(of_zeros.size(), 71u);  // names of NULs alone differ by their length only
}
