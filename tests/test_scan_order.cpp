// The catalogue's order against its definition: each node in turn goes behind every
// node not greater than it (compare_names), from the sentinel on. The sort is checked
// on crafted lists, and the scan on generated trees (equal names in many directories,
// names that begin other names, bytes of 80h and more, case clashes that the drive
// answers with ~N aliases), whole and stopped part-way by a heap ceiling: the same
// nodes in the same order, with no byte of heap more than the walk itself takes. A
// walk stopped mid-way, by a breakpoint or looked at while it runs, holds every node
// it has made, in the order found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "pc/crt/heap.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "scan/order.h"
#include "scan/scan.h"
#include "tests/support/scan_support.h"

using namespace vardolin;

namespace {

using nodes = std::vector<const file_node*>;
using entries = std::vector<std::pair<std::string, std::string>>;

// The catalogue as inserting each node in turn would build it.
nodes literal_insertion(const nodes& found) {
    nodes list;
    for (const file_node* n : found) {
        auto at = list.begin();
        while (at != list.end() && compare_names((*at)->name, n->name) <= 0) ++at;
        list.insert(at, n);
    }
    return list;
}

// The runs of two or more equal names of a list in order.
std::vector<nodes> runs_of(const nodes& list) {
    std::vector<nodes> runs;
    for (std::size_t i = 0; i < list.size();) {
        std::size_t j = i + 1;
        while (j < list.size() && std::strcmp(list[j]->name, list[i]->name) == 0) ++j;
        if (j - i >= 2)
            runs.emplace_back(list.begin() + static_cast<long>(i), list.begin() + static_cast<long>(j));
        i = j;
    }
    return runs;
}

// What the sort tells of the runs, each read through its links as it is told; after
// `until` runs it is told to stop.
struct told_runs {
    std::vector<nodes> runs;
    std::size_t until = SIZE_MAX;
};

bool tell(const file_node* first, std::size_t n, void* to) {
    auto& told = *static_cast<told_runs*>(to);
    nodes run;
    for (; n > 0; --n, first = first->next) run.push_back(first);
    told.runs.push_back(run);
    return told.runs.size() < told.until;
}

// The nodes behind the sentinel; fails the test on a list that does not end within
// limit nodes (a cycle).
nodes listed(std::size_t limit) {
    nodes out;
    for (const file_node* n = file_list->next; n != nullptr; n = n->next) {
        if (out.size() == limit) {
            ADD_FAILURE() << "the list does not end within " << limit << " nodes";
            break;
        }
        out.push_back(n);
    }
    return out;
}

entries named(const nodes& list) {
    entries out;
    for (const file_node* n : list) out.emplace_back(n->name, n->dir);
    return out;
}

// ---- the sort on crafted lists

TEST(SortCatalogue, GivesTheInsertionOrderOnCraftedLists) {
    struct { const char* what; std::vector<std::string> names; } cases[] = {
        {"empty", {}},
        {"one", {"A.TXT"}},
        {"all equal keep their order", {"X", "X", "X", "X", "X", "X", "X"}},
        {"reverse order", {"G", "F", "E", "D", "C", "B", "A"}},
        {"already in order", {"A", "B", "B", "C", "D"}},
        {"prefixes and high bytes", {"AB.C", "AB", "\x82", "A", "~", "\x80X", "AB", "A", "\xff"}},
        {"pairs out of order, odd length", {"B", "A", "B", "A", "B"}},
    };
    for (const auto& c : cases) {
        std::deque<file_node> store(c.names.size());
        file_node sentinel{};
        file_node* prev = &sentinel;
        nodes input;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            std::strcpy(store[i].name, c.names[i].c_str());
            prev->next = &store[i];
            prev = &store[i];
            input.push_back(&store[i]);
        }
        file_list = &sentinel;
        told_runs told;
        sort_catalogue(tell, &told);
        const nodes want = literal_insertion(input);
        EXPECT_EQ(listed(input.size()), want) << c.what;
        EXPECT_EQ(told.runs, runs_of(want)) << c.what;
        EXPECT_EQ(file_list, &sentinel) << c.what;
        file_list = nullptr;
    }
}

// Lengths around and between powers of two, where the last run of a pass is short or
// missing, over a small alphabet so equal names are common.
TEST(SortCatalogue, GivesTheInsertionOrderForEveryLength) {
    std::mt19937 rng(7);
    const char* alphabet[] = {"A", "AB", "AB.C", "B", "\x81", "\x81Z", "Z.Z"};
    for (std::size_t n : {2u, 3u, 5u, 6u, 7u, 9u, 15u, 16u, 17u, 31u, 33u, 100u, 1000u, 1025u}) {
        std::deque<file_node> store(n);
        file_node sentinel{};
        file_node* prev = &sentinel;
        nodes input;
        for (file_node& node : store) {
            std::strcpy(node.name, alphabet[rng() % std::size(alphabet)]);
            prev->next = &node;
            prev = &node;
            input.push_back(&node);
        }
        file_list = &sentinel;
        sort_catalogue();
        EXPECT_EQ(listed(n), literal_insertion(input)) << n << " nodes";
        file_list = nullptr;
    }
}

// Through add_file, as a walk makes them: with or without nodes linked before the
// catalogue started, then enough for several sorted chunks and a part of one, equal
// names spread over all of them; with a pool that holds them all, a pool too small for
// them (the rest sorted by the linked merge), one too small for even a whole chunk, and
// none at all; and fewer nodes, all in one chunk. The order is a stable sort's by
// compare_names, which is the insertion order (checked on the small lists above); the
// heap does not grow, the list's last node is where add_file goes on, and the runs of
// equal names told are the sorted list's, up to where the teller said no more.
TEST(SortCatalogue, PooledChunksGiveTheInsertionOrder) {
    const std::size_t added = 3 * 32768 + 4321;
    std::mt19937 rng(3);
    // A few names, each found thousands of times; or names of 1 to 12 bytes out of a
    // dozen, so most are found once and many share all but their last bytes.
    const char* alphabet[] = {"A", "AB", "AB.C", "ABCDEFGH.IJK", "ABCDEFGH.IJ", "ABCDEFGHI",
                              "\x81", "\x81Z", "Z.Z", "\xff\xff"};
    std::string made;
    auto few = [&] { return alphabet[rng() % std::size(alphabet)]; };
    auto many = [&] {
        made.assign(1 + rng() % 12, 'A');
        for (char& c : made) c = "ABC.~\x80\x82\xfe\xffZ01"[rng() % 12];
        return made.c_str();
    };
    struct {
        const char* what;
        std::size_t before;  // nodes linked before the catalogue starts
        std::size_t room;
        bool repeated;
        std::size_t files;
        std::size_t stop_after;  // runs told before the teller says no more
    } cases[] = {
        {"repeated names, all pooled", 0, SIZE_MAX, true, added, SIZE_MAX},
        {"repeated names, some before, all pooled", 5, SIZE_MAX, true, added, SIZE_MAX},
        {"repeated names, half pooled", 5, added / 2 + 7, true, added, SIZE_MAX},
        {"repeated names, less than a chunk pooled", 5, 20000, true, added, SIZE_MAX},
        {"repeated names, none pooled", 5, 0, true, added, SIZE_MAX},
        {"scattered names, all pooled", 0, SIZE_MAX, false, added, SIZE_MAX},
        {"scattered names, some before, all pooled", 5, SIZE_MAX, false, added, SIZE_MAX},
        {"scattered names, half pooled", 0, added / 2 + 7, false, added, SIZE_MAX},
        {"repeated names, all pooled in one chunk", 0, SIZE_MAX, true, 20000, SIZE_MAX},
        {"scattered names, all pooled in one chunk", 5, SIZE_MAX, false, 20000, SIZE_MAX},
        {"scattered names, all pooled, stopped", 0, SIZE_MAX, false, added, 3},
        {"scattered names, half pooled, stopped", 5, added / 2 + 7, false, added, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t room = c.room;
        auto name = [&] { return c.repeated ? few() : many(); };
        pc::heap::reset();
        std::deque<file_node> before(c.before);
        file_node sentinel{};
        file_node* prev = &sentinel;
        nodes found;
        for (file_node& n : before) {
            std::strcpy(n.name, name());
            prev->next = &n;
            prev = &n;
            found.push_back(&n);
        }
        file_list = &sentinel;
        const std::size_t was = order_room(room);
        start_catalogue();
        find_block block{};
        for (std::size_t i = 0; i < c.files; ++i) {
            // What follows the NUL is not the name's, and not always zero.
            std::memset(block.name, 0xEE, sizeof block.name);
            std::strcpy(block.name, name());
            add_file(block, nullptr);
        }
        order_room(was);
        for (const file_node* n = prev->next; n != nullptr; n = n->next) found.push_back(n);
        ASSERT_EQ(found.size(), before.size() + c.files);

        nodes want = found;
        std::stable_sort(want.begin(), want.end(), [](const file_node* a, const file_node* b) {
            return compare_names(a->name, b->name) < 0;
        });
        const std::size_t heap = pc::heap::handed_out();
        // Told to stop after a few runs, it tells no more and sorts all the same.
        told_runs told;
        told.until = c.stop_after;
        sort_catalogue(tell, &told);
        EXPECT_EQ(listed(want.size()), want);
        EXPECT_EQ(pc::heap::handed_out(), heap);
        std::vector<nodes> runs = runs_of(want);
        if (runs.size() > c.stop_after) runs.resize(c.stop_after);
        EXPECT_EQ(told.runs, runs);

        std::strcpy(block.name, "\xff\xff\xff");
        add_file(block, nullptr);
        EXPECT_STREQ(want.back()->next->name, "\xff\xff\xff");
        file_list = nullptr;
        pc::heap::reset();
    }
}

// ---- the scan on generated trees

void files_in(const support::temp_tree& t, const std::string& dir,
              const std::vector<std::string>& names) {
    for (const std::string& n : names) t.file(dir.empty() ? n : dir + "/" + n, "x");
}

// Directories three deep, each with a dozen names out of a pool of forty.
void many_directories(const support::temp_tree& t) {
    std::mt19937 rng(11);
    auto some = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < 12; ++i) names.push_back("N" + std::to_string(rng() % 40) + ".DAT");
        return names;
    };
    files_in(t, "", some());
    for (int a = 0; a < 6; ++a) {
        const std::string da = "D" + std::to_string(a);
        files_in(t, da, some());
        for (int b = 0; b < 5; ++b) {
            const std::string db = da + "/E" + std::to_string(b);
            files_in(t, db, some());
            for (int c = 0; c < 3; ++c) files_in(t, db + "/F" + std::to_string(c), some());
        }
    }
}

// Names that begin other names, in directories that repeat across the tree.
void prefixes(const support::temp_tree& t) {
    const std::vector<std::string> pool = {"A", "A.B", "A.BC", "A.BCD", "AB", "AB.C", "ABC",
                                           "ABC.D", "ABCDEFG", "ABCDEFGH", "ABCDEFGH.I", "B"};
    std::mt19937 rng(13);
    auto some = [&] {
        std::vector<std::string> names;
        for (const std::string& n : pool)
            if (rng() % 3 != 0) names.push_back(n);
        return names;
    };
    files_in(t, "", some());
    for (const char* d : {"A.DIR", "AB.DIR", "AB.DIR/A.DIR", "AB.DIR/ABC.DIR", "B.DIR",
                          "B.DIR/A.DIR", "B.DIR/A.DIR/AB.DIR", "ABCDEFGH.DIR"})
        files_in(t, d, some());
}

// Code page 437 bytes of 80h and more beside ASCII ones; é is 82h, Ç 80h, ü 81h, ÿ 98h.
void high_bytes(const support::temp_tree& t) {
    const std::vector<std::string> pool = {"é.txt", "e.txt", "É.TXT", "ü",  "ü.a", "Ç",
                                           "ÇA",    "~",     "~A",    "zz", "£.x", "ÿ"};
    files_in(t, "", pool);
    for (const char* d : {"é.d", "Ç.d", "a", "ü.d/Ç.d", "zz.d"}) files_in(t, d, pool);
}

// Every spelling in upper and lower case of two names, so the drive gives all but one
// of each a ~N alias, ~10 and beyond included.
void case_clashes(const support::temp_tree& t) {
    std::vector<std::string> names;
    for (const std::string base : {"case.txt", "fold"})
        for (unsigned bits = 0; bits < 16; ++bits) {
            std::string n = base;
            for (unsigned i = 0; i < 4; ++i)
                if (bits & (1u << i)) n[i] = static_cast<char>(n[i] - 'a' + 'A');
            names.push_back(n);
        }
    names.push_back("a long name.txt");
    names.push_back("A Long Name.txt");
    files_in(t, "", names);
    for (const char* d : {"one", "One", "two/three"}) files_in(t, d, names);
}

struct generated {
    const char* what;
    void (*make)(const support::temp_tree&);
};
const generated trees[] = {
    {"many directories", many_directories},
    {"prefixes", prefixes},
    {"high bytes", high_bytes},
    {"case clashes", case_clashes},
};

// Makes the sentinel and the root path as the run sequence does and changes to the
// root; returns the heap handed out by then.
std::size_t prepare() {
    file_list = static_cast<file_node*>(pc::zalloc(sizeof(file_node)));
    root_path = static_cast<char*>(pc::zalloc(path_size));
    std::strcpy(root_path, "\\");
    scan_stopped = false;
    dos_fn(dos_chdir, addr("\\"));
    return pc::heap::handed_out();
}

struct run {
    nodes found;   // in the order the walk found them
    std::size_t heap = 0;
    bool stopped = false;
};

// The walk alone on a fresh machine, with room for `room` bytes beyond the sentinel and
// the root path.
run walk_only(const support::temp_tree& root, std::size_t room) {
    support::boot(root);
    const std::size_t base = prepare();
    pc::heap::set_ceiling(room == SIZE_MAX ? SIZE_MAX : base + room);
    walk_dirs(root_path);
    run r;
    r.heap = pc::heap::handed_out() - base;
    r.found = listed(r.heap / sizeof(file_node) + 1);
    r.stopped = scan_stopped;
    return r;
}

TEST(ScanOrder, SameListAsInsertionOnGeneratedTrees) {
    for (const generated& g : trees) {
        support::temp_tree t;
        g.make(t);
        const std::size_t whole = walk_only(t, SIZE_MAX).heap;
        // Unbounded, then stopped at a third, at two thirds and at the last allocation.
        for (std::size_t room : {SIZE_MAX, whole / 3, whole * 2 / 3 + 5, whole - 1}) {
            SCOPED_TRACE(std::string(g.what) + ", room " +
                         (room == SIZE_MAX ? "unbounded" : std::to_string(room)));
            run walked = walk_only(t, room);
            ASSERT_GT(walked.found.size(), 5u);
            EXPECT_EQ(walked.stopped, room != SIZE_MAX);
            const nodes want = literal_insertion(walked.found);

            // The same nodes relinked, nothing allocated for it.
            const std::size_t before_sort = pc::heap::handed_out();
            sort_catalogue();
            EXPECT_EQ(listed(want.size()), want);
            EXPECT_EQ(pc::heap::handed_out(), before_sort);

            // scan_dirs on a fresh machine: that list, name by name and path by path,
            // from the same heap to the byte. Power-on frees the first walk's nodes, so
            // they are read before it.
            const auto want_named = named(want);
            support::boot(t);
            const std::size_t base = prepare();
            pc::heap::set_ceiling(room == SIZE_MAX ? SIZE_MAX : base + room);
            scan_dirs(root_path);
            EXPECT_EQ(named(listed(want.size() + 1)), want_named);
            EXPECT_EQ(pc::heap::handed_out() - base, walked.heap);
            EXPECT_EQ(scan_stopped, walked.stopped);
        }
    }
}

// Checks, each time a progress line is complete (the cursor then goes to row 24,
// column 1), that every node the heap has given so far is in the list: the heap holds
// one path buffer per progress line and one node per listed file, nothing else.
struct watch_progress : pc::frontend {
    std::size_t base = 0;
    std::size_t lines = 0;
    bool at_wait = false;
    void screen_changed() override {
        const bool now = pc::video::cursor_row() == 24 && pc::video::cursor_col() == 1;
        if (now && !at_wait) {
            ++lines;
            const std::size_t heap = pc::heap::handed_out() - base;
            const std::size_t made = (heap - lines * path_size) / sizeof(file_node);
            EXPECT_EQ(listed(made + 1).size(), made) << "progress line " << lines;
            EXPECT_EQ(made * sizeof(file_node) + lines * path_size, heap);
        }
        at_wait = now;
    }
    void wait_key() override { throw pc::stop_waiting{}; }
};

TEST(ScanOrder, EveryNodeIsListedWhileTheWalkGoesOn) {
    support::temp_tree t;
    many_directories(t);
    support::boot(t);
    watch_progress front;
    front.base = prepare();
    pc::set_front(&front);
    walk_dirs(root_path);
    pc::set_front(nullptr);
    EXPECT_EQ(front.lines, 6u + 30u + 90u);
}

// A breakpoint unwinds the walk wherever it is: the list then holds the nodes found so
// far, in the order found, and ends.
TEST(ScanOrder, AWalkStoppedByABreakpointLeavesTheNodesFoundSoFar) {
    support::temp_tree t;
    many_directories(t);
    const run whole = walk_only(t, SIZE_MAX);
    const entries all = named(whole.found);
    for (unsigned n : {2u, 3u, 40u, 151u, 252u}) {
        support::boot(t);
        const std::size_t base = prepare();
        pc::set_break(0x21, dos_chdir, n);
        EXPECT_THROW(scan_dirs(root_path), pc::stop_break) << "call " << n;
        pc::clear_break();
        const std::size_t heap = pc::heap::handed_out() - base;
        const nodes got = listed(heap / sizeof(file_node) + 1);
        ASSERT_LE(got.size(), all.size());
        EXPECT_EQ(named(got), entries(all.begin(), all.begin() + static_cast<long>(got.size())))
            << "call " << n;
        EXPECT_EQ((heap - got.size() * sizeof(file_node)) % path_size, 0u) << "call " << n;
    }
}

}  // namespace
