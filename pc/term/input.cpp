// Keys from curses into the key queue, through the key map.
//
// Invariant: while the terminal is too small every key read is thrown away but Ctrl-C,
// which ends the run as SIGINT would, and a resize is taken as it comes, so the notice
// and the screen follow at once.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cstdint>

#include "pc/keyboard/keyboard.h"
#include "pc/term/internal.h"
#include "pc/term/keys.h"

namespace pc::term {

void discard_input() {
    nodelay(stdscr, TRUE);
    wint_t ch;
    while (wget_wch(stdscr, &ch) != ERR) {
    }
    flushinp();
}

bool read_event(int timeout_ms) {
    wtimeout(stdscr, timeout_ms);
    wint_t ch = 0;
    int r = wget_wch(stdscr, &ch);
    if (r == ERR) return false;
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
        check_size(true);
        return true;
    }
    if (too_small()) {
        // The notice's way out: Ctrl-C, which the screen's program would take as a key.
        if (r != KEY_CODE_YES && ch == 0x03) end_as_interrupted();
        return true;  // a blind keystroke is dropped
    }
    for (std::uint8_t b : key_bytes(r == KEY_CODE_YES, static_cast<std::uint32_t>(ch)))
        keyboard::push(b);
    return true;
}

}  // namespace pc::term
