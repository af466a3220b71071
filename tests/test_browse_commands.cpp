// The browser's moving and paging commands on hand-made group lists, and the command
// loop run through browse() with keys fed one wait at a time.
#include <gtest/gtest.h>
#include "browse/browse.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "support/browse_moves.h"
#include "support/browse_support.h"

using namespace vardolin;
using browse_test::catalogue;
using browse_test::group_list;
using support::row_text;
using support::write_text;

namespace {

struct move_case {
    const char* what;
    // A group takes one row for its name and one for each directory, from row 2 on: {2, 2} fills
    // rows 2 to 4 and 5 to 7, which makes last_row 7.
    std::vector<int> counts;   // directories of each group, in list order
    int anchor;                // the page starts here, cursor on start_row
    int start_row;
    // Run in order, one command for each character: '-' up, '+' down, 'U' page up, 'P' page down,
    // 'V' view.
    const char* keys;
    int want_anchor;
    int want_row;
    int want_last_row;
};

// Going down past last_row makes the next group the anchor, and the line after last_row moves up
// by the rows the old anchor took. With {3, 9, 5} the old anchor took 4 rows, so row 16 becomes
// 12, the name line of the third group, which now fits. With {3, 9, 9} that group still does not
// fit, so the cursor goes to row 2. Page up goes back over whole groups while they fit in 19 rows:
// in {5, 5, 5, 5, 2} three groups of 6 rows make 18, and a fourth would make 24.
const move_case move_cases[] = {
    {"up on row 2 of the first page", {2, 2}, 0, 2, "-", 0, 2, 7},
    {"up on row 3 of the first page", {2, 2}, 0, 3, "-", 0, 2, 7},
    {"up inside the page", {2, 2}, 0, 6, "-", 0, 5, 7},
    {"up onto row 2 goes back one group", {3, 2, 2}, 1, 3, "-", 0, 2, 11},
    {"down inside the page", {2, 2}, 0, 2, "+", 0, 3, 7},
    {"down on last_row of the last group", {2}, 0, 4, "+", 0, 2, 4},
    {"down on last_row, list ends on the page", {2, 2}, 0, 7, "+", 1, 2, 4},
    {"down lands on the group that now fits", {3, 9, 5}, 0, 15, "+", 1, 12, 17},
    {"down lands by the old anchor's count", {1, 2, 15}, 0, 6, "+", 1, 5, 20},
    {"down when the next line stays off the page", {3, 9, 9}, 0, 15, "+", 1, 2, 11},
    {"page up on the first page", {2, 2}, 0, 5, "U", 0, 2, 7},
    {"page up over at most 19 rows", {5, 5, 5, 5, 2}, 4, 3, "U", 1, 2, 19},
    {"page up over exactly 19 rows", {18, 2}, 1, 2, "U", 0, 2, 20},
    {"page down to the group after last_row", {2, 2, 2, 2, 2, 2, 2, 2}, 0, 4, "P", 6, 2, 7},
    {"page down on the last page", {2, 2}, 0, 3, "P", 1, 2, 4},
    {"page down then page up", {2, 2, 2, 2, 2, 2, 2, 2}, 0, 4, "PU", 0, 2, 19},
    {"down on the last group again and again", {2, 1}, 1, 3, "+", 1, 2, 3},
    {"view keeps the row", {2, 2}, 0, 6, "V", 0, 6, 7},
};

TEST(BrowserMoves, StateAfterEachCommand) {
    for (const move_case& c : move_cases) {
        SCOPED_TRACE(c.what);
        browse_test::moved m(c.counts, c.anchor, 0, c.start_row, c.keys);
        const browser& b = m.b;
        EXPECT_EQ(m.anchor(), c.want_anchor);
        EXPECT_EQ(b.cur_row, c.want_row);
        EXPECT_EQ(b.last_row, c.want_last_row);
        // The page on the screen is the anchor's, and the cursor is on the current line.
        if (c.counts[c.want_anchor] <= 18) {
            // A name and 18 directories fill rows 2 to 20. A larger group is not shown at all, so
            // its name could not be looked for here.
            EXPECT_EQ(row_text(2), std::string("     ") + b.anchor->name);
        }
        EXPECT_EQ(pc::video::cursor_row(), c.want_row);
        const row_slot* s = current_slot(b);
        // A name line has its cursor at column 5 and a directory line at column 8; a row without a
        // slot counts as a name line.
        EXPECT_EQ(pc::video::cursor_col(), s && s->line ? 8 : 5);
    }
}

TEST(BrowserMoves, UpOntoRow2AlwaysRedraws) {
    pc::machine_reset();
    group_list list;
    list.add_sized(3);
    browser b{};
    b.first_group = b.anchor = list.groups[0];
    redraw(b);
    b.cur_row = 3;
    // The anchor is already the first group, so going up changes nothing on the page. Only a real
    // redraw can remove this text.
    write_text(10, 0, "scribble");
    cmd_up(b);
    EXPECT_EQ(row_text(10), "");
    EXPECT_EQ(b.cur_row, 2);
}

TEST(BrowserMoves, ViewReplacesTheHeaderAndKeepsTheRow) {
    pc::machine_reset();
    group_list list;
    list.add("README.DOC", {"\\DOS", "\\UTIL\\OLD"});
    list.add("Z.TXT", {"\\A", "\\B"});
    browser b{};
    b.first_group = b.anchor = list.groups[0];
    // Puts the usual header on row 0, so that the check below shows View writing over it.
    show_header();
    redraw(b);
    // Row 4 is the second directory, \UTIL\OLD.
    b.cur_row = 4;
    cmd_view(b);
    EXPECT_EQ(row_text(0), "Viewing file README.DOC from directory \\UTIL\\OLD");
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(row_text(4), "        \\UTIL\\OLD");
    EXPECT_EQ(b.cur_row, 4);
    EXPECT_EQ(pc::video::cursor_row(), 4);
    EXPECT_EQ(pc::video::cursor_col(), 8);
    // Only the start is compared, which is the same for both kinds of line.
    EXPECT_EQ(row_text(23).substr(0, 20), "     Commands: Quit,");
}

TEST(BrowserMoves, ViewAfterTheAnchorMovedWithoutARedraw) {
    // Attribute makes a group the anchor without drawing the page again.
    pc::machine_reset();
    // Three groups of two directories stand on rows 2 to 4, 5 to 7 and 8 to 10, so row 9 belongs
    // to the third.
    group_list list;
    for (int k = 0; k < 3; ++k) list.add_sized(2);
    browser b{};
    b.first_group = b.anchor = list.groups[0];
    redraw(b);
    b.anchor = list.groups[1];
    b.cur_row = 9;  // NAME02.TXT, first directory
    cmd_view(b);
    // The file is named from the slot of row 9, not from the anchor, which is NAME01.TXT by now.
    EXPECT_EQ(row_text(0), "Viewing file NAME02.TXT from directory \\D02\\1");
    EXPECT_EQ(row_text(2), "     NAME01.TXT");
    // The new page holds the second and third groups' six rows, 2 to 7, and so ends above the
    // cursor, which View leaves on row 9.
    EXPECT_EQ(b.last_row, 7);
    EXPECT_EQ(b.cur_row, 9);
    EXPECT_EQ(pc::video::cursor_row(), 9);
    // Row 9 still holds what the earlier page wrote, and commands act on it.
    EXPECT_EQ(b.row_table[9].group, list.groups[2]);
    EXPECT_TRUE(on_dir_line(b));
    cmd_down(b);  // below last_row: the page moves on from the anchor
    EXPECT_EQ(list.index_of(b.anchor), 2);
    EXPECT_EQ(b.cur_row, 2);
}

TEST(BrowserMoves, LongViewLineContinuesOnRow1) {
    pc::machine_reset();
    group_list list;
    // Grows by nine characters at a time, from 9 to 63. With the 41 characters before it the View
    // line is 104 long: 80 on row 0 and 24 on row 1.
    std::string deep = "\\" + std::string(8, 'A');
    while (deep.size() < 60) deep += "\\" + std::string(8, 'B');
    list.add("LONGNAME.TXT", {deep, "\\"});
    browser b{};
    b.first_group = b.anchor = list.groups[0];
    redraw(b);
    b.cur_row = 3;
    cmd_view(b);
    std::string line = "Viewing file LONGNAME.TXT from directory " + deep;
    // Guards the test itself: with a shorter line nothing would reach row 1, and substr(80) would
    // have nothing to give.
    ASSERT_GT(line.size(), 80u);
    EXPECT_EQ(support::row_cells(0), line.substr(0, 80));
    EXPECT_EQ(row_text(1), line.substr(80));
}

TEST(BrowserSlots, KindOfLine) {
    group_list list;
    dup_group* g = list.add_sized(2);
    // The braces clear the row table, so that row 5, which is not filled in below, has no group.
    browser b{};
    b.row_table[2] = {g, 0};
    b.row_table[3] = {g, 2};
    b.row_table[4] = {g, 3};  // left from before a copy was removed
    struct probe {
        int row;
        bool name, dir;
    };
    for (const probe& p : {probe{2, true, false}, probe{3, false, true}, probe{4, false, false},
                           probe{5, false, false}}) {
        b.cur_row = static_cast<std::int16_t>(p.row);
        EXPECT_EQ(on_name_line(b), p.name) << p.row;
        EXPECT_EQ(on_dir_line(b), p.dir) << p.row;
    }
    remove_dir(*g, 1);
    b.cur_row = 3;
    EXPECT_FALSE(on_dir_line(b));
    EXPECT_EQ(current_slot(b), &b.row_table[3]);
    // Here there is no group in the slot, and current_slot gives null.
    b.cur_row = 5;
    EXPECT_EQ(current_slot(b), nullptr);
}

// browse() over a catalogue, with a test step at every wait for a key.
struct Loop : ::testing::Test {
    browse_test::stepping_front front;
    void SetUp() override { pc::machine_reset(); }
    // Queues a step instead of pushing the key at once, so that a key comes only when the loop
    // waits again, after the command before it has finished drawing.
    void key(std::uint8_t k) {
        front.steps.push_back([k] { pc::keyboard::push(k); });
    }
    void extended(std::uint8_t scan) {
        front.steps.push_back([scan] { pc::keyboard::push_extended(scan); });
    }
    // Looks at the state between two commands. The step pushes no key, and the steps after it
    // still run. Locals caught by reference have to live until run() returns.
    void check(std::function<void()> f) {
        front.steps.push_back([f] { f(); });
    }
    // Runs browse(); true when it returned by itself.
    bool run() {
        // When the steps are used up without a Quit, the next wait throws and the screen stays as
        // the last command left it.
        try {
            browse();
            return true;
        } catch (const pc::stop_waiting&) {
            return false;
        }
    }
};

// Copies of a name stand next to each other, as build_groups expects. C.TXT comes once and gets no
// group, so the page ends with B.TXT on row 7.
const std::vector<std::pair<std::string, std::string>> two_pairs = {
    {"A.TXT", "\\"}, {"A.TXT", "\\DOS"}, {"B.TXT", "\\"}, {"B.TXT", "\\UTIL"}, {"C.TXT", "\\"}};

TEST_F(Loop, StartShowsHeaderFirstPageAndCommandLine) {
    catalogue cat(two_pairs);
    EXPECT_FALSE(run());
    EXPECT_EQ(row_text(0), std::string(30, ' ') + "Duplicate Files");
    EXPECT_EQ(row_text(2), "     A.TXT");
    EXPECT_EQ(row_text(4), "        \\DOS");
    EXPECT_EQ(row_text(5), "     B.TXT");
    EXPECT_EQ(row_text(7), "        \\UTIL");
    // In the PC character set 0x18 and 0x19 are the up and down arrows.
    EXPECT_EQ(row_text(23), "     Commands: Quit, Attribute, Compare, PgUp, PgDn, \x18, \x19");
    EXPECT_EQ(pc::video::cursor_row(), 2);
    EXPECT_EQ(pc::video::cursor_col(), 5);
}

TEST_F(Loop, QuitInEitherCaseEndsWithoutDrawing) {
    for (std::uint8_t q : {'Q', 'q'}) {
        // SetUp runs once for the whole test, so the second letter needs its own clean machine.
        pc::machine_reset();
        catalogue cat(two_pairs);
        std::vector<std::string> before;
        int row = 0, col = 0;
        // Moves off the starting row first, so that a Quit which put the cursor back would be
        // noticed.
        key('+');
        check([&] {
            before = browse_test::screen_rows();
            row = pc::video::cursor_row();
            col = pc::video::cursor_col();
        });
        key(q);
        EXPECT_TRUE(run());
        EXPECT_EQ(browse_test::screen_rows(), before);
        EXPECT_EQ(pc::video::cursor_row(), row);
        EXPECT_EQ(pc::video::cursor_col(), col);
        EXPECT_EQ(row, 3);
    }
}

TEST_F(Loop, ArrowAndPageKeysMoveLikeTheirCharacters) {
    catalogue cat(two_pairs);
    extended(pc::keyboard::scan::down);
    check([] { EXPECT_EQ(pc::video::cursor_row(), 3); EXPECT_EQ(pc::video::cursor_col(), 8); });
    // The character '+' and the down key have to lead to the same command, so they are mixed here:
    // rows 2, 3 and 4 in one run.
    key('+');
    check([] { EXPECT_EQ(pc::video::cursor_row(), 4); });
    extended(pc::keyboard::scan::up);
    check([] { EXPECT_EQ(pc::video::cursor_row(), 3); });
    // Both groups already fit on the page, so paging down goes to the last group, which then
    // stands alone.
    extended(pc::keyboard::scan::pgdn);
    check([] { EXPECT_EQ(row_text(2), "     B.TXT"); });
    extended(pc::keyboard::scan::pgup);
    check([] { EXPECT_EQ(row_text(2), "     A.TXT"); });
    key('p');
    check([] { EXPECT_EQ(row_text(2), "     B.TXT"); });
    key('u');
    check([] { EXPECT_EQ(row_text(2), "     A.TXT"); });
    key('Q');
    EXPECT_TRUE(run());
}

// A marker on the page and one at the end of the command line: a command that draws
// anything at all, even the command line alone, wipes one of them.
void mark() {
    // Row 10 lies below the last group, which ends on row 7, but inside the area a page blanks.
    // Column 70 lies after the command text, in the part of row 23 that is filled with blanks.
    write_text(10, 60, "MARK");
    write_text(23, 70, "MARK");
}
void expect_marks() {
    EXPECT_EQ(row_text(10).substr(60), "MARK");
    EXPECT_EQ(row_text(23).substr(70), "MARK");
}

TEST_F(Loop, KeysThatAreNoCommandAndCommandsOnTheWrongLineDoNothing) {
    catalogue cat(two_pairs);
    int row = 0, col = 0;
    auto remember = [&] {
        mark();
        row = pc::video::cursor_row();
        col = pc::video::cursor_col();
    };
    auto unchanged = [&] {
        expect_marks();
        EXPECT_EQ(pc::video::cursor_row(), row);
        EXPECT_EQ(pc::video::cursor_col(), col);
    };
    // The marks go in at the first wait, once the opening page is drawn; set any earlier, they
    // would be wiped by it.
    check(remember);
    // On a name line: View, Delete, Rename; and keys that are no command at all.
    for (int k : std::initializer_list<int>{'V', 'v', 'D', 'R', 'X', '1', 0x0D, 0x1B, 0x03, ' '}) key(static_cast<std::uint8_t>(k));
    for (std::uint8_t s : {pc::keyboard::scan::f1, pc::keyboard::scan::home,
                           pc::keyboard::scan::left, pc::keyboard::scan::del})
        extended(s);
    check(unchanged);
    key('+');  // onto a directory line
    // Moving to a directory line changed the command line and so wiped the mark on row 23. Both
    // marks and the cursor are taken again.
    check(remember);
    // Attribute and Compare work on a name line only, the reverse of View, Delete and Rename
    // above.
    for (std::uint8_t k : {'A', 'a', 'C', 'c', 'Z'}) key(k);
    check(unchanged);
    key('Q');
    EXPECT_TRUE(run());
}

TEST_F(Loop, NoDuplicatesOnlyQuitActs) {
    catalogue cat({{"A.TXT", "\\"}, {"B.TXT", "\\DOS"}});
    check([] {
        EXPECT_EQ(row_text(0), std::string(30, ' ') + "Duplicate Files");
        EXPECT_EQ(row_text(2), "     No duplicate file names found");
        EXPECT_EQ(row_text(23), "     Commands: Quit");
        EXPECT_EQ(pc::video::cursor_row(), 2);
        EXPECT_EQ(pc::video::cursor_col(), 5);
        mark();
    });
    // Row 2 has a slot with no group here, so it is neither a name line nor a directory line, and
    // there is nowhere to move or page to.
    for (std::uint8_t k : {'+', '-', 'U', 'P', 'V', 'A', 'C', 'D', 'R'}) key(k);
    check([] {
        expect_marks();
        EXPECT_EQ(pc::video::cursor_row(), 2);
    });
    key('q');
    EXPECT_TRUE(run());
}

}  // namespace
