// The five screen operations over the video BIOS, display page 0.
//
// set_cursor and scroll_window clamp what they are given, so none of them can fail.
#include <algorithm>
#include "sys/sys.h"
#include "pc/regs.h"

namespace vardolin {

namespace {

// The video BIOS functions.
constexpr std::uint8_t bios_set_cursor = 0x02;
constexpr std::uint8_t bios_get_cursor = 0x03;
constexpr std::uint8_t bios_scroll_up = 0x06;    // the next function scrolls down
constexpr std::uint8_t bios_scroll_down = 0x07;

constexpr std::int16_t last_row = screen_rows - 1;
constexpr std::int16_t last_col = screen_cols - 1;

// AL and BH mean different things to different functions: for a scroll, AL is the line count and
// BH the fill attribute; for the cursor move, BH is the page.
void bios(std::uint8_t fn, std::uint8_t al, std::uint8_t bh, std::uint8_t bl,
          std::uint16_t cx, std::uint16_t dx) {
    pc::regs r;
    r.ax = pc::word(fn, al);
    r.bx = pc::word(bh, bl);
    r.cx = cx;
    r.dx = dx;
    pc::int10(r);
}

std::uint8_t byte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Does not clamp, so callers pass a row of 0 to 24 and a column of 0 to 79.
void move_cursor(std::int16_t row, std::int16_t col) {
    bios(bios_set_cursor, 0, 0, 0, 0, pc::word(byte(row), byte(col)));
}

}  // namespace

void set_cursor(std::int16_t row, std::int16_t col) {
    move_cursor(std::clamp<std::int16_t>(row, 0, last_row),
                std::clamp<std::int16_t>(col, 0, last_col));
}

// The column comes first here, the reverse of set_cursor.
void get_cursor(std::int16_t& col, std::int16_t& row) {
    pc::regs r;
    r.ax = pc::word(bios_get_cursor, 0);
    pc::int10(r);
    row = pc::dh(r);
    col = pc::dl(r);
}

// A scroll by 0 lines blanks its whole window, here one row high from the cursor to column 79
// (4Fh). At row 12, column 20 the corners are 0C14h and 0C4Fh. The cursor stays put.
void clear_eol() {
    std::int16_t col, row;
    get_cursor(col, row);
    bios(bios_scroll_down, 0, 0x07, 0, pc::word(byte(row), byte(col)),
         pc::word(byte(row), 0x4F));
}

void clear_screen() {
    // 184Fh is row 24, column 79, the bottom right corner. The scroll leaves the cursor alone,
    // hence the separate move.
    bios(bios_scroll_down, 0, 0x07, 0, 0x0000, 0x184F);
    move_cursor(0, 0);
}

// direction is added to the scroll-up function number, so it must be 0 for up or 1 for down; lines
// of 0 blanks the window.
void scroll_window(int lines, int attr, std::int16_t top, std::int16_t left,
                   std::int16_t bottom, std::int16_t right, int direction) {
    top = std::clamp<std::int16_t>(top, 0, last_row);
    if (bottom > last_row) bottom = last_row;
    // Relies on top being clamped already: rows 30 to 40 become 24 to 24, and a negative bottom
    // rises to top.
    if (bottom < top) bottom = top;
    left = std::clamp<std::int16_t>(left, 0, last_col);
    if (right > last_col) right = last_col;
    if (right < left) right = left;
    bios(byte(bios_scroll_up + direction), byte(lines), byte(attr), 0,
         pc::word(byte(top), byte(left)), pc::word(byte(bottom), byte(right)));
    move_cursor(top, left);
}

}  // namespace vardolin
