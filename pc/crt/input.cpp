// The stand-in's console face for the word input (words.cpp): bytes from the console
// device's line input, the echo straight onto the screen.
#include "pc/crt/words.h"
#include "pc/dos/console.h"
#include "pc/video/screen.h"

namespace pc::crt::console {

bool line_byte(std::uint8_t& b) { return dos::stdin_line_byte(b); }
bool keyboard() { return dos::stdin_is_keyboard(); }
int row() { return video::cursor_row(); }
int col() { return video::cursor_col(); }
void teletype(std::uint8_t b) { video::teletype(b); }
void put_here(std::uint8_t b) {
    const int r = video::cursor_row(), c = video::cursor_col();
    video::put(r, c, {b, video::at(r, c).attr});
}

}  // namespace pc::crt::console
