// The service layer on the stand-in PC: clamping of the screen operations, the key
// codes of get_key, the current directory, the handle operations, the finds, and the
// register block that keeps what a call does not answer through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/keyboard/keyboard.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "pc/video/screen.h"
#include "tests/support/scan_support.h"
#include "sys/sys.h"

using namespace vardolin;
using support::row;

namespace {

// Boots a fresh machine on a temporary directory tree before each test, then calls the service
// functions and compares their results with what the machine holds: screen cells, cursor, key
// queue and register block. A test that needs files makes them in the tree and boots again before
// using their paths. Much of the state outlives a call: dos_regs carries AX and CX into the next
// dos_call, and a find fills the block that function 1Ah last named. The order of the lines inside
// a test therefore matters.
struct Sys : ::testing::Test {
    support::temp_tree tree;
    void SetUp() override { support::boot(tree); }
    // The drive is mounted afresh once the test has built its tree.
    void reboot() { support::boot(tree); }
    // Row comes first here, while get_cursor hands out the column first.
    static std::pair<int, int> cursor() {
        return {pc::video::cursor_row(), pc::video::cursor_col()};
    }
    // The attribute counts as well: a space in any colour but 07h is not blank.
    static bool cell_blank(int r, int c) {
        return pc::video::at(r, c).ch == ' ' && pc::video::at(r, c).attr == 0x07;
    }
};

// --- screen ---------------------------------------------------------------------

TEST_F(Sys, SetCursorClampsRowAndColumn) {
    // Row is held to 0-24 and column to 0-79, each on its own: 26,1 gives 24,1 and -1,100 gives
    // 0,79. The last corner, 24,79, must pass unchanged.
    struct { std::int16_t row, col; int want_row, want_col; } cases[] = {
        {26, 1, 24, 1}, {-1, 100, 0, 79}, {12, 40, 12, 40}, {24, 79, 24, 79}, {-300, -2, 0, 0},
    };
    for (auto c : cases) {
        set_cursor(c.row, c.col);
        EXPECT_EQ(cursor(), std::make_pair(c.want_row, c.want_col)) << c.row << "," << c.col;
    }
}

TEST_F(Sys, ScrollWindowClampsAndLeavesCursorAtTopLeft) {
    // A count of 0 clears the whole window; dir 0 moves the text up and 1 moves it down. In the
    // second case the window is rows 20-24: V to Y move up to rows 20-23, U is lost and row 24
    // turns blank.
    struct {
        int lines; std::int16_t top, left, bottom, right; int dir;
        const char* rows_after;  // the letter each row 0-24 then shows, '.' for blank
        int cur_row, cur_col;
    } cases[] = {
        // bottom above top: the top row alone
        {0, 10, 0, 5, 79, 0, "ABCDEFGHIJ.LMNOPQRSTUVWXY", 10, 0},
        // bottom past the screen: down to row 24
        {1, 20, 0, 30, 79, 0, "ABCDEFGHIJKLMNOPQRSTVWXY.", 20, 0},
        // columns out of range: the whole width of row 3
        {0, 3, -5, 3, 200, 0, "ABC.EFGHIJKLMNOPQRSTUVWXY", 3, 0},
        // down by one
        {1, 0, 0, 2, 79, 1, ".ABDEFGHIJKLMNOPQRSTUVWXY", 0, 0},
        // top row past the screen: row 24
        {0, 40, 0, 40, 79, 0, "ABCDEFGHIJKLMNOPQRSTUVWX.", 24, 0},
    };
    for (auto c : cases) {
        // Filled again for each case, because rows_after describes one scroll of the full pattern,
        // in which row 0 shows A and row 24 shows Y.
        scan_test::fill_screen();
        scroll_window(c.lines, 0x07, c.top, c.left, c.bottom, c.right, c.dir);
        std::string want = c.rows_after;
        // The loop below indexes want up to 24, so a row string of the wrong length has to end the
        // test here.
        ASSERT_EQ(want.size(), 25u);
        for (int r = 0; r < 25; ++r) {
            if (want[r] == '.') {
                for (int col = 0; col < 80; ++col) ASSERT_TRUE(cell_blank(r, col)) << r << "," << col;
            } else {
                // The first and last columns stand for the row; they also show that a full-width
                // scroll reached both edges.
                EXPECT_EQ(pc::video::at(r, 0).ch, want[r]) << "row " << r;
                EXPECT_EQ(pc::video::at(r, 79).ch, want[r]) << "row " << r;
            }
        }
        EXPECT_EQ(cursor(), std::make_pair(c.cur_row, c.cur_col));
    }
}

TEST_F(Sys, ScrollWindowKeepsColumnsOutsideTheWindow) {
    scan_test::fill_screen();
    // The bounds are inclusive: rows 5-6, columns 10-20. Columns 9 and 21 are the nearest ones
    // outside and must keep their letters.
    scroll_window(0, 0x07, 5, 10, 6, 20, 0);
    EXPECT_EQ(pc::video::at(5, 9).ch, 'F');
    EXPECT_TRUE(cell_blank(5, 10));
    EXPECT_TRUE(cell_blank(6, 20));
    EXPECT_EQ(pc::video::at(6, 21).ch, 'G');
    EXPECT_EQ(cursor(), std::make_pair(5, 10));
}

TEST_F(Sys, ClearEolFromColumnZeroAndColumn79) {
    scan_test::fill_screen();
    set_cursor(7, 0);
    clear_eol();
    for (int c = 0; c < 80; ++c) EXPECT_TRUE(cell_blank(7, c)) << c;
    EXPECT_EQ(cursor(), std::make_pair(7, 0));
    // The neighbouring rows show that clearing a whole row neither starts early nor runs on into
    // the next one.
    EXPECT_EQ(pc::video::at(6, 0).ch, 'G');
    EXPECT_EQ(pc::video::at(8, 0).ch, 'I');

    // At the last column there is exactly one cell to clear, and the cursor must not wrap to the
    // next row.
    set_cursor(9, 79);
    clear_eol();
    EXPECT_TRUE(cell_blank(9, 79));
    EXPECT_EQ(pc::video::at(9, 78).ch, 'J');
    EXPECT_EQ(cursor(), std::make_pair(9, 79));
}

TEST_F(Sys, ClearScreenBlanksEveryCellAndHomesTheCursor) {
    scan_test::fill_screen();
    // Moved off the origin first, or the cursor check at the end would pass even if clear_screen
    // left it alone.
    set_cursor(17, 33);
    clear_screen();
    EXPECT_TRUE(scan_test::screen_blank());
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
}

TEST_F(Sys, GetCursorGivesColumnThenRow) {
    set_cursor(13, 42);
    // -1 is no valid position, so an output left unset shows up; 42 and 13 differ, so swapped
    // outputs do too.
    std::int16_t col = -1, r = -1;
    get_cursor(col, r);
    EXPECT_EQ(col, 42);
    EXPECT_EQ(r, 13);
}

// --- keys -----------------------------------------------------------------------

TEST_F(Sys, GetKeyCodes) {
    namespace scan = pc::keyboard::scan;
    // An extended key is two bytes, a zero and then a scan code, and gives 0 when it has no
    // meaning here. The top bit is dropped from the second byte as well: D1h becomes 51h, the code
    // of PgDn. 'H' is 48h, the code of Up, so 80h H gives '-'.
    struct { std::vector<std::uint8_t> bytes; int want; const char* what; } cases[] = {
        {{'q'}, 'Q', "q"}, {{'Q'}, 'Q', "Q"}, {{'z'}, 'Z', "z"}, {{'7'}, '7', "7"},
        {{0, scan::up}, '-', "Up"}, {{'-'}, '-', "-"},
        {{0, scan::down}, '+', "Down"}, {{'+'}, '+', "+"},
        {{0, scan::pgup}, 'U', "PgUp"}, {{'u'}, 'U', "u"}, {{'U'}, 'U', "U"},
        {{0, scan::pgdn}, 'P', "PgDn"}, {{'p'}, 'P', "p"}, {{'P'}, 'P', "P"},
        {{0, scan::f1}, 0, "F1"}, {{0, scan::f10}, 0, "F10"}, {{0, scan::f11}, 0, "F11"},
        {{0, scan::f12}, 0, "F12"}, {{0, scan::home}, 0, "Home"}, {{0, scan::end}, 0, "End"},
        {{0, scan::left}, 0, "Left"}, {{0, scan::right}, 0, "Right"}, {{0, scan::del}, 0, "Del"},
        {{0x0D}, 0x0D, "Enter"}, {{0x1B}, 0x1B, "Esc"}, {{0x03}, 0x03, "Ctrl-C"},
        {{0x1A}, 0x1A, "Ctrl-Z"},
        // the top bit goes first: E1h is "a" made upper case; 80h starts an extended key
        {{0xE1}, 'A', "E1h"}, {{0xF0}, 'P', "F0h"},
        {{0x80, scan::up}, '-', "80h Up"}, {{0x80, 'H'}, '-', "80h H"}, {{0x80, 'A'}, 0, "80h A"},
        {{0, 0x80 | scan::pgdn}, 'P', "00h D1h"},
    };
    for (const auto& c : cases) {
        pc::keyboard::push_bytes(c.bytes);
        EXPECT_EQ(get_key(), c.want) << c.what;
        // Both bytes of an extended key must be taken; a scan code left in the queue would be read
        // as the next case's key.
        EXPECT_EQ(pc::keyboard::pending(), 0u) << c.what;
    }
}

TEST_F(Sys, GetKeyTakesCtrlCWithoutEndingAndLaterOutputStillWorks) {
    pc::keyboard::push(0x03);
    pc::keyboard::push('x');
    EXPECT_NO_THROW(EXPECT_EQ(get_key(), 0x03));
    EXPECT_EQ(get_key(), 'X');
}

// --- current directory ----------------------------------------------------------

TEST_F(Sys, GetCwdInTheRootAndInASubdirectory) {
    tree.dir("DOS/UTIL");
    reboot();
    char buf[cwd_size];
    get_cwd(buf);
    EXPECT_STREQ(buf, "\\");
    // 3Bh changes the directory and a clear carry means success. It is asserted, since the
    // comparison below means nothing if the change failed.
    ASSERT_EQ(dos_call(0x3B, addr("\\DOS\\UTIL")) & pc::carry_flag, 0);
    get_cwd(buf);
    EXPECT_STREQ(buf, "\\DOS\\UTIL");
}

TEST_F(Sys, GetCwdHoldsTheLongestDirectoryWholeAndWritesNoFurther) {
    // Eight components of 7 characters: 63 characters below the root.
    std::string dos_path, host_path;
    // Each name, DIR1000 to DIR1007, adds 7 characters and a backslash, so eight of them make 64
    // with the leading backslash. The host path takes no leading slash.
    for (int i = 0; i < 8; ++i) {
        std::string name = "DIR" + std::to_string(1000 + i);
        dos_path += "\\" + name;
        host_path += (i ? "/" : "") + name;
    }
    ASSERT_EQ(dos_path.size(), 64u);
    tree.dir(host_path);
    reboot();
    ASSERT_EQ(dos_call(0x3B, addr(dos_path.c_str())) & pc::carry_flag, 0);

    // Eight bytes of '#' follow the part get_cwd may use. A write past cwd_size would change them,
    // and a missing terminator would let '#' into the string compared below.
    char guarded[cwd_size + 8];
    std::memset(guarded, '#', sizeof guarded);
    get_cwd(guarded);
    EXPECT_EQ(std::string(guarded), dos_path);
    for (std::size_t i = cwd_size; i < sizeof guarded; ++i) EXPECT_EQ(guarded[i], '#') << i;
}

// --- handles --------------------------------------------------------------------

TEST_F(Sys, XopenOfAMissingFilePrintsErrorTwo) {
    // The message starts at the cursor and ends with a new line, hence row 6, column 0 afterwards.
    // Failure is returned as 0, and DOS error 2 is "file not found".
    set_cursor(5, 0);
    EXPECT_EQ(xopen("\\NOSUCH.TXT", "rb"), 0);
    EXPECT_EQ(row(5), "error from xopen is 2");
    EXPECT_EQ(cursor(), std::make_pair(6, 0));
}

TEST_F(Sys, XopenPastTheLastHandlePrintsErrorFour) {
    tree.file("A.TXT", "a");
    reboot();
    int opened = 0;
    set_cursor(3, 0);
    // Nothing is closed, so the handles run out: 0 to 4 are the standard ones, which leaves 5 to
    // 19. Successful opens print nothing, so the message of the failed one lands on row 3.
    for (int h; (h = xopen("\\A.TXT", "rb")) != 0; ++opened) EXPECT_GE(h, 5);
    EXPECT_EQ(opened, 15);  // handles 5 to 19
    EXPECT_EQ(row(3), "error from xopen is 4");
}

TEST_F(Sys, XreadInPiecesOf128) {
    std::string text;
    // The pattern repeats every 43 characters, which does not divide 128, so a piece read twice or
    // out of place would not match.
    for (int i = 0; i < 300; ++i) text += static_cast<char>('0' + i % 43);
    tree.file("DATA.BIN", text);
    reboot();
    int h = xopen("\\DATA.BIN", "rb");
    ASSERT_NE(h, 0);
    char buf[128];
    std::string got;
    // 300 bytes come as 128 + 128 + 44. The end of the file is then a count of 0, distinct from
    // the -1 of a failed read.
    for (int want : {128, 128, 44, 0}) {
        int n = xread(h, buf, 128);
        ASSERT_EQ(n, want);
        // Appended by count, as after the short read the rest of buf still holds bytes of the
        // piece before.
        got.append(buf, n);
    }
    EXPECT_EQ(got, text);
    xclose(h);
    EXPECT_EQ(xread(h, buf, 128), -1);  // closed: DOS refuses the handle
}

// --- finds ----------------------------------------------------------------------

TEST_F(Sys, FindFirstInASubdirectoryListsDotEntries) {
    tree.file("SUB/ONE.TXT", "1");
    reboot();
    ASSERT_EQ(dos_call(0x3B, addr("\\SUB")) & pc::carry_flag, 0);
    find_block block{};
    // 1Ah sets the transfer address, so it has to come before the first find; each find then
    // refills this same block.
    dos_fn(0x1A, addr(&block));
    std::vector<std::pair<std::string, int>> seen;
    for (int r = find_first(); r == 0; r = find_next()) seen.emplace_back(block.name, block.attr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("."), 0x10));
    EXPECT_EQ(seen[1], std::make_pair(std::string(".."), 0x10));
    EXPECT_EQ(seen[2].first, "ONE.TXT");
}

TEST_F(Sys, FindFirstInAnEmptyRootFindsNothing) {
    find_block block{};
    dos_fn(0x1A, addr(&block));
    // The root has no "." and ".." entries, so unlike an empty subdirectory it gives no match at
    // all.
    EXPECT_NE(find_first(), 0);
}

TEST_F(Sys, FindFirstFindsDirectoriesAndHiddenEntries) {
    tree.dir("DIR");
    tree.file("HID.TXT", "h");
    // 22h is hidden (02h) plus archive (20h). The attribute is kept in an extended attribute of
    // the host file, so the test is skipped where the host cannot store one.
    if (!tree.dosattrib("HID.TXT", "0x22")) GTEST_SKIP() << "no user xattrs here";
    reboot();
    find_block block{};
    dos_fn(0x1A, addr(&block));
    std::vector<std::pair<std::string, int>> seen;
    for (int r = find_first(); r == 0; r = find_next()) seen.emplace_back(block.name, block.attr);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"DIR", 0x10}, {"HID.TXT", 0x22}}));
}

// One entry by its full path, whatever mask and error code earlier calls left behind;
// find_path refills the block find_entry pointed the transfer address at.
TEST_F(Sys, FindEntryAndFindPathLookUpOneEntry) {
    tree.dir("DIR");
    tree.file("HID.TXT", "hidden");
    tree.file("SUB/ONE.TXT", "12345");
    if (!tree.dosattrib("HID.TXT", "0x22")) GTEST_SKIP() << "no user xattrs here";
    reboot();
    struct {
        const char* path;
        bool found;
        const char* name;
        int attr;
        std::uint32_t size;
    } cases[] = {
        {"\\DIR", true, "DIR", 0x10, 0},
        {"\\HID.TXT", true, "HID.TXT", 0x22, 6},
        {"\\SUB\\ONE.TXT", true, "ONE.TXT", 0x20, 5},
        {"\\NONE.TXT", false, "", 0, 0},
        {"\\NODIR\\ONE.TXT", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (auto c : cases) {
        // Stale values on purpose: an error code in AX and an empty mask in CX. With that mask DOS
        // would pass over the directory and the hidden file, so find_entry has to set its own.
        dos_regs.ax = 0x12;
        dos_regs.cx = 0;
        find_block block{};
        EXPECT_EQ(find_entry(block, c.path), c.found) << c.path;
        // The block starts zeroed, so for a path that is not found these checks also show that
        // nothing was written to its name, attribute or size.
        EXPECT_STREQ(block.name, c.name) << c.path;
        EXPECT_EQ(block.attr, c.attr) << c.path;
        const std::uint32_t size = block.size;  // packed: read, never bound by reference
        EXPECT_EQ(size, c.size) << c.path;
    }
    find_block block{};
    ASSERT_TRUE(find_entry(block, "\\HID.TXT"));
    // Cleared again because find_entry may have left a usable mask; finding \DIR now shows that
    // find_path sets one itself.
    dos_regs.cx = 0;
    EXPECT_TRUE(find_path("\\DIR"));
    EXPECT_STREQ(block.name, "DIR");
    EXPECT_FALSE(find_path("\\NONE.TXT"));
}

// --- register block -------------------------------------------------------------

TEST_F(Sys, DosRegsKeepWhatACallDoesNotAnswerThrough) {
    tree.dir("SUB");
    reboot();
    find_block block{};
    dos_fn(0x1A, addr(&block));
    ASSERT_EQ(find_first(), 0);
    // 37h is read-only 01h, hidden 02h, system 04h, directory 10h and archive 20h; only the volume
    // label, 08h, is left out.
    EXPECT_EQ(dos_regs.cx, 0x37);
    // A direct find relies on the mask left in CX: without 37h a directory is not found.
    EXPECT_EQ(dos_call(0x4E, addr("\\SUB")) & pc::carry_flag, 0);
    EXPECT_STREQ(block.name, "SUB");
    dos_regs.cx = 0;
    EXPECT_NE(dos_call(0x4E, addr("\\SUB")) & pc::carry_flag, 0);
    EXPECT_EQ(dos_regs.ax, 0x12);

    // dos_fn neither reads nor writes the block.
    dos_regs.bx = 0x1234;
    dos_regs.si = 0x5678;
    // This call succeeds, yet AX must still hold the 12h of the failed find above, just as BX and
    // SI keep their markers.
    dos_fn(0x3B, addr("\\SUB"));
    EXPECT_EQ(dos_regs.bx, 0x1234);
    EXPECT_EQ(dos_regs.si, 0x5678u);
    EXPECT_EQ(dos_regs.ax, 0x12);
}

// The error code of a failed call stays in dos_regs.AX and goes into the next
// dos_call as AL; a find that then succeeds must still report success.
TEST_F(Sys, FindFirstAfterAFailedCallStillFinds) {
    tree.file("SUB/ONE.TXT");
    reboot();
    find_block block{};
    dos_fn(0x1A, addr(&block));
    EXPECT_NE(dos_call(0x3B, addr("\\NOWHERE")) & pc::carry_flag, 0);
    ASSERT_EQ(dos_regs.ax, 0x03);
    EXPECT_EQ(find_first(), 0);
    EXPECT_STREQ(block.name, "SUB");
    // An empty directory's failed find leaves 12h behind.
    tree.dir("EMPTY");
    reboot();
    // Set again after the reboot, before any find relies on it.
    dos_fn(0x1A, addr(&block));
    ASSERT_EQ(dos_call(0x3B, addr("\\EMPTY")) & pc::carry_flag, 0);
    ASSERT_EQ(find_first(), 0);  // "."
    ASSERT_EQ(find_next(), 0);   // ".."
    EXPECT_NE(find_next(), 0);
    // Put in by hand, so the case does not hang on what the calls above left in AX. The directory
    // is then changed with dos_fn, which leaves the block alone, so 12h is still there when
    // find_first runs.
    dos_regs.ax = 0x12;
    dos_fn(0x3B, addr("\\SUB"));
    EXPECT_EQ(find_first(), 0);
    EXPECT_STREQ(block.name, ".");
}

TEST_F(Sys, DosFnReturnsAlAndDosCallTheCarry) {
    // One failure seen both ways: dos_fn returns the error code itself, while dos_call returns the
    // flags and leaves the code in dos_regs.ax. Code 3 is "path not found".
    EXPECT_EQ(dos_fn(0x3B, addr("\\NOWHERE")), 0x03);
    EXPECT_NE(dos_call(0x3B, addr("\\NOWHERE")) & pc::carry_flag, 0);
    EXPECT_EQ(dos_regs.ax, 0x03);
}

}  // namespace
