// The terminal front end: the 80x25 screen drawn through ncurses, keys read from it.
//
// The terminal is taken over on the first touch (or key request), never before, so a run
// that ends at once leaves it untouched; it is given back on every end, signals and fatal
// errors included. While the terminal is smaller than 80x25 a notice stands instead of
// the screen and every key typed is dropped.
#pragma once
#include <string>

#include "pc/machine.h"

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
    void close();  // give the terminal back, if it was taken
};

// Called often during long work: redraws a changed screen and notices a resize, each at
// most a few dozen times a second. Does nothing unless a terminal is taken over.
void heartbeat();

// The notice shown while the terminal is too small.
std::string small_notice(int width, int height);

}  // namespace pc::term
