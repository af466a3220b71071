// Drawing the 80x25 screen in the terminal: cells to curses as the code page's glyphs in
// PC colours, the notice while the terminal is too small, resizes, and the rate limit.
//
// Invariants: while `small`, the notice stands instead of the screen; `dirty` is set
// from a change of cells until the next draw; drawing and size checks each happen at
// most once a frame unless a wait for a key or a change of size asks for one at once.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "pc/codepage.h"
#include "pc/term/internal.h"
#include "pc/term/terminal.h"
#include "pc/video/screen.h"

namespace pc::term {
namespace {

using clock = std::chrono::steady_clock;
constexpr auto frame = std::chrono::milliseconds(33);  // about 30 redraws a second

bool small = false;
bool dirty = true;
clock::time_point last_draw{}, last_size_check{};

bool colors = false, colors16 = false;
short pairs[16][8];  // curses pair per (fg, bg); 0 unallocated, -1 none left
short next_pair = 1;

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

bool due(clock::time_point last) { return clock::now() - last >= frame; }

}  // namespace

namespace {

// Words wrapped to width w, a word longer than a line cut where the line ends.
std::string wrap(const std::string& text, std::size_t w) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (!word.empty()) {
            const std::size_t room = line.empty() ? w : w - std::min(w, line.size() + 1);
            if (word.size() <= room) {
                line += (line.empty() ? "" : " ") + word;
                word.clear();
            } else if (line.empty()) {
                line = word.substr(0, w);
                word.erase(0, w);
            }
            if (!word.empty() || line.size() == w) {
                out += line + "\n";
                line.clear();
            }
        }
    }
    if (!line.empty()) out += line + "\n";
    out.pop_back();
    return out;
}

}  // namespace

std::string small_notice(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 1;
    const std::string full = wrap("Vardolin needs a terminal of at least 80x25; this one is " +
                                      size + ". Make it larger to go on, or press Ctrl-C to end.",
                                  w);
    if (std::count(full.begin(), full.end(), '\n') < height) return full;
    // Too few rows for it all: the short form, so the way out still shows.
    return wrap("Needs 80x25, not " + size + ". Enlarge it, or Ctrl-C to end.", w);
}

void start_drawing() {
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

void draw() {
    if (!held()) return;
    last_draw = clock::now();
    dirty = false;
    if (small) {
        erase();
        const std::string note = small_notice(COLS, LINES);
        int row = 0;
        for (std::size_t at = 0; at <= note.size() && row < LINES; ++row) {
            std::size_t end = note.find('\n', at);
            if (end == std::string::npos) end = note.size();
            mvaddnstr(row, 0, note.c_str() + at, static_cast<int>(end - at));
            at = end + 1;
        }
        refresh();
        return;
    }
    for (int r = 0; r < video::rows; ++r) {
        for (int c = 0; c < video::cols; ++c) {
            const video::cell& v = video::at(r, c);
            wchar_t text[2] = {static_cast<wchar_t>(codepage::glyph(v.ch)), L'\0'};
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

void check_size(bool force) {
    last_size_check = clock::now();
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS)) {
        resize_term(ws.ws_row, ws.ws_col);
        force = true;
    }
    bool now_small = LINES < video::rows || COLS < video::cols;
    if (now_small != small) {
        if (!now_small) discard_input();  // keys typed blind are never delivered
        small = now_small;
        force = true;
    }
    if (force) {
        erase();
        clearok(curscr, TRUE);
        draw();
    }
}

bool too_small() { return small; }

void screen_dirty() {
    dirty = true;
    if (held() && due(last_draw)) draw();
}

void follow_size() {
    if (due(last_size_check)) check_size();
}

void catch_up() {
    follow_size();
    if (dirty && due(last_draw)) draw();
}

}  // namespace pc::term
