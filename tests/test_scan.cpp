// The directory scan and the catalogue on fixture trees: the order of names, equal
// names in walk order, what is entered and what is catalogued, the shared path strings,
// directories too deep for a path string, and allocation failures that stop the walk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "pc/crt/heap.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "scan/scan.h"
#include "tests/support/scan_support.h"

using namespace vardolin;
using scan_test::catalogue;
using support::row;
using entries = std::vector<std::pair<std::string, std::string>>;

namespace {

struct Scan : ::testing::Test {
    support::temp_tree tree;
    void boot() { support::boot(tree); }
    void scan() {
        boot();
        scan_test::scan_drive();
    }
};

TEST(CompareNames, UnsignedBytesAndPrefixFirst) {
    struct { const char* a; const char* b; int sign; } cases[] = {
        {"AB", "AB.C", -1}, {"A.TXT", "A1.TXT", -1}, {"Z.TXT", "\x82.TXT", -1},
        {"~", "\x80", -1}, {"", "A", -1}, {"SAME.TXT", "SAME.TXT", 0}, {"B", "AZZ", 1},
    };
    for (auto c : cases) {
        int r = compare_names(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        int back = compare_names(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

// The walk meets names out of order (the directory A comes first in the root), so every
// name has to find its place among those already in.
// add_file takes the name up to its NUL and nothing the block holds after it, at every
// length and whatever those bytes are; a field with no NUL gives its first 12 bytes.
TEST(AddFile, TakesTheNameUpToItsNulOnly) {
    pc::heap::reset();
    file_node sentinel{};
    file_list = &sentinel;
    start_catalogue();
    const unsigned char fills[] = {0x00, 0xEE, 0x01, 0x80, 0xFF};
    for (std::size_t len = 0; len <= 13; ++len)
        for (unsigned char fill : fills) {
            find_block block{};
            std::memset(block.name, fill, sizeof block.name);
            for (std::size_t i = 0; i < len && i < sizeof block.name; ++i)
                block.name[i] = static_cast<char>("ABCDEFGH.\x82\xE1Z~"[i]);
            if (len < sizeof block.name) block.name[len] = '\0';
            add_file(block, nullptr);
            file_node* node = sentinel.next;
            while (node->next != nullptr) node = node->next;
            char want[14] = {};
            std::memcpy(want, block.name, len < 12 ? len : 12);
            EXPECT_EQ(std::memcmp(node->name, want, sizeof want), 0) << len << " fill " << +fill;
        }
    file_list = nullptr;
    pc::heap::reset();
}

TEST_F(Scan, CatalogueIsSortedByUnsignedBytes) {
    tree.file("A/\xc3\xa9.txt", "e");  // é: code page 437 82h, folded to 90h
    tree.file("A/AB", "ab");
    tree.file("A/A.TXT", "a");
    tree.file("AB.C", "abc");
    tree.file("A1.TXT", "a1");
    tree.file("Z/Z.TXT", "z");
    scan();
    EXPECT_EQ(catalogue(), (entries{{"A.TXT", "\\A"},
                                    {"A1.TXT", "\\"},
                                    {"AB", "\\A"},
                                    {"AB.C", "\\"},
                                    {"Z.TXT", "\\Z"},
                                    {"\x90.TXT", "\\A"}}));
}

TEST_F(Scan, EqualNamesStandInWalkOrder) {
    struct { std::vector<std::string> files; std::vector<std::string> dirs_in_order; } cases[] = {
        // the root's A.TXT is listed before DOS
        {{"A.TXT", "DOS/A.TXT"}, {"\\", "\\DOS"}},
        // the directory A is listed before the root's B.TXT, and C after it
        {{"A/B.TXT", "B.TXT", "C/B.TXT", "C/D/B.TXT"}, {"\\A", "\\", "\\C", "\\C\\D"}},
    };
    for (const auto& c : cases) {
        support::temp_tree t;
        for (const auto& f : c.files) t.file(f, "x");
        support::boot(t);
        scan_test::scan_drive();
        std::vector<std::string> dirs;
        for (const auto& [name, dir] : catalogue()) dirs.push_back(dir);
        EXPECT_EQ(dirs, c.dirs_in_order);
    }
}

TEST_F(Scan, PathStringsAreSharedPerDirectoryWithSingleBackslashes) {
    tree.file("ROOT.TXT");
    tree.file("DOS/ONE.TXT");
    tree.file("DOS/TWO.TXT");
    tree.file("DOS/UTIL/THREE.TXT");
    tree.file("DOS/UTIL/FOUR.TXT");
    tree.dir("EMPTY");
    scan();
    std::map<std::string, std::set<const char*>> by_dir;
    for (const file_node* n = file_list->next; n != nullptr; n = n->next) by_dir[n->dir].insert(n->dir);
    ASSERT_EQ(by_dir.size(), 3u);
    EXPECT_EQ(by_dir["\\"], std::set<const char*>{root_path});
    EXPECT_EQ(by_dir["\\DOS"].size(), 1u);
    EXPECT_EQ(by_dir["\\DOS\\UTIL"].size(), 1u);
    // The dot entries are neither catalogued nor entered.
    for (const auto& [name, dir] : catalogue()) EXPECT_NE(name[0], '.');
    EXPECT_EQ(catalogue().size(), 5u);
    EXPECT_EQ(pc::dos::current_dir(), "\\");
}

TEST_F(Scan, MemoryIsOneNodePerFileAndOneBufferPerDirectory) {
    tree.file("ROOT.TXT");
    tree.file("DOS/ONE.TXT");
    tree.file("DOS/TWO.TXT");
    tree.file("DOS/UTIL/THREE.TXT");
    tree.dir("EMPTY");
    boot();
    std::size_t before = pc::heap::handed_out();
    scan_test::scan_drive();
    // sentinel and root path, then 4 nodes and the buffers of DOS, DOS\UTIL and EMPTY
    EXPECT_EQ(pc::heap::handed_out() - before, 5 * sizeof(file_node) + 4 * path_size);
}

TEST_F(Scan, EmptyRootGivesOnlyTheSentinel) {
    scan();
    ASSERT_NE(file_list, nullptr);
    EXPECT_EQ(file_list->name[0], '\0');
    EXPECT_EQ(file_list->dir, nullptr);
    EXPECT_EQ(file_list->next, nullptr);
    EXPECT_FALSE(scan_stopped);
}

// A directory with any bit besides 10h is catalogued as a file and never entered.
TEST_F(Scan, FlaggedDirectoriesAreCataloguedAsFiles) {
    tree.file("A/PLAIN.TXT");
    const char* flagged[][2] = {{"HIDDEN", "0x12"}, {"RDONLY", "0x11"}, {"SYSTEM", "0x14"},
                                {"ARCHIVE", "0x30"}, {"ALL", "0x37"}};
    for (auto [name, value] : flagged) {
        tree.file(std::string(name) + "/INNER.TXT");
        tree.dir(std::string(name) + "/DEEPER");
        if (!tree.dosattrib(name, value)) GTEST_SKIP() << "no user xattrs here";
    }
    scan();
    EXPECT_EQ(catalogue(), (entries{{"ALL", "\\"},
                                    {"ARCHIVE", "\\"},
                                    {"HIDDEN", "\\"},
                                    {"PLAIN.TXT", "\\A"},
                                    {"RDONLY", "\\"},
                                    {"SYSTEM", "\\"}}));
    // The progress line shows the last directory entered: A, the only one.
    EXPECT_EQ(row(12), std::string(20, ' ') + "directory: A");
    EXPECT_EQ(pc::dos::current_dir(), "\\");
}

TEST_F(Scan, ProgressLineShowsTheBareNameOnACleanRow) {
    tree.file("LONGNAME.EXT/UTIL/X.TXT");
    scan();
    EXPECT_EQ(row(12), std::string(20, ' ') + "directory: UTIL");
    EXPECT_EQ(pc::video::cursor_row(), 24);
    EXPECT_EQ(pc::video::cursor_col(), 1);
}

// A directory whose path string would be 64 characters or more is not entered; its
// neighbours are, and the walk ends back in the root.
TEST_F(Scan, DirectoryTooDeepForItsPathIsSkipped) {
    std::string host = "DIR10000/DIR10001/DIR10002/DIR10003/DIR10004/DIR10005/DIR100";
    std::string dos = "\\" + host;
    for (auto& ch : dos) if (ch == '/') ch = '\\';
    ASSERT_EQ(dos.size(), 61u);
    tree.file(host + "/B/FITS.TXT");       // path 63 characters: entered
    tree.file(host + "/BB/DEEP.TXT");      // path 64 characters: skipped
    tree.file(host + "/BB/C/DEEPER.TXT");
    tree.file(host + "/ZZ.TXT");           // after the skipped one in the same directory
    tree.file("ZZZ.TXT");
    scan();
    EXPECT_EQ(catalogue(), (entries{{"FITS.TXT", dos + "\\B"}, {"ZZ.TXT", dos}, {"ZZZ.TXT", "\\"}}));
    EXPECT_FALSE(scan_stopped);
    EXPECT_EQ(pc::dos::current_dir(), "\\");
    EXPECT_EQ(row(12), std::string(20, ' ') + "directory: B");
}

// An allocation that fails ends the walk: what was catalogued stays, nothing more of
// the drive is read, and the walk climbs back to the root.
TEST_F(Scan, AllocationFailureStopsTheWalkCleanly) {
    struct { const char* what; std::size_t extra; entries want; const char* last_dir; } cases[] = {
        {"third node of A", path_size + 2 * sizeof(file_node),
         {{"A1.TXT", "\\A"}, {"A2.TXT", "\\A"}}, "A"},
        {"path of A\\SUB", path_size + 3 * sizeof(file_node),
         {{"A1.TXT", "\\A"}, {"A2.TXT", "\\A"}, {"A3.TXT", "\\A"}}, "A"},
        {"node in A\\SUB", 2 * path_size + 3 * sizeof(file_node),
         {{"A1.TXT", "\\A"}, {"A2.TXT", "\\A"}, {"A3.TXT", "\\A"}}, "SUB"},
        {"path of B", 2 * path_size + 4 * sizeof(file_node),
         {{"A1.TXT", "\\A"}, {"A2.TXT", "\\A"}, {"A3.TXT", "\\A"}, {"S.TXT", "\\A\\SUB"}},
         "SUB"},
    };
    for (const auto& c : cases) {
        support::temp_tree t;
        for (auto f : {"A/A1.TXT", "A/A2.TXT", "A/A3.TXT", "A/SUB/S.TXT", "B/B1.TXT", "Z.TXT"})
            t.file(f);
        support::boot(t);
        file_list = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
        root_path = static_cast<char*>(pc::zalloc(path_size));
        std::strcpy(root_path, "\\");
        scan_stopped = false;
        pc::heap::set_ceiling(pc::heap::handed_out() + c.extra);
        scan_dirs(root_path);
        EXPECT_TRUE(scan_stopped) << c.what;
        EXPECT_EQ(catalogue(), c.want) << c.what;
        EXPECT_EQ(pc::dos::current_dir(), "\\") << c.what;
        EXPECT_EQ(row(12), std::string(20, ' ') + "directory: " + c.last_dir) << c.what;
    }
}

// Changes the host tree once, the moment the progress line names a directory: the
// drive then differs from what the searches already listed.
struct change_on_progress : pc::frontend {
    std::string line;
    std::function<void()> change;
    bool done = false;
    void screen_changed() override {
        if (!done && row(12) == std::string(20, ' ') + "directory: " + line) {
            done = true;
            change();
        }
    }
    void wait_key() override { throw pc::stop_waiting{}; }
};

struct ScanWhileTheTreeChanges : Scan {
    change_on_progress front;
    void TearDown() override { pc::set_front(nullptr); }
    void scan_changing(const std::string& line, std::function<void()> change) {
        boot();
        front.line = line;
        front.change = std::move(change);
        pc::set_front(&front);
        scan_test::scan_drive();
        pc::set_front(nullptr);
        ASSERT_TRUE(front.done);
    }
};

// The root's search still lists B, but the change into it fails: B is passed over.
TEST_F(ScanWhileTheTreeChanges, SubdirectoryThatCannotBeEnteredIsSkipped) {
    tree.file("A/A.TXT");
    tree.file("B/B.TXT");
    tree.file("B/SUB/C.TXT");
    tree.file("Z.TXT");
    scan_changing("A", [&] { std::filesystem::remove_all(tree.at("B")); });
    EXPECT_EQ(catalogue(), (entries{{"A.TXT", "\\A"}, {"Z.TXT", "\\"}}));
    EXPECT_FALSE(scan_stopped);
    EXPECT_EQ(row(12), std::string(20, ' ') + "directory: A");
    EXPECT_EQ(pc::dos::current_dir(), "\\");
}

// A moves away while its subdirectory is walked: neither ".." nor \A leads back, so A's
// search ends, and the root goes back by its own path and carries on with B.
TEST_F(ScanWhileTheTreeChanges, ParentGoneTheLevelAboveCarriesOn) {
    tree.file("A/A1.TXT");
    tree.file("A/SUB/S.TXT");
    tree.file("A/ZZ.TXT");
    tree.file("B/B.TXT");
    tree.file("Z.TXT");
    scan_changing("SUB", [&] { std::filesystem::rename(tree.at("A"), tree.at("MOVED")); });
    EXPECT_EQ(catalogue(), (entries{{"A1.TXT", "\\A"}, {"B.TXT", "\\B"}, {"Z.TXT", "\\"}}));
    EXPECT_FALSE(scan_stopped);
    EXPECT_EQ(row(12), std::string(20, ' ') + "directory: B");
    EXPECT_EQ(pc::dos::current_dir(), "\\");
}

}  // namespace
