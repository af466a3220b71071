// Internal to the terminal front end: how its rooms reach each other. signals.cpp owns
// whether curses holds the terminal and gives it back on every end; draw.cpp owns the
// picture (cells, colours, the too-small notice, the size); input.cpp moves keys from
// curses into the key queue; check.cpp asks terminfo whether the terminal will do;
// terminal.cpp takes the terminal over and is the front end.
#pragma once
#include <string>

namespace pc::term {

// check.cpp
std::string unusable_terminal();  // why TERM cannot show a full screen; empty if it can

// signals.cpp
void save_handlers();     // before curses puts in its own, so close() undoes both
void hold();              // curses now owns the terminal: give it back on any end
bool held();              // exactly while curses owns the terminal
void give_back();         // endwin, once, if held; safe in a signal handler
void restore_handlers();  // the handlers saved, after the terminal was given back
[[noreturn]] void end_as_interrupted();  // give back, then end as SIGINT does

// draw.cpp
void start_drawing();          // colours of this terminal, not small, drawn at once
void draw();                   // the whole picture now, if held
void check_size(bool force = false);  // follow a resize; redraw at once on a change
bool too_small();              // the notice stands instead of the screen
void screen_dirty();           // the cells changed: redraw unless one was just drawn
void follow_size();            // check_size() unless it ran within a frame
void catch_up();               // follow_size(), and redraw a dirty screen, both rate-limited

// input.cpp
bool read_event(int timeout_ms);  // one event within timeout_ms (0: only what is there)
void discard_input();             // drop whatever was typed and not read yet

}  // namespace pc::term
