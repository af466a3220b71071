// The terminal front end: the 80x25 screen drawn through ncurses, keys read from it.
//
// The terminal is taken over on the first touch (or key request), never before, so a run
// that ends at once leaves it untouched; it is given back on every end, signals and fatal
// errors included. While the terminal is smaller than 80x25 a notice stands instead of
// the screen and every key typed is dropped, never queued, even when read only after
// the terminal grew again.
#pragma once
#include <string>

#include "pc/front.h"

namespace pc::term {

// The terminal could not be taken over; message says why (no prefix).
struct unavailable {
    std::string message;
};

struct terminal : frontend {
    ~terminal() override;
    void touch() override;
    void screen_changed() override;
    void poll_keys() override;
    void wait_key() override;
    void beep() override;
    // During long work: redraws a changed screen and notices a resize, each at most a
    // few dozen times a second. Does nothing until the terminal is taken over.
    void tick() override;
    void close();  // give the terminal back, if it was taken
};

// The notice shown while the terminal is too small: its size, how to go on and how to
// leave, wrapped into lines of at most width characters joined by "\n".
std::string small_notice(int width, int height);

}  // namespace pc::term
