// Changes cut short after every write step in turn: each image left behind is judged by
// fsck.fat -n. Lost clusters, FAT copies caught between two writes, a free count that
// says less than there is, and (only between a move's two entries) the moved entry seen
// in both places are all the damage allowed; no file is ever lost or cut.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;

namespace {

// What fsck.fat may find after an interruption.
struct allowance {
    bool both_places = false;  // a move's entry in its old and its new directory
};

// The problems of j that no interruption may leave; empty when j is acceptable.
std::vector<std::string> unacceptable(const judged& j, const allowance& a) {
    static const std::regex lost(R"(Reclaimed \d+ unused clusters? \(\d+ bytes\)( in \d+ chains?)?\.)");
    static const std::regex summary(R"(Free cluster summary wrong \((\d+) vs\. really (\d+)\))");
    std::vector<std::string> bad;
    for (std::size_t k = 0; k < j.problems.size(); ++k) {
        const std::string& line = j.problems[k];
        std::smatch m;
        if (line.rfind("  ", 0) == 0) continue;  // the detail of the line before
        if (std::regex_match(line, lost) || line == "FATs differ but appear to be intact.") continue;
        if (std::regex_match(line, m, summary) && std::stoull(m[1]) <= std::stoull(m[2])) continue;
        if (a.both_places && k + 2 < j.problems.size() && line.size() > 5 &&
            line.compare(line.size() - 5, 5, "  and") == 0 && j.problems[k + 2] == "  share clusters.") {
            ++k;  // the second name
            continue;
        }
        if (a.both_places && k > 0 && j.problems[k - 1] == "  Truncating second to 0 bytes.") continue;
        // A moved directory's ".." can be right for one of its two places only.
        if (a.both_places && k + 1 < j.problems.size() &&
            j.problems[k + 1] == "  Invalid '..' entry in the second slot. Fixing.")
            continue;
        bad.push_back(line);
    }
    return bad;
}

// Runs change cut short after each write step in turn, then once to its end: each image
// left behind holds no damage beyond a, the whole run none; check looks at each.
void each_interruption(const std::string& base, const std::string& work,
                       const std::function<int(fat::volume&)>& change, const allowance& a,
                       const std::function<void(const std::string&)>& check) {
    each_cut(base, work, [&](fat::volume& v) { EXPECT_EQ(change(v), 0); },
             [&](const std::string& img, bool cut) {
                 const judged j = fsck(img);
                 if (cut)
                     EXPECT_EQ(unacceptable(j, a), std::vector<std::string>{}) << j.out;
                 else
                     EXPECT_TRUE(j.status == 0 && j.problems.empty()) << j.out;
                 check(img);
             });
}

// Whether a file holds exactly content at one of the paths.
int copies_of(const std::string& img, const std::vector<std::string>& paths, const std::string& content) {
    int n = 0;
    for (const auto& p : paths) {
        const ran r = run({"mtype", "-i", img, p});
        if (r.status == 0 && r.out == content) ++n;
    }
    return n;
}

// A FAT12 root whose long-named file has its long name across a sector boundary, and a
// chain over two FAT sectors.
void crossing(const std::string& img) {
    make(img, 12);
    for (int k = 0; k < 13; ++k) put(img, "::S" + std::to_string(k), "");
    put(img, "::A rather long file name, forty.txt", pattern(400 * 512, 1));  // 4 long-name slots
    put(img, "::AFTER.TXT", "after");
}

}  // namespace

TEST(FatFaults, DeleteWithALongNameAcrossSectors) {
    scratch s;
    const std::string base = s.at("base.img"), work = s.at("work.img");
    crossing(base);
    each_interruption(base, work, [](fat::volume& v) { return fat::remove(v, {}, "ARATHE~1.TXT"); }, {},
                      [](const std::string& img) { EXPECT_EQ(mtype(img, "::AFTER.TXT"), "after"); });
}

TEST(FatFaults, RenameInPlaceWithALongNameAcrossSectors) {
    scratch s;
    const std::string base = s.at("base.img"), work = s.at("work.img");
    crossing(base);
    each_interruption(base, work, [](fat::volume& v) { return fat::rename(v, {}, "ARATHE~1.TXT", {}, "SHORT.TXT"); },
                      {}, [](const std::string& img) {
                          EXPECT_EQ(copies_of(img, {"::ARATHE~1.TXT", "::SHORT.TXT"}, pattern(400 * 512, 1)), 1);
                      });
}

TEST(FatFaults, DeleteOnFat32) {
    scratch s;
    const std::string base = s.at("base.img"), work = s.at("work.img");
    make(base, 32);
    put(base, "::BIG.BIN", pattern(300 * 512, 2));  // over two FAT sectors
    put(base, "::KEEP.BIN", "keep");
    each_interruption(base, work, [](fat::volume& v) { return fat::remove(v, {}, "BIG.BIN"); }, {},
                      [](const std::string& img) { EXPECT_EQ(mtype(img, "::KEEP.BIN"), "keep"); });
}

TEST(FatFaults, MoveIntoADirectoryThatGrows) {
    for (int bits : {12, 32}) {
        SCOPED_TRACE(bits);
        scratch s;
        const std::string base = s.at("base.img"), work = s.at("work.img");
        make(base, bits);
        mkdirs(base, "::FULL");
        for (int k = 0; k < 14; ++k) put(base, "::FULL/F" + std::to_string(k), "");
        put(base, "::Moved file.txt", pattern(3000, 3));
        const allowance both{true};
        each_interruption(base, work, [](fat::volume& v) { return fat::rename(v, {}, "MOVEDF~1.TXT", {"FULL"}, "M.TXT"); },
                          both, [](const std::string& img) {
                              EXPECT_GE(copies_of(img, {"::MOVEDF~1.TXT", "::FULL/M.TXT"}, pattern(3000, 3)), 1);
                          });
    }
}

TEST(FatFaults, MoveADirectory) {
    scratch s;
    const std::string base = s.at("base.img"), work = s.at("work.img");
    make(base, 16);
    mkdirs(base, "::A");
    mkdirs(base, "::A/SUB");
    mkdirs(base, "::B");
    put(base, "::A/SUB/IN.TXT", "inside");
    const allowance both{true};
    each_interruption(base, work, [](fat::volume& v) { return fat::rename(v, {"A"}, "SUB", {"B"}, "SUB"); }, both,
                      [](const std::string& img) {
                          EXPECT_GE(copies_of(img, {"::A/SUB/IN.TXT", "::B/SUB/IN.TXT"}, "inside"), 1);
                      });
}

TEST(FatFaults, TakeAnEndSlotFollowedByADeletedOne) {
    scratch s;
    const std::string base = s.at("base.img"), work = s.at("work.img");
    make(base, 12);
    mkdirs(base, "::D");
    for (int k = 0; k < 18; ++k) put(base, "::D/E" + std::to_string(k), "");  // two clusters
    put(base, "::A.TXT", "alpha");
    const geometry g = geometry_of(base);
    const std::vector<std::uint8_t> d = bytes(base, slot_at(base, g.root_offset(), 512, "D          "), 32);
    const std::uint32_t first = static_cast<std::uint32_t>(d[26] | d[27] << 8);
    // The end slot last in the first cluster; after it a deleted slot, then entries
    // past the end that the new end must keep out of the directory.
    patch(base, g.cluster_offset(first) + 15 * 32, {0x00});
    patch(base, g.cluster_offset(get_fat(base, g, first)), {0xE5});
    const allowance both{true};
    each_interruption(base, work, [](fat::volume& v) { return fat::rename(v, {}, "A.TXT", {"D"}, "A.TXT"); }, both,
                      [](const std::string& img) {
                          EXPECT_GE(copies_of(img, {"::A.TXT", "::D/A.TXT"}, "alpha"), 1);
                          for (const auto& l : mdir(img, "::D")) EXPECT_NE(l.name, "E15");
                      });
}
