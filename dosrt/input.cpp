// Word input on DOS: scan_word over standard input, read one character at a time
// through DOS, so that keys from a redirected file come as typed keys do.
//
// From the console (IOCTL says standard input is the console device) each byte comes
// by 08h, where DOS looks for Ctrl-C, and is echoed through the video BIOS by the rules
// of the stand-in: the echo never leaves the row where the line began; the character
// that lands in column 79 is written there with the cursor kept on it, every later one
// only rings the bell. From a file each byte comes by 3Fh, unechoed, and a read of
// nothing is its end. Ctrl-Z ends the input for the rest of the run, with whatever was
// typed on its line.
//
// Invariants: line holds the unread rest of the last line from pos on; nothing is ever
// written past the caller's buffer. A line longer than the buffer keeps its first
// line_size bytes: the word cut there counts as too long and the rest of the line is
// dropped, so a cut word is never taken for the word that was typed.
#include <cstring>

#include "dosrt/dosrt.h"
#include "pc/crt/format.h"
#include "pc/crt/stdio.h"

namespace pc {
namespace {

using dosrt::dos;

constexpr std::size_t line_size = 256;
char line[line_size];
std::size_t len = 0, pos = 0;
bool cut = false;        // the line went on past line_size
bool at_end = false;     // no word can come any more
bool input_done = false; // the source ended after the text still in line
int console = -1;        // whether standard input is the console; -1 until asked

bool from_console() {
    if (console < 0) {
        const regs r = dos(0x44, 0x00, 0, 0, 0);  // device information of handle 0
        console = !dosrt::failed(r) && (r.dx & 0x81) == 0x81;
    }
    return console == 1;
}

// One byte of standard input; false at the end of a file.
bool next_byte(std::uint8_t& b) {
    if (from_console()) {
        b = lo(dos(0x08, 0, 0, 0, 0).ax);
        return true;
    }
    const regs r = dos(0x3F, 0, 0, 1, reinterpret_cast<std::uintptr_t>(&b));
    return !dosrt::failed(r) && r.ax == 1;
}

void bios(std::uint8_t fn, std::uint8_t al, std::uint16_t cx = 0) {
    regs r;
    r.ax = word(fn, al);
    r.bx = 0;  // page 0; the write keeps the cell's attribute
    r.cx = cx;
    int10(r);
}

int cursor_row_col(int& col) {
    regs r;
    r.ax = word(0x03, 0);
    r.bx = 0;
    int10(r);
    col = dl(r);
    return dh(r);
}

struct echo {
    int row = 0;
    bool full = false;  // column 79 holds an echoed character, the cursor is past it

    void key(std::uint8_t b) {
        int col = 0;
        const int now = cursor_row_col(col);
        if (b == '\b' && full) full = false;
        else if (b == '\b' || b == 0x07) bios(0x0E, b);
        else if (full || now != row) bios(0x0E, 0x07);
        else if (col == 79) {
            bios(0x0A, b, 1);
            full = true;
        } else {
            bios(0x0E, b);
        }
    }
};

void read_line() {
    len = pos = 0;
    cut = false;
    const bool shown = from_console();
    echo e;
    int col = 0;
    e.row = shown ? cursor_row_col(col) : 0;
    for (;;) {
        std::uint8_t b = 0;
        if (!next_byte(b)) {
            input_done = true;
            return;
        }
        if (b == 0x1A) {
            len = 0;
            at_end = true;
            return;
        }
        if (b == '\r' || b == '\n') {
            if (len < line_size) line[len++] = static_cast<char>(b);
            if (shown) {
                bios(0x0E, '\r');
                bios(0x0E, '\n');
            }
            return;
        }
        if (len < line_size) line[len++] = static_cast<char>(b);
        else cut = true;
        if (shown) e.key(b);
    }
}

bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

word_result stored(char* buf, std::size_t size, const char* text, std::size_t n,
                   word_result result) {
    if (size == 0) return result;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return result;
}

}  // namespace

word_result scan_word(char* buf, std::size_t size) {
    for (;;) {
        if (at_end) return stored(buf, size, "", 0, word_result::end);
        while (pos < len && separator(line[pos])) ++pos;
        if (pos < len) break;
        if (input_done) {
            at_end = true;
            continue;
        }
        crt::flush_stdout();
        read_line();
    }
    const std::size_t start = pos;
    while (pos < len && !separator(line[pos])) ++pos;
    const std::size_t n = pos - start;
    if ((pos == len && cut) || n + 1 > size) return stored(buf, size, "", 0, word_result::too_long);
    return stored(buf, size, line + start, n, word_result::stored);
}

}  // namespace pc
