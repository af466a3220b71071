// Files created, emptied, appended to and written on FAT images as DOS writes a
// redirected standard output, judged by fsck.fat -n and mtools: the first free slot
// and the first free clusters taken, every other file left as it was, and nothing more
// written once another program changed the file's entry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "pc/dos/console.h"
#include "pc/dos/dos.h"
#include "pc/drive/drive.h"
#include "pc/fat/create.h"
#include "pc/fat/fat.h"
#include "pc/machine.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::fat::err;

namespace {

// Writes text in pieces of odd sizes, so pieces start and end inside clusters.
int write_in_pieces(fat::volume& v, fat::out_file& f, const std::string& text) {
    for (std::size_t at = 0, k = 0; at < text.size(); ++k) {
        const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + (k * 397) % 900);
        if (int e = fat::write(v, f, text.data() + at, n)) return e;
        at += n;
    }
    return 0;
}

int write_file(const std::string& img, const fat::path& dir, const std::string& name, bool append,
               const std::string& text) {
    opened o(img);
    fat::out_file f;
    if (int e = fat::create(o.v, dir, name, append, f)) return e;
    if (int e = write_in_pieces(o.v, f, text)) return e;
    return fat::close_out(o.v, f);
}

// The first cluster an entry names, as mtools shows it ("::A.TXT <5-7>" -> 5).
std::uint32_t first_cluster(const std::string& img, const std::string& at) {
    std::smatch m;
    const std::string out = must({"mshowfat", "-i", img, at});
    if (!std::regex_search(out, m, std::regex(R"(<(\d+))"))) return 0;
    return static_cast<std::uint32_t>(std::stoul(m[1]));
}

}  // namespace

TEST(FatCreate, NewFileTakesTheFirstFreeSlotAndClusters) {
    for (int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits);
        const std::string& img = f.img;
        mkdirs(img, "::DOS");
        put(img, "::A.TXT", "alpha");
        put(img, "::GONE.TXT", pattern(1500, 1));  // 3 clusters, freed below
        put(img, "::Z.TXT", pattern(700, 2));
        put(img, "::DOS/KEEP.BIN", pattern(900, 3));
        const std::uint32_t hole = first_cluster(img, "::GONE.TXT");
        must({"mdel", "-i", img, "::GONE.TXT"});

        const std::string text = pattern(5000, 4);  // past the hole: 3 clusters there, 7 after
        ASSERT_EQ(write_file(img, {}, "OUT.TXT", false, text), 0);
        expect_clean(img);  // every FAT copy alike, FSInfo's free count true
        EXPECT_EQ(mtype(img, "::OUT.TXT"), text);
        EXPECT_EQ(mdir_names(img, "::"), (std::vector<std::string>{"DOS", "A.TXT", "OUT.TXT", "Z.TXT"}));
        EXPECT_EQ(first_cluster(img, "::OUT.TXT"), hole);
        EXPECT_EQ(mattrib(img, "::OUT.TXT"), "A");
        EXPECT_EQ(mtype(img, "::Z.TXT"), pattern(700, 2));
        EXPECT_EQ(mtype(img, "::DOS/KEEP.BIN"), pattern(900, 3));

        // In a subdirectory, and a file that stays empty.
        ASSERT_EQ(write_file(img, {"DOS"}, "EMPTY.TXT", false, ""), 0);
        ASSERT_EQ(write_file(img, {"DOS"}, "LOG.TXT", false, "x"), 0);
        expect_clean(img);
        EXPECT_EQ(mtype(img, "::DOS/EMPTY.TXT"), "");
        EXPECT_EQ(mtype(img, "::DOS/LOG.TXT"), "x");
    }
}

TEST(FatCreate, AppendKeepsTheFileAndEmptyingGivesItsClustersBack) {
    for (int bits : {12, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits);
        const std::string& img = f.img;
        put(img, "::LOG.TXT", pattern(512, 5));  // a whole cluster: the next byte needs another
        put(img, "::ODD.TXT", pattern(700, 6));  // room left in its last cluster
        put(img, "::AFTER.TXT", "after");
        ASSERT_EQ(write_file(img, {}, "LOG.TXT", true, pattern(900, 7)), 0);
        ASSERT_EQ(write_file(img, {}, "ODD.TXT", true, "+tail"), 0);
        ASSERT_EQ(write_file(img, {}, "NEW.TXT", true, "made by >>"), 0);  // missing: created
        expect_clean(img);
        EXPECT_EQ(mtype(img, "::LOG.TXT"), pattern(512, 5) + pattern(900, 7));
        EXPECT_EQ(mtype(img, "::ODD.TXT"), pattern(700, 6) + "+tail");
        EXPECT_EQ(mtype(img, "::NEW.TXT"), "made by >>");

        const std::uint32_t log_first = first_cluster(img, "::LOG.TXT");
        ASSERT_EQ(write_file(img, {}, "ODD.TXT", false, "short"), 0);
        ASSERT_EQ(write_file(img, {}, "LOG.TXT", false, ""), 0);
        expect_clean(img);  // no cluster of the old chains left taken
        EXPECT_EQ(mtype(img, "::ODD.TXT"), "short");
        EXPECT_EQ(mtype(img, "::LOG.TXT"), "");
        EXPECT_EQ(mtype(img, "::AFTER.TXT"), "after");
        // The freed clusters are the first free ones again.
        ASSERT_EQ(write_file(img, {}, "AGAIN.TXT", false, "again"), 0);
        EXPECT_EQ(first_cluster(img, "::AGAIN.TXT"), log_first);
    }
}

TEST(FatCreate, RefusalsWriteNothing) {
    const fresh f(12);
    const std::string& img = f.img;
    mkdirs(img, "::DOS");
    put(img, "::RO.TXT", "read only");
    must({"mattrib", "-i", img, "+r", "::RO.TXT"});
    put(img, "::SHARED.TXT", pattern(600, 8));
    put(img, "::OTHER.TXT", pattern(600, 9));
    must({"mlabel", "-i", img, "::VOL"});
    // OTHER.TXT's entry made to lead into SHARED.TXT's chain: a cross-link.
    const geometry g = geometry_of(img);
    const std::uint64_t other = slot_at(img, g.root_offset(), g.root_entries * 32, "OTHER   TXT");
    const std::uint32_t shared_first = first_cluster(img, "::SHARED.TXT");
    patch(img, other + 26, {static_cast<std::uint8_t>(shared_first), static_cast<std::uint8_t>(shared_first >> 8)});
    struct { fat::path dir; const char* name; bool append; int code; } cases[] = {
        {{}, "RO.TXT", false, err::access_denied},
        {{}, "RO.TXT", true, err::access_denied},
        {{}, "DOS", false, err::access_denied},
        {{}, "SHARED.TXT", false, err::access_denied},  // emptying would free OTHER.TXT's clusters
        {{}, "OTHER.TXT", true, err::access_denied},
        {{}, "VOL", false, err::access_denied},  // the label's name: DOS finds the label
        {{}, "VOL", true, err::access_denied},
        {{"NONE"}, "X.TXT", false, err::path_not_found},
    };
    for (const auto& c : cases)
        leaves_unchanged(img, [&](fat::volume& v) {
            fat::out_file out;
            EXPECT_EQ(fat::create(v, c.dir, c.name, c.append, out), c.code) << c.name;
        });
    must({"chmod", "444", img});
    if (::access(img.c_str(), W_OK) != 0)  // root writes whatever the mode says
        leaves_unchanged(img, [&](fat::volume& v) {
            fat::out_file out;
            EXPECT_EQ(fat::create(v, {}, "NEW.TXT", false, out), err::access_denied);
        });
}

// \A holds X.TXT (slot 2, deleted), an end slot, then LIVE.TXT: past the end, where a
// listing does not see it but fsck.fat does. Creating LIVE.TXT there would give the
// directory two entries of one name, so >NAME and >>NAME are refused; another name
// takes the deleted slot.
TEST(FatCreate, TheNameOfAnEntryPastTheEndSlotIsRefused) {
    for (int bits : {12, 32}) {
        SCOPED_TRACE(bits);
        const fresh f(bits);
        const std::string& img = f.img;
        mkdirs(img, "::A");
        put(img, "::A/X.TXT", "");
        put(img, "::A/Y.TXT", "");
        put(img, "::A/LIVE.TXT", pattern(700, 16));
        const geometry g = geometry_of(img);
        const std::uint64_t root = bits == 32 ? g.cluster_offset(g.root_cluster) : g.root_offset();
        const std::uint64_t dir = g.cluster_offset(number_at(img, slot_at(img, root, 16 * 32, "A          ") + 26, 2));
        ASSERT_EQ(slot_at(img, dir, 5 * 32, "LIVE    TXT"), dir + 4 * 32);
        patch(img, dir + 2 * 32, {0xE5});
        patch(img, dir + 3 * 32, std::vector<std::uint8_t>(32, 0));
        const judged before = fsck(img);
        for (bool append : {false, true})
            leaves_unchanged(img, [&](fat::volume& v) {
                fat::out_file out;
                EXPECT_EQ(fat::create(v, {"A"}, "LIVE.TXT", append, out), err::access_denied) << append;
            });
        ASSERT_EQ(write_file(img, {"A"}, "NEW.TXT", false, "new"), 0);
        EXPECT_EQ(slot_at(img, dir, 3 * 32, "NEW     TXT"), dir + 2 * 32);
        EXPECT_EQ(mdir_names(img, "::A"), (std::vector<std::string>{".", "..", "NEW.TXT"}));
        EXPECT_EQ(mtype(img, "::A/NEW.TXT"), "new");
        EXPECT_EQ(fsck(img).problems, before.problems);
    }
}

TEST(FatCreate, AFullDiskKeepsWhatFitted) {
    scratch s;
    const std::string img = s.at("small.img");
    make(img, 12, 160);
    put(img, "::KEEP.TXT", "keep");
    const std::string big = pattern(400 * 512, 10);
    {
        opened o(img);
        fat::out_file out;
        ASSERT_EQ(fat::create(o.v, {}, "BIG.BIN", false, out), 0);
        EXPECT_EQ(fat::write(o.v, out, big.data(), big.size()), err::access_denied);
        EXPECT_EQ(fat::write(o.v, out, "x", 1), err::access_denied);  // no byte more
        EXPECT_EQ(fat::close_out(o.v, out), err::access_denied);       // said, yet written
    }
    expect_clean(img);
    const std::string kept = mtype(img, "::BIG.BIN");
    EXPECT_GT(kept.size(), 100u * 512);
    EXPECT_EQ(kept.size() % 512, 0u);
    EXPECT_EQ(kept, big.substr(0, kept.size()));
    EXPECT_EQ(mtype(img, "::KEEP.TXT"), "keep");
}

TEST(FatCreate, AnEntryAnotherProgramChangedIsNotWrittenAgain) {
    for (const char* change : {"mdel", "mren"}) {
        SCOPED_TRACE(change);
        const fresh f(12);
        const std::string& img = f.img;
        put(img, "::A.TXT", "a");
        opened o(img);
        fat::out_file out;
        ASSERT_EQ(fat::create(o.v, {}, "OUT.TXT", false, out), 0);
        const std::string first = pattern(600, 11);
        ASSERT_EQ(fat::write(o.v, out, first.data(), first.size()), 0);  // one cluster on the disk
        if (std::string(change) == "mdel") {
            must({"mdel", "-i", img, "::OUT.TXT"});
            put(img, "::NEW.TXT", "another program's");  // into the slot OUT.TXT had
        } else {
            must({"mren", "-i", img, "::OUT.TXT", "::MOVED.TXT"});
        }
        const std::uint64_t sum = checksum(img);
        const std::string more = pattern(900, 12);
        EXPECT_EQ(fat::write(o.v, out, more.data(), more.size()), err::access_denied);
        EXPECT_EQ(fat::close_out(o.v, out), err::access_denied);
        EXPECT_EQ(checksum(img), sum);
    }
}

namespace {

// What fsck.fat may find after a write cut short: clusters taken but not yet in the
// entry, a free count that says less than there is, FAT copies caught between two
// writes, and (one step of an append's close) the chain longer than the old size.
bool allowed(const std::string& line) {
    static const std::regex ok(R"(Reclaimed \d+ unused clusters?.*|FATs differ but appear to be intact\.|  Using first FAT\.|  Auto-correcting\.|)"
                               R"(/LOG\.TXT|  File size is \d+ bytes, cluster chain length is > \d+ bytes\.|)"
                               R"(  Truncating file to \d+ bytes\.)");
    static const std::regex summary(R"(Free cluster summary wrong \((\d+) vs\. really (\d+)\))");
    std::smatch m;
    if (std::regex_match(line, m, summary)) return std::stoull(m[1]) <= std::stoull(m[2]);
    return std::regex_match(line, ok);
}

}  // namespace

TEST(FatCreate, CutShortAfterAnyWriteLeavesAtWorstLostClusters) {
    for (int bits : {12, 32}) {
        SCOPED_TRACE(bits);
        scratch s;
        const std::string base = s.at("base.img"), work = s.at("work.img");
        make(base, bits);
        put(base, "::LOG.TXT", pattern(700, 13));
        put(base, "::KEEP.TXT", "keep");
        const std::string more = pattern(1700, 14);
        each_cut(base, work,
                 [&](fat::volume& v) {
                     fat::out_file f;
                     ASSERT_EQ(fat::create(v, {}, "LOG.TXT", true, f), 0);
                     ASSERT_EQ(write_in_pieces(v, f, more), 0);
                     ASSERT_EQ(fat::close_out(v, f), 0);
                     ASSERT_EQ(fat::create(v, {}, "NEW.TXT", false, f), 0);
                     ASSERT_EQ(write_in_pieces(v, f, more), 0);
                     ASSERT_EQ(fat::close_out(v, f), 0);
                 },
                 [&](const std::string& img, bool cut) {
                     const judged j = fsck(img);
                     for (const std::string& line : j.problems) EXPECT_TRUE(allowed(line)) << line << "\n" << j.out;
                     EXPECT_EQ(mtype(img, "::KEEP.TXT"), "keep");
                     const std::string log = mtype(img, "::LOG.TXT");
                     EXPECT_TRUE(log == pattern(700, 13) || log == pattern(700, 13) + more) << log.size();
                     if (!cut) {
                         EXPECT_TRUE(j.problems.empty()) << j.out;
                         EXPECT_EQ(mtype(img, "::NEW.TXT"), more);
                     }
                 });
    }
}

// Through the DOS layer: a redirected standard output the image could not take in full
// is said after the run, once the file is closed; what fitted stays in it.
TEST(FatCreate, AnOutputNotWrittenInFullIsSaid) {
    scratch s;
    const std::string img = s.at("small.img");
    make(img, 12, 160);
    std::string error;
    ASSERT_TRUE(pc::drive::mount(img, error)) << error;
    pc::machine_reset();
    ASSERT_EQ(pc::dos::redirect_stdout("OUT.TXT", false), 0);
    const std::string text = pattern(400 * 512, 15);
    pc::dos::stdout_write(text.data(), text.size());
    EXPECT_FALSE(pc::dos::close_redirections(error));
    EXPECT_EQ(error, "standard output to OUT.TXT was not written in full: access denied");
    pc::dos::reset_console();
    pc::drive::unmount();
    const std::string kept = mtype(img, "::OUT.TXT");
    EXPECT_GT(kept.size(), 0u);
    EXPECT_EQ(kept, text.substr(0, kept.size()));
}
