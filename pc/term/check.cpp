// Whether the terminal named by TERM can show a full screen, asked of terminfo before
// curses takes anything over, so a refusal leaves the terminal untouched.
//
// Kept apart from the rest of the front end: term.h defines a macro for every
// capability name, which no other file should see.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pc/term/internal.h"

namespace pc::term {

std::string unusable_terminal() {
    const char* type = std::getenv("TERM");
    if (!type || !*type)
        return "cannot open the terminal: TERM is not set (it names the terminal's type, "
               "such as xterm-256color; --keys runs without a terminal)";
    const std::string name = type;
    const std::string cannot = "cannot use the terminal of type " + name +
                               ": it cannot place the cursor or clear the screen, which a "
                               "full-screen program needs (--keys runs without a terminal)";
    int err = 0;
    if (setupterm(name.c_str(), STDOUT_FILENO, &err) != OK) {
        if (err == 0) return "cannot open the terminal: no terminfo entry for TERM=" + name;
        if (err < 0) return "cannot open the terminal: no terminfo database for TERM=" + name;
        return cannot;  // a hardcopy terminal
    }
    const auto has = [](const char* cap) {
        char* s = tigetstr(cap);
        return s != nullptr && s != reinterpret_cast<char*>(-1) && *s;
    };
    const bool usable = has("cup") && has("clear");
    del_curterm(cur_term);
    return usable ? std::string() : cannot;
}

}  // namespace pc::term
