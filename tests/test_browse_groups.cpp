// build_groups over catalogues made by hand, and remove_dir on the groups it makes.
#include <gtest/gtest.h>
#include "browse/browse.h"
#include "pc/crt/heap.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "support/browse_support.h"

using namespace vardolin;
using browse_test::catalogue;

namespace {

struct Groups : ::testing::Test {
    void SetUp() override { pc::machine_reset(); }
};

// Follows next only; the prev links need checks of their own.
std::vector<std::string> names_of(dup_group* g) {
    std::vector<std::string> v;
    for (; g; g = g->next) v.push_back(g->name);
    return v;
}

TEST_F(Groups, NoRepeatedNameGivesNoGroup) {
    catalogue empty({});
    EXPECT_EQ(build_groups(), nullptr);
    // build_groups takes no argument and reads the catalogue that was made last, so this one
    // replaces the empty one.
    catalogue once({{"A.TXT", "\\"}, {"B.TXT", "\\"}, {"C.TXT", "\\DOS"}});
    EXPECT_EQ(build_groups(), nullptr);
}

TEST_F(Groups, CopiesKeepTheWalkOrderAndShareThePathStrings) {
    catalogue cat({{"A.TXT", "\\"},
                   {"B.TXT", "\\ZED"},
                   {"B.TXT", "\\"},
                   {"B.TXT", "\\DOS\\UTIL"},
                   {"C.TXT", "\\"}});
    dup_group* g = build_groups();
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->name, "B.TXT");
    EXPECT_EQ(g->count, 3);
    EXPECT_EQ(g->prev, nullptr);
    EXPECT_EQ(g->next, nullptr);
    // Compares pointers, not text: the group borrows the catalogue's path strings, which therefore
    // have to outlive it. The order is that of the catalogue, \ZED before \, and not alphabetical.
    EXPECT_EQ(g->dirs[0], cat.nodes[1].dir);
    EXPECT_EQ(g->dirs[1], cat.nodes[2].dir);
    EXPECT_EQ(g->dirs[2], cat.nodes[3].dir);
    // The catalogue is only read.
    EXPECT_EQ(cat.sentinel.next, &cat.nodes[0]);
    EXPECT_EQ(cat.nodes[3].next, &cat.nodes[4]);
    EXPECT_STREQ(cat.nodes[2].name, "B.TXT");
}

TEST_F(Groups, AdjacentRunsAreLinkedBothWaysAndSingleNamesBetweenAreSkipped) {
    catalogue cat({{"A.TXT", "\\"},
                   {"A.TXT", "\\X"},
                   {"B.TXT", "\\"},
                   {"B.TXT", "\\X"},
                   {"C.TXT", "\\"},
                   {"D.TXT", "\\"},
                   {"D.TXT", "\\Y"}});
    dup_group* a = build_groups();
    EXPECT_EQ(names_of(a), (std::vector<std::string>{"A.TXT", "B.TXT", "D.TXT"}));
    dup_group* b = a->next;
    dup_group* d = b->next;
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(b->prev, a);
    // C.TXT comes once and makes no group, so D.TXT is linked straight to B.TXT.
    EXPECT_EQ(d->prev, b);
    EXPECT_EQ(d->next, nullptr);
    EXPECT_EQ(a->count, 2);
    EXPECT_EQ(b->count, 2);
    EXPECT_STREQ(b->dirs[1], "\\X");
}

TEST_F(Groups, RepeatAtTheEndOfTheCatalogue) {
    catalogue cat({{"A.TXT", "\\"}, {"Z.TXT", "\\P"}, {"Z.TXT", "\\Q"}});
    // The last run is ended by the end of the list and not by another name; it must not be lost
    // for that.
    dup_group* g = build_groups();
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->name, "Z.TXT");
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(g->next, nullptr);
    EXPECT_STREQ(g->dirs[0], "\\P");
    EXPECT_STREQ(g->dirs[1], "\\Q");
}

TEST_F(Groups, NamesEqualOnlyByteForByte) {
    // A name that begins a longer one is another name.
    catalogue cat({{"AB", "\\"}, {"AB.C", "\\X"}, {"AB.C", "\\Y"}, {"AB.CD", "\\Z"}});
    dup_group* g = build_groups();
    EXPECT_EQ(names_of(g), (std::vector<std::string>{"AB.C"}));
}

TEST_F(Groups, FailedAllocationKeepsTheGroupsMadeAndTellsTheUser) {
    catalogue cat({{"A.TXT", "\\"}, {"A.TXT", "\\X"}, {"B.TXT", "\\"}, {"B.TXT", "\\X"}});
    // A group is one block: the struct with one pointer for each directory after it, two in this
    // case.
    std::size_t one_group = sizeof(dup_group) + 2 * sizeof(char*);
    // Room for one group and half of another.
    pc::heap::set_ceiling(pc::heap::handed_out() + one_group + one_group / 2);
    browse_test::stepping_front front;
    bool told = false;
    // Runs while build_groups waits for a key with its notice on the screen. The 'x' pushed at the
    // end lets it go on; without a key the wait would throw.
    front.steps.push_back([&] {
        for (int r = 0; r < pc::video::rows; ++r)
            told |= support::row_text(r).find(
                        "Not enough memory: not every duplicate is listed") != std::string::npos;
        pc::keyboard::push('x');
    });
    dup_group* g = build_groups();
    EXPECT_TRUE(told);
    // B.TXT could not be allocated, so the list ends after A.TXT, with a null next and no
    // half-made group.
    EXPECT_EQ(names_of(g), (std::vector<std::string>{"A.TXT"}));
    EXPECT_EQ(g->next, nullptr);
    // The notice is gone again: the header screen stands as the browser drew it.
    EXPECT_EQ(support::row_text(0), std::string(30, ' ') + "Duplicate Files");
    for (int r = 1; r < pc::video::rows; ++r) EXPECT_EQ(support::row_text(r), "") << r;
}

TEST_F(Groups, NoRoomForTheFirstGroupIsNotANoDuplicatesPage) {
    catalogue cat({{"A.TXT", "\\"}, {"A.TXT", "\\X"}});
    // The ceiling is what is already in use, so the very first group fails.
    pc::heap::set_ceiling(pc::heap::handed_out());
    // Answers the notice in advance, since no steps are set up in this test.
    pc::keyboard::push('x');
    EXPECT_EQ(build_groups(), nullptr);
    // Null alone cannot tell "no duplicates" from "no memory for them". This flag does, and
    // show_page chooses its message by it when it is given no group.
    EXPECT_TRUE(groups_stopped());
    row_slot table[table_rows] = {};
    EXPECT_EQ(show_page(2, 20, nullptr, table), 2);
    EXPECT_EQ(support::row_text(2), "     Not enough memory to list the duplicates");

    // Takes the ceiling away, so the null that follows comes from the catalogue and not from the
    // heap.
    pc::heap::reset();
    catalogue once(std::vector<std::pair<std::string, std::string>>{{"A.TXT", "\\"}});
    EXPECT_EQ(build_groups(), nullptr);
    // The flag describes the latest build_groups only: a run that was not cut short clears it.
    EXPECT_FALSE(groups_stopped());
    show_page(2, 20, nullptr, table);
    EXPECT_EQ(support::row_text(2), "     No duplicate file names found");
}

struct removal {
    int copies;
    int line;
    std::vector<std::string> left;
};

TEST_F(Groups, RemoveDirClosesTheGapAndKeepsTheOrder) {
    const removal cases[] = {
        {3, 1, {"\\2", "\\3"}}, {3, 2, {"\\1", "\\3"}}, {3, 3, {"\\1", "\\2"}},
        {1, 1, {}},             {3, 0, {"\\1", "\\2", "\\3"}}, {3, 4, {"\\1", "\\2", "\\3"}},
    };
    for (const removal& c : cases) {
        browse_test::group_list list;
        // Neighbours on both sides show that remove_dir leaves the links alone. Even a group whose
        // last directory goes, {1, 1}, stays in the list with count 0.
        list.add("BEFORE", {"\\B", "\\B2"});
        std::vector<std::string> dirs;
        for (int k = 1; k <= c.copies; ++k) dirs.push_back("\\" + std::to_string(k));
        dup_group* g = list.add("X.TXT", dirs);
        list.add("AFTER", {"\\A", "\\A2"});
        remove_dir(*g, c.line);
        SCOPED_TRACE("copies " + std::to_string(c.copies) + " line " + std::to_string(c.line));
        // Has to stop the test on a mismatch, since the loop below reads as many directories as
        // are expected.
        ASSERT_EQ(g->count, static_cast<int>(c.left.size()));
        for (std::size_t k = 0; k < c.left.size(); ++k) EXPECT_STREQ(g->dirs[k], c.left[k].c_str());
        EXPECT_STREQ(g->name, "X.TXT");
        EXPECT_EQ(g->prev, list.groups[0]);
        EXPECT_EQ(g->next, list.groups[2]);
    }
}

}  // namespace
