// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/video/screen.h"

namespace pc::video {
namespace { cell cells[rows][cols]; int crow, ccol; }
void reset() { for (auto& r : cells) for (auto& c : r) c = cell{}; crow = ccol = 0; }
const cell& at(int row, int col) { return cells[row][col]; }
void put(int row, int col, cell c) { cells[row][col] = c; }
int cursor_row() { return crow; }
int cursor_col() { return ccol; }
void set_cursor(int row, int col) { crow = row; ccol = col; }
void bios(regs&) {}
void teletype(std::uint8_t) {}
}  // namespace pc::video
