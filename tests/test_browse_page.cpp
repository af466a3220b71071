// The page display: header, pages of groups with their row table, and the command line,
// read back cell by cell from the screen.
#include <gtest/gtest.h>
#include "browse/browse.h"
#include "pc/machine.h"
#include "pc/video/screen.h"
#include "support/browse_support.h"

using namespace vardolin;
using browse_test::group_list;
using support::row_cells;
using support::row_text;
using support::write_text;

namespace {

struct Page : ::testing::Test {
    row_slot table[table_rows] = {};
    void SetUp() override { pc::machine_reset(); }
    // Every slot marked, so a write shows.
    void mark_table(dup_group* mark) {
        // Lines from 100 up cannot come from a page, whose largest line is 18, so a slot that
        // still holds 100 + r was not written.
        for (int r = 0; r < table_rows; ++r) table[r] = {mark, static_cast<std::int16_t>(100 + r)};
    }
    void expect_slot(int row, const dup_group* g, int line) {
        EXPECT_EQ(table[row].group, g) << "row " << row;
        EXPECT_EQ(table[row].line, line) << "row " << row;
    }
    // Both ends are included.
    void expect_blank_rows(int from, int to) {
        for (int r = from; r <= to; ++r) EXPECT_EQ(row_text(r), "") << "row " << r;
    }
};

TEST_F(Page, HeaderClearsTheScreen) {
    write_text(5, 0, "junk");
    write_text(0, 0, "junk");
    show_header();
    // 30 + 15 + 35 = 80, the whole row, so leftovers to the right of the title would show as well.
    EXPECT_EQ(row_cells(0), std::string(30, ' ') + "Duplicate Files" + std::string(35, ' '));
    for (int r = 1; r < 25; ++r) EXPECT_EQ(row_text(r), "") << r;
    EXPECT_EQ(pc::video::cursor_row(), 1);
    EXPECT_EQ(pc::video::cursor_col(), 1);
}

TEST_F(Page, GroupsOneAfterAnotherWithNameAndDirectoryColumns) {
    group_list list;
    dup_group* config = list.add("CONFIG.SYS", {"\\", "\\BACKUP"});
    dup_group* readme = list.add("README.DOC", {"\\DOS", "\\UTIL\\OLD"});
    list.add_sized(13);  // would need rows 8 to 21: does not fit
    // What stood on the page before, and the rows around it.
    for (int r = 0; r < 25; ++r) write_text(r, 0, std::string(79, 'x'));
    write_text(22, 0, std::string(80, ' '));
    // The result is the last row with a directory: three rows for each of two groups, from row 2,
    // end at 7.
    EXPECT_EQ(show_page(2, 20, config, table), 7);
    EXPECT_EQ(row_text(0), std::string(79, 'x'));
    EXPECT_EQ(row_text(1), std::string(79, 'x'));
    EXPECT_EQ(row_text(2), "     CONFIG.SYS");
    EXPECT_EQ(row_text(3), "        \\");
    EXPECT_EQ(row_text(4), "        \\BACKUP");
    EXPECT_EQ(row_text(5), "     README.DOC");
    EXPECT_EQ(row_text(6), "        \\DOS");
    EXPECT_EQ(row_text(7), "        \\UTIL\\OLD");
    expect_blank_rows(8, 22);
    EXPECT_EQ(row_text(23), std::string(79, 'x'));
    EXPECT_EQ(row_text(24), std::string(79, 'x'));
    for (int r = 2; r <= 7; ++r)
        for (int c = 0; c < 80; ++c) EXPECT_EQ(pc::video::at(r, c).attr, 0x07);
    // The table has to match the drawn rows, because the commands find their group and directory
    // through it and not from the screen.
    expect_slot(2, config, 0);
    expect_slot(3, config, 1);
    expect_slot(4, config, 2);
    expect_slot(5, readme, 0);
    expect_slot(6, readme, 1);
    expect_slot(7, readme, 2);
}

TEST_F(Page, EighteenDirectoriesFillThePage) {
    group_list list;
    dup_group* g = list.add_sized(18);
    // Even a group without directories needs a row for its name. That would be row 21, past the
    // limit of 20, so it is left out.
    list.add_sized(0);
    EXPECT_EQ(show_page(2, 20, g, table), 20);
    EXPECT_EQ(row_text(2), "     NAME00.TXT");
    EXPECT_EQ(row_text(20), "        \\D00\\18");
    expect_blank_rows(21, 22);
    expect_slot(20, g, 18);
}

TEST_F(Page, AGroupThatDoesNotFitEndsThePage) {
    group_list list;
    dup_group* g = list.add_sized(9);
    // Ten rows from row 12 would end at 21, one too far. The page stops here and does not try the
    // next group, which would need only rows 12 and 13; groups thus keep their order without a
    // gap.
    list.add_sized(9);
    list.add_sized(1);  // would fit below, but the page has ended
    mark_table(nullptr);
    EXPECT_EQ(show_page(2, 20, g, table), 11);
    EXPECT_EQ(row_text(11), "        \\D00\\9");
    expect_blank_rows(12, 22);
    expect_slot(11, g, 9);
    // Slots outside the rows drawn are not touched, neither those below the last one nor those
    // above row 2.
    for (int r = 12; r < table_rows; ++r) expect_slot(r, nullptr, 100 + r);
    for (int r = 0; r < 2; ++r) expect_slot(r, nullptr, 100 + r);
}

TEST_F(Page, NameLineOnRow19FitsWithOneDirectoryOnly) {
    for (int last_dirs : {1, 2}) {
        SCOPED_TRACE(last_dirs);
        pc::machine_reset();
        group_list list;
        // A name and 16 directories fill rows 2 to 18. The next name would stand on row 19, which
        // leaves row 20 for one directory; with two the group is left out whole, not cut.
        dup_group* g = list.add_sized(16);  // rows 2-18
        dup_group* h = list.add_sized(last_dirs);
        std::int16_t last = show_page(2, 20, g, table);
        if (last_dirs == 1) {
            EXPECT_EQ(last, 20);
            EXPECT_EQ(row_text(19), "     NAME01.TXT");
            EXPECT_EQ(row_text(20), "        \\D01\\1");
            expect_slot(19, h, 0);
            expect_slot(20, h, 1);
        } else {
            EXPECT_EQ(last, 18);
            expect_blank_rows(19, 22);
        }
    }
}

TEST_F(Page, EmptiedGroupsShowTheirNameLineAlone) {
    group_list list;
    dup_group* a = list.add_sized(2);
    dup_group* b = list.add_sized(0);
    dup_group* c = list.add_sized(0);
    // Names alone do not count for the result: it stays 4, the last directory row, though names
    // are drawn on rows 5 and 6. Their slots are filled all the same.
    EXPECT_EQ(show_page(2, 20, a, table), 4);
    EXPECT_EQ(row_text(5), "     NAME01.TXT");
    EXPECT_EQ(row_text(6), "     NAME02.TXT");
    expect_slot(5, b, 0);
    expect_slot(6, c, 0);

    // A page of emptied groups alone has no directory line: the result is its first row.
    EXPECT_EQ(show_page(2, 20, b, table), 2);
    expect_slot(2, b, 0);
    expect_slot(3, c, 0);
}

TEST_F(Page, NoGroupsAtAll) {
    mark_table(nullptr);
    write_text(2, 0, "old");
    EXPECT_EQ(show_page(2, 20, nullptr, table), 2);
    EXPECT_EQ(row_text(2), "     No duplicate file names found");
    expect_blank_rows(3, 22);
    // The row with the message gets a slot with no group, so the commands find nothing to act on
    // there.
    expect_slot(2, nullptr, 0);
}

TEST_F(Page, SlotsBelowTheLastRowKeepAnEarlierPage) {
    group_list list;
    dup_group* big = list.add_sized(17);
    dup_group* small = list.add_sized(1);
    // Fills rows 2 to 19, so row r holds line r - 2 of the large group.
    show_page(2, 20, big, table);
    EXPECT_EQ(show_page(2, 20, small, table), 3);
    expect_slot(2, small, 0);
    expect_slot(3, small, 1);
    for (int r = 4; r <= 19; ++r) expect_slot(r, big, r - 2);
}

constexpr char dir_text[] = "Commands: Quit, Delete, Rename, PgUp, PgDn, \x18, \x19";
constexpr char name_text[] = "Commands: Quit, Attribute, Compare, PgUp, PgDn, \x18, \x19";

TEST_F(Page, CommandLineForEachKindOfLine) {
    struct step {
        int row, line;
        const char* text;
        int end_col, cursor_col;
    };
    // The order matters: the directory text ends at column 52 and the name text at 56, so drawing
    // the shorter after the longer shows whether columns 53 to 56 are blanked. The repeated step
    // checks that a second drawing changes nothing.
    const step steps[] = {
        {5, 0, name_text, 56, 5}, {6, 1, dir_text, 52, 8},  {20, 3, dir_text, 52, 8},
        {2, 0, name_text, 56, 5}, {2, 0, name_text, 56, 5}, {19, 2, dir_text, 52, 8},
    };
    write_text(23, 0, std::string(80, '#'));
    for (const step& s : steps) {
        SCOPED_TRACE(s.row * 100 + s.line);
        show_commands(static_cast<std::int16_t>(s.row), static_cast<std::int16_t>(s.line));
        // The text starts at column 5 and the five cells before it are not written, so their '#'
        // stays, while all cells after the text become blank.
        std::string expect = "#####" + std::string(s.text);
        ASSERT_EQ(static_cast<int>(expect.size()) - 1, s.end_col);
        expect += std::string(80 - expect.size(), ' ');
        EXPECT_EQ(row_cells(23), expect);
        EXPECT_EQ(pc::video::cursor_row(), s.row);
        EXPECT_EQ(pc::video::cursor_col(), s.cursor_col);
        // The blanks reach the last column of row 23, and nothing may run over into the row below.
        EXPECT_EQ(row_text(24), "");
    }
}

}  // namespace
