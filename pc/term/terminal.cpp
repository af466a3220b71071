// The ncurses front end. One terminal per process; its state lives here so the signal,
// terminate and exit handlers can give the terminal back whatever the end.
//
// Invariants: `active` is set exactly while curses owns the terminal; while `small`, the
// notice is shown and every key read is thrown away; keys typed while small are never
// queued, even when read only after the terminal grew again.
#define NCURSES_WIDECHAR 1
#include "pc/term/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "pc/keyboard/keyboard.h"
#include "pc/cp437.h"
#include "pc/term/keys.h"
#include "pc/video/screen.h"

namespace pc::term {
namespace {

using clock = std::chrono::steady_clock;
constexpr auto frame = std::chrono::milliseconds(33);  // about 30 redraws a second

SCREEN* screen = nullptr;
volatile std::sig_atomic_t active = 0;
bool small = false;
bool dirty = true;
clock::time_point last_draw{}, last_size_check{};

bool colors = false, colors16 = false;
short pairs[16][8];  // curses pair per (fg, bg); 0 unallocated, -1 none left
short next_pair = 1;

constexpr int exit_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int fatal_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction saved_exit[std::size(exit_signals)], saved_fatal[std::size(fatal_signals)];
std::terminate_handler saved_terminate = nullptr;
bool exit_hook_registered = false;

void give_back() {
    if (!active) return;
    active = 0;
    endwin();
    std::fflush(stdout);
}

void on_exit_signal(int signo) {
    give_back();
    _exit(128 + signo);
}

void on_fatal_signal(int signo) {
    give_back();
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

[[noreturn]] void on_terminate() {
    give_back();
    if (saved_terminate) saved_terminate();
    std::abort();
}

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_exit_signal;
    for (std::size_t i = 0; i < std::size(exit_signals); ++i)
        sigaction(exit_signals[i], &sa, nullptr);
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        sigaction(fatal_signals[i], &sa, nullptr);
    saved_terminate = std::set_terminate(on_terminate);
    if (!exit_hook_registered) {
        std::atexit(give_back);
        exit_hook_registered = true;
    }
}

void save_handlers() {
    for (std::size_t i = 0; i < std::size(exit_signals); ++i)
        sigaction(exit_signals[i], nullptr, &saved_exit[i]);
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        sigaction(fatal_signals[i], nullptr, &saved_fatal[i]);
}

void restore_handlers() {
    for (std::size_t i = 0; i < std::size(exit_signals); ++i)
        sigaction(exit_signals[i], &saved_exit[i], nullptr);
    for (std::size_t i = 0; i < std::size(fatal_signals); ++i)
        sigaction(fatal_signals[i], &saved_fatal[i], nullptr);
    std::set_terminate(saved_terminate);
    saved_terminate = nullptr;
}

// PC colour numbers (blue is 1, red 4) to curses ones (red is 1, blue 4).
constexpr short pc_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short pair_for(int fg, int bg) {
    short& p = pairs[fg][bg];
    if (p == 0) {
        short fc = pc_to_curses[fg & 7], bc = pc_to_curses[bg];
        if ((fg & 8) && colors16) fc = static_cast<short>(fc + 8);
        if (next_pair < COLOR_PAIRS && init_pair(next_pair, fc, bc) == OK)
            p = next_pair++;
        else
            p = -1;
    }
    return p < 0 ? 0 : p;
}

// 07h is the terminal's own colours; the rest are PC colours, blink ignored.
void style(std::uint8_t a, attr_t& at, short& pair) {
    at = A_NORMAL;
    pair = 0;
    if (a == 0x07) return;
    int fg = a & 0x0F, bg = a >> 4 & 7;
    if (!colors) {
        if (fg & 8) at |= A_BOLD;
        if (bg != 0) at |= A_REVERSE;
        return;
    }
    if ((fg & 8) && !colors16) at |= A_BOLD;
    pair = pair_for(fg, bg);
}

void draw() {
    if (!active) return;
    last_draw = clock::now();
    dirty = false;
    if (small) {
        erase();
        std::string note = small_notice(COLS, LINES);
        mvaddnstr(0, 0, note.c_str(), -1);
        refresh();
        return;
    }
    for (int r = 0; r < video::rows; ++r) {
        for (int c = 0; c < video::cols; ++c) {
            const video::cell& v = video::at(r, c);
            wchar_t text[2] = {static_cast<wchar_t>(cp437::glyph(v.ch)), L'\0'};
            attr_t at;
            short pair;
            style(v.attr, at, pair);
            cchar_t cc;
            setcchar(&cc, text, at, pair, nullptr);
            mvadd_wch(r, c, &cc);  // ERR in the bottom-right cell: the glyph still stands
        }
    }
    move(video::cursor_row(), video::cursor_col());
    refresh();
}

void discard_input() {
    nodelay(stdscr, TRUE);
    wint_t ch;
    while (wget_wch(stdscr, &ch) != ERR) {
    }
    flushinp();
}

// Follows the terminal's size; on a change of size or of smallness, redraws at once.
void check_size(bool force = false) {
    last_size_check = clock::now();
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS)) {
        resize_term(ws.ws_row, ws.ws_col);
        force = true;
    }
    bool now_small = LINES < video::rows || COLS < video::cols;
    if (now_small != small) {
        if (!now_small) discard_input();
        small = now_small;
        force = true;
    }
    if (force) {
        erase();
        clearok(curscr, TRUE);
        draw();
    }
}

// One input event within timeout_ms (0: only what is there). False when none came.
bool read_event(int timeout_ms) {
    wtimeout(stdscr, timeout_ms);
    wint_t ch = 0;
    int r = wget_wch(stdscr, &ch);
    if (r == ERR) return false;
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
        check_size(true);
        return true;
    }
    if (small) return true;  // a blind keystroke is dropped
    for (std::uint8_t b : key_bytes(r == KEY_CODE_YES, static_cast<std::uint32_t>(ch)))
        keyboard::push(b);
    return true;
}

void take_over() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw unavailable{
            "cannot open the terminal: standard input and output must be a terminal "
            "(--keys runs without one)"};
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
    active = 1;
    install_handlers();
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(1);
    colors = has_colors();
    if (colors) {
        start_color();
        use_default_colors();
        colors16 = COLORS >= 16;
    }
    std::memset(pairs, 0, sizeof pairs);
    next_pair = 1;
    small = false;
    check_size(true);
}

}  // namespace

std::string small_notice(int width, int height) {
    return "Vardolin needs a terminal of at least 80x25; this one is " + std::to_string(width) +
           "x" + std::to_string(height) + ".";
}

terminal::~terminal() { close(); }

void terminal::touch() {
    if (!screen) take_over();
}

void terminal::screen_changed() {
    dirty = true;
    if (active && clock::now() - last_draw >= frame) draw();
}

void terminal::poll_keys() {
    touch();
    if (clock::now() - last_size_check >= frame) check_size();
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

void terminal::close() {
    if (!screen) return;
    give_back();
    delscreen(screen);
    screen = nullptr;
    restore_handlers();
}

void heartbeat() {
    if (!active) return;
    auto now = clock::now();
    if (now - last_size_check >= frame) check_size();
    if (dirty && now - last_draw >= frame) draw();
}

}  // namespace pc::term
