// Word input (see words.h): scan_word over the lines of standard input.
//
// Invariants: line holds what is left unread of the last line read, from pos on; once
// at_end is set (Ctrl-Z, or the end of a redirected file) it stays set until
// reset_input(), and no byte is read from standard input again. Nothing is ever written
// past the caller's buffer, and the echo of a line never writes outside the row where
// the line began.
#include "pc/crt/words.h"

#include <cstring>

#include "pc/crt/format.h"
#include "pc/crt/stdio.h"

namespace pc::crt {
namespace {

constexpr std::uint8_t ctrl_z = 0x1A;
constexpr int last_col = 79;

char line[line_size];
std::size_t len = 0, pos = 0;
bool cut = false;         // the line went on past line_size
bool at_end = false;      // no word can come any more
bool input_done = false;  // the source ended after the text still in line

bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Typed keys are echoed straight through teletype, not through the console device's
// look-ahead for Ctrl-C: line input sees every key in order, so a Ctrl-C ends the run at
// its own place, after the echo of the keys typed before it.
//
// The echo never leaves the row where the line began: the character that lands in
// column 79 is written there with the cursor kept on it (teletype would wrap, and on
// row 24 scroll the screen), and every character after it only rings the bell; it is
// still stored. Backspace takes the cursor back as if it had stood past column 79.
struct echo_line {
    int row = 0;
    bool full = false;  // column 79 holds an echoed character and the cursor is past it

    void key(std::uint8_t b) {
        if (!console::keyboard()) return;
        if (b == '\b' && full) {
            full = false;
        } else if (b == '\b' || b == 0x07) {
            console::teletype(b);  // a move left, or the bell: nothing is written
        } else if (full || console::row() != row) {
            console::teletype(0x07);
        } else if (console::col() == last_col) {
            console::put_here(b);
            full = true;
        } else {
            console::teletype(b);
        }
    }
    void enter() {
        if (!console::keyboard()) return;
        console::teletype('\r');
        console::teletype('\n');
    }
};

// One line from standard input into line, echoed at the cursor when it is typed.
// Enter (or a line feed) ends it and is kept, as a separator.
void read_line() {
    len = pos = 0;
    cut = false;
    echo_line echo;
    echo.row = console::row();
    for (;;) {
        std::uint8_t b = 0;
        if (!console::line_byte(b)) {
            input_done = true;
            return;
        }
        if (b == ctrl_z) {
            // The end-of-file key: what was typed on this line goes with it.
            len = 0;
            at_end = true;
            return;
        }
        if (len < line_size) line[len++] = static_cast<char>(b);
        else cut = true;
        if (b == '\r' || b == '\n') {
            echo.enter();
            return;
        }
        echo.key(b);  // Backspace included: it moves left, nothing is edited
    }
}

word_result store(char* buf, std::size_t size, const char* text, std::size_t n,
                  word_result result) {
    if (size == 0) return result;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return result;
}

}  // namespace

void reset_input() {
    len = pos = 0;
    cut = at_end = input_done = false;
}

}  // namespace pc::crt

namespace pc {

word_result scan_word(char* buf, std::size_t size) {
    using namespace crt;
    for (;;) {
        if (at_end) return store(buf, size, "", 0, word_result::end);
        while (pos < len && separator(line[pos])) ++pos;
        if (pos < len) break;
        if (input_done) {
            at_end = true;
            continue;
        }
        // What the program printed before asking is shown before the line is typed.
        flush_stdout();
        read_line();
    }
    const std::size_t start = pos;
    while (pos < len && !separator(line[pos])) ++pos;
    const std::size_t n = pos - start;
    if ((pos == len && cut) || n + 1 > size) return store(buf, size, "", 0, word_result::too_long);
    return store(buf, size, line + start, n, word_result::stored);
}

}  // namespace pc
