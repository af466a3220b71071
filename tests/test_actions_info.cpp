// The information line and full paths: the line's columns from raw entry fields, the
// line of real copies on a fixture drive, and the Attribute command on a page.
#include <gtest/gtest.h>
#include <cstring>
#include "actions/actions.h"
#include "pc/crt/stdio.h"
#include "pc/machine.h"
#include "support/actions_fixture.h"

using namespace vardolin;
using actions_test::drive_fixture;
using support::row;
using support::row_from;

namespace {

// Packs a time as DOS stores it: hours from bit 11, minutes from bit 5, seconds halved in the low
// five bits. 14:05:38 gives 14<<11 | 5<<5 | 19, which is 0x70B3; an odd second is lost in the
// halving.
constexpr std::uint16_t dos_time(int h, int m, int s) {
    return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2);
}
// Packs a date with the years since 1980 from bit 9, the month from bit 5 and the day below. 7
// March 1987 gives 7<<9 | 3<<5 | 7, which is 0x0E67. Seven bits of year end at 2107, the latest
// year used below.
constexpr std::uint16_t dos_date(int y, int mo, int d) {
    return static_cast<std::uint16_t>((y - 1980) << 9 | mo << 5 | d);
}

struct info_case {
    std::uint8_t attr;
    std::uint16_t time, date;
    std::uint32_t size;
    const char* line;
};

}  // namespace

TEST(InfoLine, ColumnsFromRawFields) {
    // The letters are packed to the right of a five-column field in the order R, H, S, A, so 0x21
    // gives "   RA". The year is printed less 1900, so 2000 shows as 100 and 2107 as 207, which
    // pushes the rest of the line right by one. Hours 0 and 12 both print as 12, with am and pm
    // telling them apart.
    const info_case cases[] = {
        {0x21, dos_time(14, 5, 38), dos_date(1987, 3, 7), 880,
         "   RA  3/ 7/87 02:05:38pm        880"},
        {0x00, dos_time(0, 0, 0), dos_date(1980, 1, 1), 0,
         "       1/ 1/80 12:00:00am          0"},
        {0x27, dos_time(12, 0, 0), dos_date(1999, 12, 31), 65536,
         " RHSA 12/31/99 12:00:00pm      65536"},
        {0x01, dos_time(13, 0, 0), dos_date(2000, 12, 31), 4294967295u,
         "    R 12/31/100 01:00:00pm 4294967295"},
        {0x20, dos_time(23, 59, 58), dos_date(2107, 12, 31), 1,
         "    A 12/31/207 11:59:58pm          1"},
        {0x18, dos_time(9, 5, 4), dos_date(1987, 5, 9), 123,  // directory and volume: no letter
         "       5/ 9/87 09:05:04am        123"},
        {0xFF, 29, dos_date(1987, 10, 10), 65535,              // seconds field 29 is 58
         " RHSA 10/10/87 12:00:58am      65535"},
        {0x06, dos_time(11, 59, 0), dos_date(2000, 1, 1), 4096,
         "   HS  1/ 1/100 11:59:00am       4096"},
    };
    for (const info_case& c : cases) {
        // Each case needs a blank row 5, as the lines differ in length and the rest of a longer
        // one would show after a shorter one. The longest here is 37 characters, from column 40 to
        // 76, so it does not wrap.
        pc::machine_reset();
        set_cursor(5, 40);
        print_info(c.attr, c.time, c.date, c.size);
        EXPECT_EQ(row_from(5, 40), c.line) << "size " << c.size;
        EXPECT_EQ(row(5).substr(0, 40), std::string(40, ' ')) << "nothing left of column 40";
        // The line ends by moving to the start of the next row, so a caller that prints several
        // must place the cursor before each.
        EXPECT_EQ(actions_test::cursor_row(), 6);
        EXPECT_EQ(actions_test::cursor_col(), 0);
    }
}

TEST(FullPath, RootTakesNoSecondBackslash) {
    char out[full_path_size];
    full_path("\\", "A.TXT", out);
    EXPECT_STREQ(out, "\\A.TXT");
    full_path("\\DOS", "A.TXT", out);
    EXPECT_STREQ(out, "\\DOS\\A.TXT");
    full_path("\\DOS\\UTIL", "README", out);
    EXPECT_STREQ(out, "\\DOS\\UTIL\\README");
}

TEST(FullPath, LongestFitsAndNothingIsWrittenPastTheBuffer) {
    // 63 characters of directory, the backslash and a 12-character name: 76 and a NUL.
    std::string dir;
    while (dir.size() < 63) dir += "\\ABCDEFGH";
    // Seven parts of nine characters already make 63; the resize keeps that length should the part
    // above ever change.
    dir.resize(63);
    // The guard lies directly behind the buffer, as char arrays need no padding between them, so a
    // write past the end changes one of its marks.
    struct {
        char out[full_path_size];
        char guard[8];
    } buf;
    std::memset(&buf, '#', sizeof buf);
    full_path(dir.c_str(), "ABCDEFGH.TXT", buf.out);
    EXPECT_EQ(std::string(buf.out), dir + "\\ABCDEFGH.TXT");
    EXPECT_EQ(std::strlen(buf.out), 76u);
    EXPECT_EQ(std::string(buf.guard, 8), "########");

    // One more character would not fit: no path at all rather than a cut one.
    std::memset(&buf, '#', sizeof buf);
    // The directory is now 64 characters, so the path would be 64 + 1 + 12 = 77 and need 78 bytes
    // with its NUL.
    full_path((dir + "X").c_str(), "ABCDEFGH.TXT", buf.out);
    EXPECT_STREQ(buf.out, "");
    EXPECT_EQ(std::string(buf.guard, 8), "########");
}

TEST(ShowInfo, CopiesInTheRootAndASubdirectory) {
    drive_fixture fx;
    fx.dir("DOS");
    fx.file("A.TXT", std::string(880, 'x'));
    fx.file("DOS/A.TXT", "");
    fx.mtime("A.TXT", 1987, 3, 7, 14, 5, 38);
    fx.mtime("DOS/A.TXT", 2000, 12, 31, 0, 0, 1);  // odd seconds go down to even
    // No DOS attribute is stored for this file: the R expected below comes from the cleared host
    // write bits, and the A is what a plain file shows by default.
    fx.read_only("A.TXT");
    // 0x26 is archive 0x20, system 0x04 and hidden 0x02, shown as HSA.
    fx.dosattrib("DOS/A.TXT", "0x26");
    dup_group* g = fx.group("A.TXT", {"\\", "\\DOS"});

    set_cursor(3, 40);
    show_info(*g, g->dirs[0]);
    set_cursor(4, 40);
    show_info(*g, g->dirs[1]);
    EXPECT_EQ(row_from(3, 40), "   RA  3/ 7/87 02:05:38pm        880");
    EXPECT_EQ(row_from(4, 40), "  HSA 12/31/100 12:00:00am          0");
}

TEST(ShowInfo, LargeSizesShownWhole) {
    drive_fixture fx;
    fx.dir("B");
    // 65536 is the first size that needs more than 16 bits, and 4294967295 the largest that 32
    // bits hold, so a cut or signed size would print differently.
    fx.sparse("BIG.DAT", 65536);
    fx.sparse("B/BIG.DAT", 4294967295ull);
    fx.mtime("BIG.DAT", 1990, 6, 15, 12, 30, 0);
    fx.mtime("B/BIG.DAT", 1990, 6, 15, 12, 30, 0);
    dup_group* g = fx.group("BIG.DAT", {"\\", "\\B"});
    set_cursor(3, 40);
    show_info(*g, g->dirs[0]);
    set_cursor(4, 40);
    show_info(*g, g->dirs[1]);
    EXPECT_EQ(row_from(3, 40), "    A  6/15/90 12:30:00pm      65536");
    EXPECT_EQ(row_from(4, 40), "    A  6/15/90 12:30:00pm 4294967295");
}

TEST(ShowInfo, ACopyTheFindDoesNotReachSaysSo) {
    drive_fixture fx;
    fx.dir("DOS");
    fx.file("A.TXT", "a");
    // The two misses differ: \DOS exists without the file, while \GONE is no directory at all.
    // Both must give the same message.
    dup_group* g = fx.group("A.TXT", {"\\", "\\DOS", "\\GONE"});
    for (int s = 0; s < 3; ++s) {
        set_cursor(static_cast<std::int16_t>(3 + s), 40);
        show_info(*g, g->dirs[s]);
    }
    // Just the attribute letters are compared, because no time was set on this file and its date
    // is that of the run.
    EXPECT_EQ(row_from(3, 40).substr(0, 6), "    A ");
    EXPECT_EQ(row_from(4, 40), "File not found");
    EXPECT_EQ(row_from(5, 40), "File not found");
}

TEST(AttributeCommand, LinesBesideEachDirectoryAndTheGroupBecomesTheAnchor) {
    drive_fixture fx;
    fx.dir("A");
    fx.dir("B");
    for (const char* p : {"A/X.TXT", "B/X.TXT", "X.TXT", "A/Y.TXT", "Y.TXT"}) {
        fx.file(p, "12345");
        fx.mtime(p, 1987, 5, 9, 9, 5, 4);
    }
    fx.file("A/Z.TXT", "");
    fx.file("Z.TXT", "");
    dup_group* x = fx.group("X.TXT", {"\\", "\\A", "\\B"});
    dup_group* y = fx.group("Y.TXT", {"\\", "\\A"});
    dup_group* z = fx.group("Z.TXT", {"\\", "\\A"});
    drive_fixture::link({x, y, z});
    browser b;
    // X.TXT takes row 2 and its three directories rows 3 to 5, which puts Y.TXT on row 6.
    actions_test::open_browser(b, x, 6);  // Y.TXT's name line
    ASSERT_EQ(row(6), "     Y.TXT");

    cmd_attribute(b);
    // The anchor moves to Y.TXT's group while the page on screen still starts with X.TXT, and the
    // cursor row stays as it was.
    EXPECT_EQ(b.anchor, y);
    EXPECT_EQ(b.cur_row, 6);
    // Eight spaces, the backslash and 31 more spaces make 40, the column where the information
    // line begins.
    EXPECT_EQ(row(7), "        \\" + std::string(31, ' ') + "    A  5/ 9/87 09:05:04am          5");
    EXPECT_EQ(row_from(8, 40), "    A  5/ 9/87 09:05:04am          5");
    EXPECT_EQ(row(9), "     Z.TXT") << "the page is not redrawn, the next group untouched";
    EXPECT_EQ(row_from(3, 40), "") << "other groups get no line";
    EXPECT_EQ(actions_test::cursor_row(), 6);
    EXPECT_EQ(actions_test::cursor_col(), 5);
    EXPECT_NE(row(23).find("Attribute"), std::string::npos);
}

TEST(AttributeCommand, NothingOnADirectoryLineOrAnEmptiedGroup) {
    drive_fixture fx;
    fx.dir("A");
    fx.file("X.TXT", "1");
    fx.file("A/X.TXT", "1");
    dup_group* x = fx.group("X.TXT", {"\\", "\\A"});
    browser b;
    actions_test::open_browser(b, x, 3);
    // The cursor is parked away from the page, so that any redraw of the command line, which moves
    // it back to the current row, would be noticed.
    set_cursor(10, 10);
    cmd_attribute(b);
    EXPECT_EQ(row_from(3, 40), "");
    EXPECT_EQ(row_from(4, 40), "");
    EXPECT_EQ(actions_test::cursor_row(), 10) << "the command line was not drawn again";
    EXPECT_EQ(actions_test::cursor_col(), 10);

    // Every directory gone: only the command line again.
    x->count = 0;
    // Row 2 is a name line, so the command does run: it has no directory to describe but still
    // puts the cursor back at row 2, column 5.
    b.cur_row = 2;
    cmd_attribute(b);
    EXPECT_EQ(row_from(3, 40), "");
    EXPECT_EQ(actions_test::cursor_row(), 2);
    EXPECT_EQ(actions_test::cursor_col(), 5);
}
