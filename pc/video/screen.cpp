// Cell memory and cursor of the 80x25 text screen, and teletype output.
//
// Invariants: the cursor is always on the screen; every change of cells or cursor is
// followed by front().screen_changed(), and every use first calls front().touch(), which
// is how the terminal front end knows to take the terminal (it keeps that call cheap).
#include "pc/video/screen.h"

#include <algorithm>

#include "pc/front.h"
#include "pc/video/window.h"

namespace pc::video {
namespace {

cell cells[rows][cols];
int crow = 0, ccol = 0;

int clamp_row(int r) { return std::clamp(r, 0, rows - 1); }
int clamp_col(int c) { return std::clamp(c, 0, cols - 1); }

// One row down; on the last row the whole screen moves up, the new bottom row blank
// in the attribute of the cell the cursor stands on.
void line_feed() {
    if (crow < rows - 1) {
        ++crow;
        return;
    }
    scroll({0, 0, rows - 1, cols - 1}, 1, cells[crow][ccol].attr, true);
}

}  // namespace

void reset() {
    for (auto& r : cells)
        for (auto& c : r) c = cell{};
    crow = ccol = 0;
    front().screen_changed();
}

const cell& at(int row, int col) { return cells[clamp_row(row)][clamp_col(col)]; }

void put(int row, int col, cell c) {
    front().touch();
    cells[clamp_row(row)][clamp_col(col)] = c;
    front().screen_changed();
}

int cursor_row() { return crow; }
int cursor_col() { return ccol; }

void set_cursor(int row, int col) {
    front().touch();
    crow = clamp_row(row);
    ccol = clamp_col(col);
    front().screen_changed();
}

window clamp_window(int top, int left, int bottom, int right) {
    window w;
    w.top = clamp_row(top);
    w.left = clamp_col(left);
    w.bottom = std::max(clamp_row(bottom), w.top);
    w.right = std::max(clamp_col(right), w.left);
    return w;
}

void scroll(const window& w, int lines, std::uint8_t fill, bool up) {
    const int height = w.bottom - w.top + 1;
    if (lines <= 0 || lines > height) lines = height;  // 0, or more than fits, blanks it
    // A whole row of blanks in the last fill asked for (07h, nearly always), copied from.
    static cell blanks[cols];
    static int blanks_attr = -1;
    if (blanks_attr != fill) {
        std::fill_n(blanks, cols, cell{' ', fill});
        blanks_attr = fill;
    }
    const int width = w.right - w.left + 1;
    // Row by row, in the order that reads each source row before it is overwritten.
    for (int k = 0; k < height; ++k) {
        const int r = up ? w.top + k : w.bottom - k;
        const int from = up ? r + lines : r - lines;
        cell* row = &cells[r][w.left];
        if (from >= w.top && from <= w.bottom)
            std::copy_n(&cells[from][w.left], width, row);
        else
            std::copy_n(blanks, width, row);
    }
}

namespace {

// One byte's effect on the cells and the cursor; false for BEL, which has none.
bool type(std::uint8_t ch) {
    switch (ch) {
    case 0x07:
        return false;
    case 0x08:
        if (ccol > 0) --ccol;
        break;
    case 0x0D:
        ccol = 0;
        break;
    case 0x0A:
        line_feed();
        break;
    default:
        cells[crow][ccol].ch = ch;
        if (++ccol == cols) {
            ccol = 0;
            line_feed();
        }
        break;
    }
    return true;
}

}  // namespace

void teletype(std::uint8_t ch) {
    front().touch();
    if (type(ch))
        front().screen_changed();
    else
        front().beep();
}

void teletype_text(const char* bytes, std::size_t n) {
    if (n == 0) return;
    front().touch();
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const auto ch = static_cast<std::uint8_t>(bytes[i]);
        if (ch >= 0x20 && ccol < cols - 1) {  // a glyph that does not wrap: most of them
            cells[crow][ccol++].ch = ch;
            changed = true;
        } else if (type(ch)) {
            changed = true;
        } else {
            front().beep();
        }
    }
    if (changed) front().screen_changed();
}

}  // namespace pc::video
