// A small machine for end-to-end runs of the stand-in: it paints a title bar, then echoes
// every key it reads as hex, one line each, through the console streams.
//
// Keys: q ends with return code 0, e with 42, x prints "bye" without a newline and ends
// with 3, p prints "pending" without a newline (so it waits in the output buffer), c
// clears the screen, m asks the heap for 1000 bytes and says whether it got them. With any argument it ends at once
// with the argument count, touching neither screen nor keyboard.
#include "pc/crt/heap.h"
#include "pc/crt/stdio.h"
#include "pc/machine.h"
#include "pc/regs.h"

namespace {

std::uint8_t read_key() {
    pc::regs r;
    r.ax = 0x0700;
    pc::int21(r);
    return pc::al(r);
}

void set_cursor(int row, int col) {
    pc::regs r;
    r.ax = 0x0200;
    r.dx = pc::word(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col));
    pc::int10(r);
}

void blank(int top, int bottom, std::uint8_t attr) {
    pc::regs r;
    r.ax = 0x0600;
    r.bx = pc::word(attr, 0);
    r.cx = pc::word(static_cast<std::uint8_t>(top), 0);
    r.dx = pc::word(static_cast<std::uint8_t>(bottom), 79);
    pc::int10(r);
}

void hex2(std::uint8_t v, char* out) {
    const char* d = "0123456789ABCDEF";
    out[0] = d[v >> 4];
    out[1] = d[v & 15];
    out[2] = 0;
}

int keyecho(int argc) {
    if (argc > 1) return argc;
    blank(0, 24, 0x07);
    blank(0, 0, 0x1F);
    set_cursor(0, 0);
    pc::printf("KEYECHO \x18\x19\xB3\xDB argc=%d\n", argc);
    set_cursor(2, 0);
    for (;;) {
        std::uint8_t k = read_key();
        char a[3], b[3];
        hex2(k, a);
        if (k == 0) {
            hex2(read_key(), b);
            pc::printf("key %s %s\n", a, b);
            continue;
        }
        pc::printf("key %s\n", a);
        if (k == 'q') return 0;
        if (k == 'e') return 42;
        if (k == 'x') {
            pc::printf("bye");
            return 3;
        }
        if (k == 'p') pc::printf("pending");
        if (k == 'm') pc::printf("%s\n", pc::zalloc(1000) ? "got 1000" : "no memory");
        if (k == 'c') {
            blank(1, 24, 0x07);
            set_cursor(2, 0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return pc::run(argc, argv, keyecho); }
