// Code page 437 as Unicode: the glyph of every byte, for the terminal and the headless
// dump alike, and the way back for typed characters.
//
// Bytes 20h-FFh come from iconv; 00h-1Fh and 7Fh, which iconv leaves as control codes,
// are the PC's glyphs (00h shows as a blank).
#pragma once
#include <cstdint>
#include <string>

namespace pc::term {

char32_t cp437_glyph(std::uint8_t byte);
void append_utf8(std::string& out, char32_t c);
// The byte that shows c, for printable bytes only (20h-7Eh, 80h-FFh). False for none.
bool cp437_byte(char32_t c, std::uint8_t& out);

}  // namespace pc::term
