// The 80x25 text screen: cell memory, cursor, INT 10h and teletype output.
//
// Invariant: the cursor is always on the screen (row 0-24, column 0-79). Every change
// of cells or cursor tells the front end.
#pragma once
#include <cstddef>
#include <cstdint>
#include "pc/regs.h"

namespace pc::video {

constexpr int rows = 25;
constexpr int cols = 80;

struct cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
};

void reset();                              // power-on: blanks in 07h, cursor (0, 0)
const cell& at(int row, int col);          // row 0-24, col 0-79
void put(int row, int col, cell c);        // for tests and the console device
int cursor_row();
int cursor_col();
void set_cursor(int row, int col);         // clamped

void bios(regs& r);                        // INT 10h: 02h, 03h, 06h, 07h (0Eh teletype too)
void teletype(std::uint8_t ch);            // CR, LF, BS, BEL and glyphs, wrap, scroll at row 24
// Bytes as teletype writes them one by one; the front end is told once, at the end.
void teletype_text(const char* bytes, std::size_t n);

}  // namespace pc::video
