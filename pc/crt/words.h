// The word input's rules, one source for both machines (words.cpp): lines read a byte
// at a time, their echo, and the words taken from them. Each machine supplies the
// console face below: where bytes come from and how the echo reaches the screen.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc::crt {

// The longest line kept: a word cut there counts as too long, the rest of the line is
// dropped, so a cut word is never taken for the one that was typed. On DOS the line
// shares the 64 KB data segment; on the host it holds more than any key script can type
// (1 MiB), so there no line is ever cut.
constexpr std::size_t line_size = sizeof(void*) >= 8 ? std::size_t{1} << 20 : 256;

namespace console {
// One byte of standard input for line input, where a keyboard Ctrl-C ends the run;
// false at the end of a redirected file.
bool line_byte(std::uint8_t& b);
// Whether standard input is the keyboard, whose keys are echoed.
bool keyboard();
// The cursor, display page 0.
int row();
int col();
// Teletype output at the cursor: BS moves left, BEL rings, CR and LF move, every other
// byte is written as its glyph and the cursor advances.
void teletype(std::uint8_t b);
// b written at the cursor, its cell's attribute kept, the cursor left where it is.
void put_here(std::uint8_t b);
}  // namespace console

void reset_input();  // no unread rest of line, not at end of file

}  // namespace pc::crt
