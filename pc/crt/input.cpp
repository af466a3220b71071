// Word input from standard input.
//
// Invariants: pending holds what is left unread of the last line read, and is consumed
// from the front; once at_end is set (Ctrl-Z, or the end of a redirected file) it stays
// set until crt::reset(), and no byte is read from standard input again. Nothing is ever
// written past the caller's buffer, and the echo of a line never writes outside the row
// where the line began.
#include <cstring>
#include <string>

#include "pc/crt/stdio.h"
#include "pc/crt/startup.h"
#include "pc/crt/streams.h"
#include "pc/dos/console.h"
#include "pc/video/screen.h"

namespace pc::crt {
namespace {

constexpr std::uint8_t ctrl_z = 0x1A;

std::string pending;
std::size_t pos = 0;
bool at_end = false;      // no word can come any more
bool input_done = false;  // the source ended after the text still in pending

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

    void begin() {
        row = video::cursor_row();
        full = false;
    }
    void key(std::uint8_t b) {
        if (!dos::stdin_is_keyboard()) return;
        if (b == '\b' && full) {
            full = false;
        } else if (b == '\b' || b == 0x07) {
            video::teletype(b);  // a move left, or the bell: nothing is written
        } else if (full || video::cursor_row() != row) {
            video::teletype(0x07);
        } else if (video::cursor_col() == video::cols - 1) {
            video::put(row, video::cols - 1, {b, video::at(row, video::cols - 1).attr});
            full = true;
        } else {
            video::teletype(b);
        }
    }
    void enter() {
        if (!dos::stdin_is_keyboard()) return;
        video::teletype('\r');
        video::teletype('\n');
    }
};

// One line from standard input into pending, echoed at the cursor when it is typed.
// Enter (or a line feed) ends it and is kept, as a separator.
void read_line() {
    pending.clear();
    pos = 0;
    echo_line echo;
    echo.begin();
    for (;;) {
        std::uint8_t b = 0;
        if (!dos::stdin_line_byte(b)) {
            input_done = true;
            return;
        }
        if (b == ctrl_z) {
            // The end-of-file key: what was typed on this line goes with it.
            pending.clear();
            at_end = true;
            return;
        }
        pending += static_cast<char>(b);
        if (b == '\r' || b == '\n') {
            echo.enter();
            return;
        }
        echo.key(b);  // Backspace included: it moves left, nothing is edited
    }
}

void store(char* buf, std::size_t size, const char* text, std::size_t len) {
    if (size == 0) return;
    std::memcpy(buf, text, len);
    buf[len] = '\0';
}

}  // namespace

void reset_input() {
    pending.clear();
    pos = 0;
    at_end = false;
    input_done = false;
}

}  // namespace pc::crt

namespace pc {

word_result scan_word(char* buf, std::size_t size) {
    using namespace crt;
    for (;;) {
        if (at_end) {
            store(buf, size, "", 0);
            return word_result::end;
        }
        while (pos < pending.size() && separator(pending[pos])) ++pos;
        if (pos < pending.size()) break;
        if (input_done) {
            at_end = true;
            continue;
        }
        // What the program printed before asking is shown before the line is typed.
        flush_stdout();
        read_line();
    }
    const std::size_t start = pos;
    while (pos < pending.size() && !separator(pending[pos])) ++pos;
    const std::size_t len = pos - start;
    if (len + 1 > size) {
        store(buf, size, "", 0);
        return word_result::too_long;
    }
    store(buf, size, pending.data() + start, len);
    return word_result::stored;
}

}  // namespace pc
