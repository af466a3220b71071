// The stand-in's screen as the tests read and write it: rows as text (the code page 437
// bytes of their cells) and text written straight into cells. Reading and writing go
// through pc::video, so a front end that is set sees the writes.
#pragma once
#include <cstdint>
#include <string>

namespace support {

// All 80 cells of a row, trailing blanks kept.
std::string row_cells(int r);
// A row from column from, trailing blanks removed.
std::string row_text(int r, int from = 0);
// The spellings of row_text that the program's suites use.
inline std::string row(int r) { return row_text(r); }
inline std::string row_from(int r, int col) { return row_text(r, col); }

// Writes text into the cells of row r from column col up to the end of the row.
void write_text(int r, int col, const std::string& text, std::uint8_t attr = 0x07);

}  // namespace support
