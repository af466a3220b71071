// The ncurses front end itself: taking the terminal over on first use, and the front
// end's calls, each handed to the room that does the work (internal.h).
//
// Invariant: `screen` is set from the take-over until close(); one terminal per process,
// so its state lives in these files, where the signal, terminate and exit handlers can
// reach it whatever the end.
#define NCURSES_WIDECHAR 1
#include "pc/term/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "pc/keyboard/keyboard.h"
#include "pc/term/internal.h"

namespace pc::term {
namespace {

SCREEN* screen = nullptr;

void take_over() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw unavailable{
            "cannot open the terminal: standard input and output must be a terminal "
            "(--keys runs without one)"};
    if (std::string why = unusable_terminal(); !why.empty()) throw unavailable{why};
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    save_handlers();
    screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        const char* t = std::getenv("TERM");
        throw unavailable{std::string("cannot open the terminal of type \"") + (t ? t : "") +
                          "\""};
    }
    set_term(screen);
    hold();
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(1);
    start_drawing();
}

}  // namespace

terminal::~terminal() { close(); }

void terminal::touch() {
    if (!screen) take_over();
}

void terminal::screen_changed() { screen_dirty(); }

void terminal::poll_keys() {
    touch();
    follow_size();
    while (read_event(0)) {
    }
}

void terminal::wait_key() {
    touch();
    check_size();
    draw();
    while (keyboard::pending() == 0)
        if (!read_event(100)) check_size();
}

void terminal::beep() {
    touch();
    ::beep();
}

void terminal::tick() {
    if (held()) catch_up();
}

void terminal::close() {
    if (!screen) return;
    give_back();
    delscreen(screen);
    screen = nullptr;
    restore_handlers();
}

}  // namespace pc::term
