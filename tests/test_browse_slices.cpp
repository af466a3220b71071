// Big groups, those with more directories than an empty page holds: their pages of one
// slice each, the moves and paging through them and back, and the commands on a sliced
// page, with the disk checked afterwards.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "actions/actions.h"
#include "browse/browse.h"
#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "support/actions_fixture.h"
#include "support/browse_moves.h"
#include "support/browse_support.h"
#include "support/screen.h"

using namespace vardolin;
using browse_test::group_list;
using browse_test::press;
using support::row_text;

namespace {

// A name line with text from column 40.
std::string at40(const std::string& left, const std::string& right) {
    // Pads to column 40, so `left` may hold at most 40 characters; a longer one would make the
    // unsigned difference wrap.
    return left + std::string(40 - left.size(), ' ') + right;
}

std::string name_line(const dup_group* g) { return std::string("     ") + g->name; }
std::string dir_line(const dup_group* g, int line) {
    return std::string("        ") + g->dirs[line - 1];
}
// Row r shows the line of slot s: a directory line whole, a name line up to column 40.
void expect_line(int r, const row_slot& s) {
    if (s.line) {
        EXPECT_EQ(row_text(r), dir_line(s.group, s.line)) << r;
    } else {
        // A sliced group's name line carries its note from column 40, so only the part before that
        // is compared.
        std::string left = row_text(r).substr(0, 40);
        // The cut leaves the blanks between name and note, which name_line() lacks. On an
        // all-blank row find_last_not_of gives npos, npos + 1 is 0, and the whole string is
        // erased.
        left.erase(left.find_last_not_of(' ') + 1);
        EXPECT_EQ(left, name_line(s.group)) << r;
    }
}

TEST(SlicePage, NameLineNoteAndTheSlicesLinesWithTheirTrueIndex) {
    struct slice_case {
        const char* what;
        int count, from;
        int first, last;   // the copies drawn
        int last_row;
        const char* note;
    };
    const slice_case cases[] = {
        {"first slice", 40, 0, 1, 18, 20, "copies 1-18 of 40"},
        {"middle slice", 40, 18, 19, 36, 20, "copies 19-36 of 40"},
        {"last slice, not full", 40, 36, 37, 40, 6, "copies 37-40 of 40"},
        {"a last slice of one copy", 19, 18, 19, 19, 3, "copy 19 of 19"},
    };
    for (const slice_case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::machine_reset();
        group_list list;
        dup_group* g = list.add_sized(c.count);
        dup_group* after = list.add_sized(1);  // would fit below a short slice
        row_slot table[table_rows];
        // Every slot starts with a recognisable value, so the check at the end can tell the slots
        // show_page() wrote from those it left alone.
        for (int r = 0; r < table_rows; ++r) table[r] = {after, static_cast<std::int16_t>(100 + r)};
        // Row 21 lies below the last row a slice can fill, yet drawing a page must blank it too.
        support::write_text(21, 0, "old");

        EXPECT_EQ(show_page(2, 20, g, table, static_cast<std::int16_t>(c.from)), c.last_row);
        EXPECT_EQ(row_text(2), at40(name_line(g), c.note));
        EXPECT_EQ(table[2].group, g);
        EXPECT_EQ(table[2].line, 0);
        int row = 3;
        for (int k = c.first; k <= c.last; ++k, ++row) {
            EXPECT_EQ(row_text(row), dir_line(g, k)) << row;
            EXPECT_EQ(table[row].group, g) << row;
            EXPECT_EQ(table[row].line, k) << row;
        }
        // Ties the table's own numbers together: the copies first to last must end exactly on
        // last_row.
        EXPECT_EQ(row, c.last_row + 1);
        for (; row <= 22; ++row) EXPECT_EQ(row_text(row), "") << row;
        // The slots below the last line drawn keep their old contents, so callers must not read
        // the table past the returned row.
        for (int r = c.last_row + 1; r < table_rows; ++r) EXPECT_EQ(table[r].group, after) << r;
    }
}

// A group of 19 needs 20 rows with its name line and the page has 19, rows 2 to 20. It is
// therefore left for a page of its own, and not even its name line appears under the small group.
TEST(SlicePage, ABigGroupIsNeverDrawnBelowAnother) {
    // With no directories the first group is a name line alone, which leaves the most room below
    // it and still must not draw the big group in.
    for (int before : {0, 2}) {
        SCOPED_TRACE(before);
        pc::machine_reset();
        group_list list;
        dup_group* g = list.add_sized(before);
        list.add_sized(19);
        row_slot table[table_rows] = {};
        EXPECT_EQ(show_page(2, 20, g, table), 2 + before);
        EXPECT_EQ(row_text(2), name_line(g));
        for (int r = 3 + before; r <= 22; ++r) EXPECT_EQ(row_text(r), "") << r;
    }
}

// The browser on a hand-made list, its page drawn from `anchor` at slice `from`.
struct slice_move {
    const char* what;
    std::vector<int> counts;
    // `anchor` is an index into `counts`, and `from` the copies before the slice: 0, 18 or 36
    // here.
    int anchor, from, start_row;
    const char* keys;
    // The last row follows from what fits: a slice of four copies ends on row 6, and two groups of
    // two copies take rows 2 to 4 and 5 to 7.
    int want_anchor, want_from, want_row, want_last_row;
};

// Down enters a later slice on row 3, because row 2 only repeats the name line, but enters a new
// group on row 2. Up and the page keys land on row 2. At either end of the list a move keeps the
// page and puts the cursor on row 2. "PPPPUUUU" over {2, 40, 2} visits slices 0, 18 and 36 of the
// big group, then the last group, and returns by the same pages.
const slice_move slice_moves[] = {
    {"down inside a slice", {40}, 0, 0, 2, "+", 0, 0, 3, 20},
    {"down off a full slice: the next slice's first line", {2, 40, 2}, 1, 0, 20, "+", 1, 18, 3, 20},
    {"down off the last slice: the next group's name line", {2, 40, 2}, 1, 36, 6, "+", 2, 0, 2, 4},
    {"down off the last slice of the list", {2, 40}, 1, 36, 6, "+", 1, 36, 2, 6},
    {"down from a small group onto a big one", {2, 40}, 0, 0, 4, "+", 1, 0, 2, 20},
    {"down past an emptied anchor onto a big one", {0, 19, 2}, 0, 0, 2, "++", 1, 0, 3, 20},
    {"up on row 3 of a later slice: the slice before", {2, 40, 2}, 1, 18, 3, "-", 1, 0, 2, 20},
    {"up on row 2 of a later slice: the slice before", {2, 40}, 1, 36, 2, "-", 1, 18, 2, 20},
    {"up on the first slice: the group before", {2, 40}, 1, 0, 3, "-", 0, 0, 2, 4},
    {"up into a big group: its last slice", {40, 2}, 1, 0, 3, "-", 0, 36, 2, 6},
    {"up on the first slice of the list", {40, 2}, 0, 0, 3, "-", 0, 0, 2, 20},
    {"page down: the next slice", {40, 2}, 0, 0, 5, "P", 0, 18, 2, 20},
    {"page down to the last slice", {40, 2}, 0, 0, 5, "PP", 0, 36, 2, 6},
    {"page down off the last slice: the next group", {40, 2}, 0, 0, 5, "PPP", 1, 0, 2, 4},
    {"page down on the last slice of the list", {2, 40}, 1, 36, 4, "P", 1, 36, 2, 6},
    {"page down from small groups onto a big one", {2, 2, 40}, 0, 0, 3, "P", 2, 0, 2, 20},
    {"page up: the slice before", {40}, 0, 36, 4, "U", 0, 18, 2, 20},
    {"page up into a big group: its last slice", {40, 2}, 1, 0, 3, "U", 0, 36, 2, 6},
    {"page up from a first slice over small groups", {2, 2, 40}, 2, 0, 3, "U", 0, 0, 2, 7},
    {"page up ends after a big group on the way", {40, 2, 2}, 2, 0, 3, "U", 1, 0, 2, 7},
    {"page up on the first slice of the list", {19}, 0, 0, 3, "U", 0, 0, 2, 20},
    {"page down and back", {2, 40, 2}, 0, 0, 2, "PPPPUUUU", 0, 0, 2, 4},
    {"view keeps the row and the slice", {40}, 0, 18, 10, "V", 0, 18, 10, 20},
};

TEST(SliceMoves, StateAfterEachCommand) {
    for (const slice_move& c : slice_moves) {
        SCOPED_TRACE(c.what);
        browse_test::moved m(c.counts, c.anchor, c.from, c.start_row, c.keys);
        const browser& b = m.b;
        EXPECT_EQ(m.anchor(), c.want_anchor);
        EXPECT_EQ(anchor_from(b), c.want_from);
        EXPECT_EQ(b.cur_row, c.want_row);
        EXPECT_EQ(b.last_row, c.want_last_row);
        // Whichever slice is shown, row 2 holds the anchor's name line.
        expect_line(2, {b.anchor, 0});
        const row_slot* s = current_slot(b);
        ASSERT_NE(s, nullptr);
        expect_line(b.cur_row, *s);
        EXPECT_EQ(pc::video::cursor_row(), c.want_row);
        // The cursor stands on the first character of the text, after the eight blanks of a
        // directory line or the five of a name line.
        EXPECT_EQ(pc::video::cursor_col(), s->line ? 8 : 5);
    }
}

TEST(SliceMoves, PageDownAfterTheAnchorMovedStopsAtABigGroup) {
    browse_test::moved m({2, 2, 40, 2}, 0, 0, 2, "");
    // The page on screen shows groups 0 and 1, so the page after it starts at group 2 whichever of
    // the two is the anchor.
    m.b.anchor = m.list.groups[1];  // as Attribute leaves it: the page still starts before
    cmd_page_down(m.b);
    EXPECT_EQ(m.anchor(), 2);
    EXPECT_EQ(anchor_from(m.b), 0);
    EXPECT_EQ(row_text(2), at40(name_line(m.b.anchor), "copies 1-18 of 40"));
}

TEST(SliceMoves, AnAnchorSetWithoutItsSliceIsShownFromTheFirst) {
    pc::machine_reset();
    group_list list;
    list.add_sized(40);
    // With 30 copies this group has a slice at 18 as well, so a start carried over from the other
    // group would look plausible rather than fall out of range.
    list.add_sized(30);
    browser b{};
    b.first_group = list.groups[0];
    set_anchor(b, list.groups[0], 18);
    // The stored slice start counts only for the group it was set with. Assigning the anchor
    // directly makes anchor_from() give 0, and going back to the first group gives 18 again, so
    // reading does not clear it.
    b.anchor = list.groups[1];  // as Compare and Attribute set it
    EXPECT_EQ(anchor_from(b), 0);
    b.anchor = list.groups[0];
    EXPECT_EQ(anchor_from(b), 18);
}

// Every copy of the list, and the walk of one key from the first page or the last.
struct Walk : ::testing::Test {
    group_list list;
    browser b{};
    std::set<std::pair<int, int>> all;   // (group, line) of every copy
    void SetUp() override {
        pc::machine_reset();
        // Small groups that share a page, a big group of three slices, a small group between two
        // big ones, and a last slice of a single copy. Paging down gives seven pages: groups 0 and
        // 1 together, three for group 2, one for group 3 and two for group 4.
        for (int n : {2, 3, 40, 2, 19}) list.add_sized(n);
        for (std::size_t k = 0; k < list.groups.size(); ++k)
            for (int i = 1; i <= list.groups[k]->count; ++i) all.insert({static_cast<int>(k), i});
        b.first_group = list.groups[0];
        set_anchor(b, b.first_group, 0);
        redraw(b);
        b.cur_row = page_top;
        // The tests may call check_page() before any key is pressed, so the page, its slots and
        // the cursor must already agree here.
        command_line(b);
    }
    void at_end() {
        // Asks for a start beyond every copy and relies on getting the last slice, 18 for the 19
        // copies of the last group. Starting any earlier, the upward walks would miss copy 19.
        set_anchor(b, list.groups.back(), INT16_MAX);
        redraw(b);
        b.cur_row = page_top;
        command_line(b);
    }
    // The cursor stands on a drawn line of the page, and every line of the page shows
    // what its slot says; the page's copies are added to `drawn`.
    void check_page(std::set<std::pair<int, int>>& drawn) {
        // A failed ASSERT leaves only this function, not the test that called it, so callers must
        // still check the slot themselves.
        ASSERT_GE(b.cur_row, page_top);
        ASSERT_LE(b.cur_row, page_bottom);
        const row_slot* s = current_slot(b);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(row_text(b.cur_row), "");
        EXPECT_EQ(pc::video::cursor_row(), b.cur_row);
        EXPECT_EQ(pc::video::cursor_col(), s->line ? 8 : 5);
        for (int r = page_top; r <= b.last_row; ++r) {
            const row_slot& t = b.row_table[r];
            expect_line(r, t);
            if (t.line) drawn.insert({list.index_of(t.group), t.line});
        }
    }
    // Pairs compare by group first and slice start second, so a later page is a greater pair: (2,
    // 18) < (2, 36) < (3, 0).
    std::pair<int, int> place() const { return {list.index_of(b.anchor), anchor_from(b)}; }
};

TEST_F(Walk, DownPutsTheCursorOnEveryCopy) {
    std::set<std::pair<int, int>> drawn, under_cursor;
    // The bound ends the test if Down ever gets stuck; the comparison after the loop then fails
    // instead of the test hanging.
    for (int step = 0; step < 500 && under_cursor != all; ++step) {
        press(b, '+');
        check_page(drawn);
        const row_slot* s = current_slot(b);
        // Checked again because check_page() returns here even when it found no slot.
        if (s && s->line) under_cursor.insert({list.index_of(s->group), s->line});
    }
    EXPECT_EQ(under_cursor, all);
}

TEST_F(Walk, PageDownShowsEveryCopyInOrder) {
    std::set<std::pair<int, int>> drawn;
    check_page(drawn);
    auto before = place();
    for (int step = 0; step < 100; ++step) {
        press(b, 'P');
        check_page(drawn);
        EXPECT_EQ(b.cur_row, page_top);
        // Page Down on the last page leaves the place unchanged, which ends the walk. The test
        // comes before the strict comparison, which that repeat would fail.
        if (place() == before) break;  // the last page again
        EXPECT_LT(before, place());
        before = place();
    }
    EXPECT_EQ(drawn, all);
}

TEST_F(Walk, UpAndPageUpFromTheEndShowEveryCopyInOrder) {
    for (char key : {'-', 'U'}) {
        SCOPED_TRACE(key);
        // Each key starts from the last page again, since the walk before it ended on the first.
        at_end();
        std::set<std::pair<int, int>> drawn;
        check_page(drawn);
        auto before = place();
        for (int step = 0; step < 100; ++step) {
            press(b, key);
            check_page(drawn);
            // Up, too, starts on the name line here, so each press goes to an earlier slice or
            // group and again stands on its name line.
            EXPECT_EQ(b.cur_row, page_top);
            if (place() == before) break;  // the first page again
            EXPECT_GT(before, place());
            before = place();
        }
        EXPECT_EQ(place(), std::make_pair(0, 0));
        EXPECT_EQ(drawn, all);
    }
}

// Through browse() and the real keys: the page of the first slice at the start, and
// View on a later slice names the copy of the line it is on.
TEST(SliceLoop, ViewOnALaterSliceNamesThatCopy) {
    browse_test::stepping_front front;
    pc::machine_reset();
    std::vector<std::pair<std::string, std::string>> entries;
    // Nineteen copies are one more than a slice holds, so the second page shows \D19 alone.
    for (int k = 1; k <= 19; ++k) entries.push_back({"A.TXT", "\\D" + std::to_string(k)});
    entries.push_back({"B.TXT", "\\"});
    browse_test::catalogue cat(entries);
    // Each step checks the screen that the previous key produced and then supplies the next key;
    // the order of the steps is the order of the session.
    front.steps.push_back([] {
        EXPECT_EQ(row_text(2), at40("     A.TXT", "copies 1-18 of 19"));
        EXPECT_EQ(row_text(20), "        \\D18");
        pc::keyboard::push_extended(pc::keyboard::scan::pgdn);
    });
    front.steps.push_back([] {
        EXPECT_EQ(row_text(2), at40("     A.TXT", "copy 19 of 19"));
        EXPECT_EQ(row_text(3), "        \\D19");
        pc::keyboard::push_extended(pc::keyboard::scan::down);
    });
    front.steps.push_back([] { pc::keyboard::push('v'); });
    front.steps.push_back([] {
        EXPECT_EQ(row_text(0), "Viewing file A.TXT from directory \\D19");
        EXPECT_EQ(pc::video::cursor_row(), 3);
        EXPECT_EQ(pc::video::cursor_col(), 8);
        pc::keyboard::push('q');
    });
    EXPECT_NO_THROW(browse());
    // A step left over would mean that browse() returned before the whole session was played.
    EXPECT_TRUE(front.steps.empty());
}

// X.TXT in \D01 .. \Dnn, the copy in \Dk holding k bytes; A.TXT before it, Z.TXT after.
struct big_tree {
    actions_test::drive_fixture fx;
    group_list list;
    dup_group* a;
    dup_group* x;
    dup_group* z;
    browser b;
    // Two digits keep the names in number order and equally long; `k` is meant to stay below 100.
    static std::string dir(int k) { return std::string("D") + (k < 10 ? "0" : "") + std::to_string(k); }
    explicit big_tree(int copies) {
        std::vector<std::string> dirs;
        for (int k = 1; k <= copies; ++k) {
            fx.dir(dir(k));
            // The size identifies the copy: a line or a renamed file can be traced back to its
            // directory by its byte count.
            fx.file(dir(k) + "/X.TXT", std::string(static_cast<std::size_t>(k), 'x'));
            // The same time for every copy, the one info() spells out, so that only the size
            // differs between the lines.
            fx.mtime(dir(k) + "/X.TXT", 1987, 5, 9, 9, 5, 4);
            dirs.push_back("\\" + dir(k));
        }
        for (const char* p : {"A.TXT", "D01/A.TXT", "Z.TXT", "D01/Z.TXT"}) fx.file(p, p);
        a = list.add("A.TXT", {"\\", "\\D01"});
        x = list.add("X.TXT", dirs);
        z = list.add("Z.TXT", {"\\", "\\D01"});
        actions_test::open_browser(b, a);
    }
    // Page Down to the slice of X.TXT from `from`, the cursor on `row`.
    void go(int from, int row) {
        // X.TXT is too big to share the page of A.TXT, so one Page Down reaches its first slice
        // and each further one adds slice_lines. `from` must be a multiple of slice_lines, and
        // `row` a row drawn on that page, or Down would leave the slice.
        cmd_page_down(b);
        for (int f = 0; f < from; f += slice_lines) cmd_page_down(b);
        ASSERT_EQ(b.anchor, x);
        ASSERT_EQ(anchor_from(b), from);
        for (int r = page_top; r < row; ++r) cmd_down(b);
        ASSERT_EQ(b.cur_row, row);
    }
};

std::string info(int size) {
    std::string n = std::to_string(size);
    // The size is right-aligned in 11 columns: 19 gets nine blanks before it.
    return "    A  5/ 9/87 09:05:04am" + std::string(11 - n.size(), ' ') + n;
}

TEST(SliceActions, AttributeShowsTheCopiesOfThePageOnly) {
    struct attr_case {
        int from, first, last;
    };
    for (const attr_case& c : {attr_case{18, 19, 36}, attr_case{36, 37, 40}}) {
        SCOPED_TRACE(c.from);
        big_tree t(40);
        t.go(c.from, page_top);
        cmd_attribute(t.b);
        int r = 3;
        // As the copy in \Dk has k bytes, attributes read from the wrong copy, say counted from
        // the start of the group instead of the slice, would show a wrong size.
        for (int k = c.first; k <= c.last; ++k, ++r)
            EXPECT_EQ(row_text(r), at40("        \\" + big_tree::dir(k), info(k))) << r;
        for (; r <= 22; ++r) EXPECT_EQ(row_text(r), "") << r;
        EXPECT_EQ(support::row_from(2, 40), c.last == 40 ? "copies 37-40 of 40" : "copies 19-36 of 40");
        EXPECT_EQ(t.b.anchor, t.x);
        EXPECT_EQ(anchor_from(t.b), c.from);
        EXPECT_EQ(actions_test::cursor_row(), 2);
        EXPECT_EQ(actions_test::cursor_col(), 5);
    }
}

// Delete and Rename of one copy of a sliced page: which copy went, and the page after.
struct gone_case {
    const char* what;
    int copies, from, copy;   // the copy acted on, on the page of slice `from`
    // The slice shown afterwards, which differs from `from` only when that slice has become empty.
    int want_from;
    const char* want_note;    // "" for a group that now fits one page
};

// Removing copy 25 of 40 moves copy 37 up, so the slice at 18 stays full and its note reads 19-36
// of 39. Removing copy 37 of 37 empties the slice at 36, and the page falls back to 18. From 19
// copies, 18 remain, which fit one page without a note.
const gone_case gone_cases[] = {
    {"a copy of a middle slice", 40, 18, 25, 18, "copies 19-36 of 39"},
    {"the first copy of the first slice", 40, 0, 1, 0, "copies 1-18 of 39"},
    {"the only copy of the last slice", 37, 36, 37, 18, "copies 19-36 of 36"},
    {"a group that now fits one page", 19, 0, 5, 0, ""},
};

void expect_gone(big_tree& t, const gone_case& c) {
    EXPECT_EQ(t.x->count, c.copies - 1);
    for (int i = 1; i <= t.x->count; ++i) {
        const int k = i < c.copy ? i : i + 1;
        EXPECT_EQ(t.x->dirs[i - 1], "\\" + big_tree::dir(k)) << i;
        EXPECT_TRUE(t.fx.exists(big_tree::dir(k) + "/X.TXT")) << k;
    }
    EXPECT_FALSE(t.fx.exists(big_tree::dir(c.copy) + "/X.TXT"));
    EXPECT_EQ(t.b.anchor, t.x);
    EXPECT_EQ(anchor_from(t.b), c.want_from);
    EXPECT_EQ(t.b.cur_row, 2);
    const std::string name = "     X.TXT";
    EXPECT_EQ(row_text(2), *c.want_note ? at40(name, c.want_note) : name);
    // The page's lines are the copies left, from the slice's start.
    for (int r = 3; r <= t.b.last_row; ++r) {
        // Row 3 holds the first copy of the slice, so for a slice at 18 it is copy 19.
        const int i = c.want_from + r - 2;
        EXPECT_EQ(t.b.row_table[r].line, i) << r;
        EXPECT_EQ(row_text(r), std::string("        ") + t.x->dirs[i - 1]) << r;
    }
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(actions_test::cursor_row(), 2);
    EXPECT_EQ(actions_test::cursor_col(), 5);
}

TEST(SliceActions, DeleteActsOnTheCopyUnderTheCursor) {
    for (const gone_case& c : gone_cases) {
        SCOPED_TRACE(c.what);
        big_tree t(c.copies);
        // Copy from + 1 is on row 3: copy 25 of the slice at 18 is on row 9.
        t.go(c.from, 2 + c.copy - c.from);
        // The answer is queued first, because the command reads it before it returns.
        pc::keyboard::push('Y');
        cmd_delete(t.b);
        expect_gone(t, c);
    }
}

// A renamed copy no longer bears the group's name, so it leaves the group just as a deleted one
// does and the same checks apply.
TEST(SliceActions, RenameActsOnTheCopyUnderTheCursor) {
    for (const gone_case& c : gone_cases) {
        SCOPED_TRACE(c.what);
        big_tree t(c.copies);
        t.go(c.from, 2 + c.copy - c.from);
        for (char ch : std::string("NEW.TXT\r")) pc::keyboard::push(static_cast<std::uint8_t>(ch));
        cmd_rename(t.b);
        expect_gone(t, c);
        // The 25 bytes of copy 25 now under the new name show that the right file was renamed, not
        // merely that some file was.
        EXPECT_EQ(t.fx.content(big_tree::dir(c.copy) + "/NEW.TXT"), std::string(static_cast<std::size_t>(c.copy), 'x'));
    }
}

TEST(SliceActions, TheSliceAfterwardsIsTheCopysWhateverTheAnchorWas) {
    big_tree t(40);
    t.go(18, 9);
    set_anchor(t.b, t.z, 0);  // the page's anchor moved elsewhere, as Attribute moves it
    drop_copy(t.b, *t.x, 25);
    EXPECT_EQ(t.b.anchor, t.x);
    EXPECT_EQ(anchor_from(t.b), 18);
    EXPECT_EQ(row_text(2), at40("     X.TXT", "copies 19-36 of 39"));
    EXPECT_EQ(row_text(9), "        \\D26");
}

// Every line of the screen as the cursor leaves it (the Compare reports scroll away),
// and a key whenever one is waited for.
struct line_recorder : pc::frontend {
    std::vector<std::string> lines;
    line_recorder() { pc::set_front(this); }
    ~line_recorder() override { pc::set_front(nullptr); }
    void screen_changed() override {
        // A line is taken once the cursor has moved below it and the text is complete; with the
        // cursor on row 0 there is no line above.
        const int r = pc::video::cursor_row() - 1;
        if (r < 0) return;
        std::string text = row_text(r);
        // The screen can change several times while the same line stands above the cursor, so a
        // repeat of the last entry is dropped. No pair is lost by this, as no two pairs give the
        // same text.
        if (text.rfind("Comparing files ", 0) == 0 && (lines.empty() || lines.back() != text))
            lines.push_back(text);
    }
    void wait_key() override { pc::keyboard::push('x'); }
};

TEST(SliceActions, CompareOnASlicedPageComparesEveryPairOfTheGroup) {
    big_tree t(19);
    t.go(18, page_top);
    std::vector<std::string> want;
    // Each pair once, the lower number first: 19 * 18 / 2 = 171 lines. The page itself shows only
    // copy 19, so a comparison limited to the page would yield none.
    for (int s = 1; s <= 19; ++s)
        for (int u = s + 1; u <= 19; ++u)
            want.push_back("Comparing files \\" + big_tree::dir(s) + "\\X.TXT and \\" +
                           big_tree::dir(u) + "\\X.TXT");
    {
        // Installed after the moves, so that it sees the output of Compare alone, and removed at
        // the end of the block.
        line_recorder rec;
        cmd_compare(t.b);
        EXPECT_EQ(rec.lines, want);
    }
    // The page the command started from, again under the header.
    EXPECT_EQ(row_text(0), std::string(30, ' ') + "Duplicate Files");
    EXPECT_EQ(row_text(2), at40("     X.TXT", "copy 19 of 19"));
    EXPECT_EQ(row_text(3), "        \\D19");
    EXPECT_EQ(anchor_from(t.b), 18);
    EXPECT_EQ(t.b.cur_row, 2);
}

}  // namespace
