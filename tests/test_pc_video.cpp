// The screen: INT 10h cursor and scroll services with their clamping, and teletype
// output with its control bytes, wrap and scroll at the bottom row.
#include <gtest/gtest.h>

#include "pc/regs.h"
#include "pc/video/screen.h"
#include "support/pcbase_fixture.h"

using support::write_text;
using support::row_text;
namespace video = pc::video;

namespace {

// Drives the text screen in two ways, through INT 10h with registers filled in as a DOS program
// would, and through the video functions directly, then reads back cells, attributes and cursor.
// Most scroll tests first label the rows, so that a row's text tells where it came from. The front
// end is replaced by a counting one where beeps and change notices matter. Tests that try several
// cases on one screen reset it in between, since cells and cursor carry over from call to call.
class Video : public pcbase_test::machine {};

// AH=02h with the row in DH and the column in DL. Both are cut to a byte, so 255 is the largest
// position a test can ask for.
void bios_set_cursor(int row, int col) {
    pc::regs r;
    r.ax = 0x0200;
    pc::set_dx(r, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col));
    pc::int10(r);
}

// AH is the direction, 06h up or 07h down, and AL the line count; BH fills the freed rows, CX is
// the top left corner and DX the bottom right. Scrolling up 2 lines in rows 2-5, columns 1-2 with
// 1Eh gives AX=0602h, BX=1E00h, CX=0201h, DX=0502h.
void bios_scroll(std::uint8_t fn, std::uint8_t lines, std::uint8_t attr, int top, int left,
                 int bottom, int right) {
    pc::regs r;
    r.ax = pc::word(fn, lines);
    r.bx = pc::word(attr, 0);
    r.cx = pc::word(static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left));
    pc::set_dx(r, static_cast<std::uint8_t>(bottom), static_cast<std::uint8_t>(right));
    pc::int10(r);
}

// Rows 0-24 read "R00".."R24" in attribute 07h.
void label_rows() {
    for (int r = 0; r < video::rows; ++r) {
        char s[8];
        std::snprintf(s, sizeof s, "R%02d", r);
        write_text(r, 0, s);
    }
}

// Goes straight to the teletype function, one byte at a time. The cast keeps bytes from 80h up
// positive where char is signed.
void type(const std::string& s) {
    for (char c : s) video::teletype(static_cast<std::uint8_t>(c));
}

TEST_F(Video, PowerOnIsBlankScreenInAttribute07AtOrigin) {
    for (int r = 0; r < video::rows; ++r)
        for (int c = 0; c < video::cols; ++c) {
            ASSERT_EQ(video::at(r, c).ch, ' ');
            ASSERT_EQ(video::at(r, c).attr, 0x07);
        }
    EXPECT_EQ(video::cursor_row(), 0);
    EXPECT_EQ(video::cursor_col(), 0);
}

TEST_F(Video, SetAndGetCursorClampToScreen) {
    // Row and column are clamped separately: 26,1 becomes 24,1 and 0,100 becomes 0,79.
    struct { int row, col, want_row, want_col; } cases[] = {
        {5, 10, 5, 10}, {24, 79, 24, 79}, {26, 1, 24, 1}, {0, 100, 0, 79}, {255, 255, 24, 79},
    };
    for (auto t : cases) {
        bios_set_cursor(t.row, t.col);
        pc::regs r;
        r.ax = 0x0300;
        pc::int10(r);
        EXPECT_EQ(pc::dh(r), t.want_row) << t.row << "," << t.col;
        EXPECT_EQ(pc::dl(r), t.want_col) << t.row << "," << t.col;
        EXPECT_EQ(r.cx, 0x0607);
        // The stored position is clamped too, not just the one reported in DX.
        EXPECT_EQ(video::cursor_row(), t.want_row);
        EXPECT_EQ(video::cursor_col(), t.want_col);
    }
}

TEST_F(Video, ScrollUpMovesWindowOnlyAndFillsFreedRows) {
    label_rows();
    bios_set_cursor(7, 7);
    bios_scroll(0x06, 2, 0x1E, 2, 1, 5, 2);  // rows 2-5, columns 1-2
    // Column 0 is outside the window and keeps its R, so the row reads R04 only because the digits
    // moved.
    EXPECT_EQ(row_text(2), "R04");  // columns 1-2 came up from row 4
    EXPECT_EQ(row_text(3), "R05");
    // The digits are gone and the R outside the window stays.
    EXPECT_EQ(row_text(4), "R");
    EXPECT_EQ(row_text(5), "R");
    EXPECT_EQ(row_text(6), "R06");
    EXPECT_EQ(row_text(1), "R01");
    EXPECT_EQ(video::at(4, 1).attr, 0x1E);
    EXPECT_EQ(video::at(4, 2).attr, 0x1E);
    EXPECT_EQ(video::at(4, 3).attr, 0x07);  // outside the window
    EXPECT_EQ(video::at(3, 1).attr, 0x07);  // moved, not freed
    EXPECT_EQ(video::cursor_row(), 7);      // the BIOS leaves the cursor alone
    EXPECT_EQ(video::cursor_col(), 7);
}

TEST_F(Video, ScrollDownMovesWindowDown) {
    label_rows();
    // Rows 10 and 11 move down by one, the label of row 12 falls out of the window, and row 13 is
    // not touched.
    bios_scroll(0x07, 1, 0x70, 10, 0, 12, 79);
    EXPECT_EQ(row_text(9), "R09");
    EXPECT_EQ(row_text(10), "");
    EXPECT_EQ(video::at(10, 0).attr, 0x70);
    EXPECT_EQ(video::at(10, 79).attr, 0x70);
    EXPECT_EQ(row_text(11), "R10");
    EXPECT_EQ(row_text(12), "R11");
    EXPECT_EQ(row_text(13), "R13");
}

TEST_F(Video, ZeroOrTooManyLinesBlankTheWindow) {
    for (std::uint8_t fn : {0x06, 0x07})
        for (std::uint8_t lines : {0, 3, 4, 200}) {
            SCOPED_TRACE(testing::Message() << "fn " << int(fn) << " lines " << int(lines));
            // Each combination needs its labels back, as the one before has blanked three rows.
            pc::machine_reset();
            label_rows();
            bios_scroll(fn, lines, 0x4F, 3, 0, 5, 79);  // 3 rows high
            for (int r = 3; r <= 5; ++r) {
                EXPECT_EQ(row_text(r), "");
                EXPECT_EQ(video::at(r, 40).attr, 0x4F);
            }
            EXPECT_EQ(row_text(2), "R02");
            EXPECT_EQ(row_text(6), "R06");
        }
}

TEST_F(Video, ScrollWindowOutOfRangeIsClamped) {
    // Bottom beyond the screen: down to row 24; right beyond: to column 79.
    label_rows();
    // The window becomes rows 23-24, so R24 moves up one row and row 24 is freed.
    bios_scroll(0x06, 1, 0x07, 23, 0, 200, 200);
    EXPECT_EQ(row_text(22), "R22");
    EXPECT_EQ(row_text(23), "R24");
    EXPECT_EQ(row_text(24), "");

    // Bottom above top: the top row alone. Right left of left: the left column alone.
    pc::machine_reset();
    label_rows();
    // The window shrinks to the single cell at row 10, column 2, which held the 0 of R10.
    bios_scroll(0x07, 0, 0x07, 10, 2, 5, 1);
    EXPECT_EQ(row_text(10), "R1");  // only row 10, column 2 blanked
    EXPECT_EQ(row_text(9), "R09");
    EXPECT_EQ(row_text(11), "R11");

    // Everything out of range: the bottom-right cell alone.
    pc::machine_reset();
    label_rows();
    // A visible mark in the corner, since the labels do not reach column 79 and a blank there
    // would prove nothing.
    video::put(24, 79, {'Z', 0x07});
    bios_scroll(0x06, 0, 0x07, 99, 99, 0, 0);
    EXPECT_EQ(video::at(24, 79).ch, ' ');
    EXPECT_EQ(row_text(24), "R24");
}

TEST_F(Video, TeletypeWritesKeepingAttributeAndAdvances) {
    // Gives the second cell its own colour before typing, to show that teletype replaces the
    // character and leaves the attribute.
    video::put(0, 1, {' ', 0x1F});
    type("ab");
    EXPECT_EQ(row_text(0), "ab");
    EXPECT_EQ(video::at(0, 0).attr, 0x07);
    EXPECT_EQ(video::at(0, 1).attr, 0x1F);
    EXPECT_EQ(video::cursor_col(), 2);
}

TEST_F(Video, TeletypeControlBytes) {
    type("abc\r");
    EXPECT_EQ(video::cursor_col(), 0);
    // X overwrites the a, then LF moves from row 0, column 1 straight down.
    type("X\n");
    EXPECT_EQ(row_text(0), "Xbc");
    EXPECT_EQ(video::cursor_row(), 1);
    EXPECT_EQ(video::cursor_col(), 1);  // LF keeps the column
    // The cursor is at column 1, so only the first BS moves it; the others do not climb back to
    // row 0.
    type("\b\b\b");                     // stops at column 0, writes nothing
    EXPECT_EQ(video::cursor_col(), 0);
    EXPECT_EQ(row_text(1), "");
    type("yz\b");
    EXPECT_EQ(row_text(1), "yz");  // non-destructive
    EXPECT_EQ(video::cursor_col(), 1);
}

TEST_F(Video, BelBeepsWithoutWriting) {
    pcbase_test::counting_front f;
    pc::set_front(&f);
    // BEL takes no cell, so a and b end up side by side.
    type("a\ab");
    EXPECT_EQ(f.beeps, 1);
    EXPECT_EQ(row_text(0), "ab");
    EXPECT_GT(f.touches, 0);
    EXPECT_GT(f.changes, 0);
}

TEST_F(Video, OtherControlBytesAreGlyphs) {
    // Only BEL, BS, LF and CR act as controls. Tab, form feed and escape, among others here, each
    // fill one cell and move the cursor by one.
    for (std::uint8_t b : {0x00, 0x01, 0x09, 0x0B, 0x0C, 0x18, 0x1A, 0x1B, 0x7F, 0xFF})
        video::teletype(b);
    const std::uint8_t want[] = {0x00, 0x01, 0x09, 0x0B, 0x0C, 0x18, 0x1A, 0x1B, 0x7F, 0xFF};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(video::at(0, i).ch, want[i]) << i;
    EXPECT_EQ(video::cursor_col(), 10);
}

TEST_F(Video, TeletypeWrapsPastLastColumn) {
    video::set_cursor(3, 78);
    type("ab");
    // The wrap happens as soon as column 79 is written, not when the next character arrives.
    EXPECT_EQ(video::cursor_row(), 4);
    EXPECT_EQ(video::cursor_col(), 0);
    type("c");
    EXPECT_EQ(video::at(3, 78).ch, 'a');
    EXPECT_EQ(video::at(3, 79).ch, 'b');
    EXPECT_EQ(video::at(4, 0).ch, 'c');
}

TEST_F(Video, LineFeedOnLastRowScrollsInAttributeAtCursor) {
    label_rows();
    // A colour found only under the cursor, so that the freed row shows which cell the fill was
    // taken from.
    video::put(24, 5, {'x', 0x3A});
    video::set_cursor(24, 5);
    type("\n");
    EXPECT_EQ(row_text(0), "R01");
    // The old bottom row moved up whole: its label, two blanks, then the x from column 5.
    EXPECT_EQ(row_text(23), "R24  x");
    EXPECT_EQ(row_text(24), "");
    for (int c = 0; c < video::cols; ++c) ASSERT_EQ(video::at(24, c).attr, 0x3A) << c;
    EXPECT_EQ(video::cursor_row(), 24);
    EXPECT_EQ(video::cursor_col(), 5);
}

TEST_F(Video, WrapOnLastRowScrollsInAttributeOfNewCursorCell) {
    label_rows();
    // After the wrap the cursor is at column 0, so the fill must come from this cell and not from
    // column 79, where the character was written.
    video::put(24, 0, {'R', 0x2C});
    video::set_cursor(24, 79);
    type("!");
    // Written on row 24 first, then carried up by the scroll.
    EXPECT_EQ(video::at(23, 79).ch, '!');
    EXPECT_EQ(row_text(24), "");
    EXPECT_EQ(video::at(24, 40).attr, 0x2C);
    EXPECT_EQ(video::cursor_row(), 24);
    EXPECT_EQ(video::cursor_col(), 0);
}

// A run of bytes (the console device writes them so) leaves the screen and cursor as the
// same bytes one by one, wraps, scrolls at the bottom, BS and BEL included; the front
// end hears the beeps and is told of the change.
TEST_F(Video, TextRunTypesAsItsBytesOneByOne) {
    // In the second case a to d fill columns 76-79 and e to g go on in row 6. In the third y fills
    // the last column, so the screen scrolls once for the wrap and once for each LF. The 130
    // letters take 40 cells of row 3, all of row 4 and 10 of row 5.
    struct { const char* what; int row, col; std::string text; } cases[] = {
        {"plain", 0, 0, "directory: TEXT\r\n"},
        {"wrap at the last column", 5, 76, "abcdefg"},
        {"wrap and scroll on the last row", 24, 78, "xyz\r\nnext\n"},
        {"controls mixed in", 10, 1, "a\b\bb\a\x01c\rd\n\x7f\xff"},
        {"more than a row", 3, 40, std::string(130, 'q') + "\a"},
        {"BEL only", 7, 7, "\a\a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pcbase_test::counting_front one, run;
        pc::set_front(&one);
        video::reset();
        label_rows();
        // A different colour in the bottom right corner, so a run that takes its fill attribute
        // from the wrong cell shows up.
        video::put(24, 79, {'e', 0x4E});
        video::set_cursor(c.row, c.col);
        type(c.text);
        // A copy of the whole screen, because the second pass resets and overwrites it.
        video::cell want[video::rows][video::cols];
        for (int r = 0; r < video::rows; ++r)
            for (int k = 0; k < video::cols; ++k) want[r][k] = video::at(r, k);
        const int row = video::cursor_row(), col = video::cursor_col();

        pc::set_front(&run);
        video::reset();
        label_rows();
        video::put(24, 79, {'e', 0x4E});
        video::set_cursor(c.row, c.col);
        // Taken after the set-up, which may itself report changes, so only the run is measured.
        const int changes = run.changes;
        video::teletype_text(c.text.data(), c.text.size());
        for (int r = 0; r < video::rows; ++r)
            for (int k = 0; k < video::cols; ++k) {
                ASSERT_EQ(video::at(r, k).ch, want[r][k].ch) << r << "," << k;
                ASSERT_EQ(video::at(r, k).attr, want[r][k].attr) << r << "," << k;
            }
        EXPECT_EQ(video::cursor_row(), row);
        EXPECT_EQ(video::cursor_col(), col);
        EXPECT_EQ(run.beeps, one.beeps);
        // A text of nothing but BEL writes no cell and must report no change; every other case
        // must report at least one.
        EXPECT_EQ(run.changes > changes, c.text.find_first_not_of('\a') != std::string::npos);
        // Both counters end with this pass of the loop, so the front end must not keep pointing at
        // one.
        pc::set_front(nullptr);
    }
}

TEST_F(Video, TeletypeThroughInt10) {
    pc::regs r;
    // AH=0Eh is teletype output and AL=41h the letter A.
    r.ax = 0x0E41;
    pc::int10(r);
    EXPECT_EQ(row_text(0), "A");
    EXPECT_EQ(video::cursor_col(), 1);
}

TEST_F(Video, ScreenUseTellsTheFrontEnd) {
    pcbase_test::counting_front f;
    pc::set_front(&f);
    // A line count of 0 blanks the window, here the full screen.
    bios_scroll(0x06, 0, 0x07, 0, 0, 24, 79);
    EXPECT_GE(f.touches, 1);
    EXPECT_GE(f.changes, 1);
    const int changes = f.changes;
    pc::regs r;
    r.ax = 0x0300;
    pc::int10(r);
    EXPECT_EQ(f.changes, changes);  // reading the cursor changes nothing
}

}  // namespace
