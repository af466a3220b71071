// Windows of the screen as the BIOS scroll services see them; shared by the cell memory
// and INT 10h, not part of the screen's face.
//
// Invariant of a window from clamp_window: 0 <= top <= bottom <= 24, 0 <= left <= right <= 79.
#pragma once
#include <cstdint>

namespace pc::video {

struct window {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// Any corners -> a window on the screen: each clamped, then bottom/right no less than
// top/left.
window clamp_window(int top, int left, int bottom, int right);

// Moves the window's contents by lines rows (up or down), the freed rows blank in fill.
// lines 0, or more than the window's height, blanks the whole window. Does not tell
// the front end; the caller does.
void scroll(const window& w, int lines, std::uint8_t fill, bool up);

}  // namespace pc::video
