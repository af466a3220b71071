// The DOS console face of the word input (pc/crt/words.cpp), one character at a time
// through DOS, so that keys from a redirected file come as typed keys do.
//
// From the console (IOCTL says standard input is the console device) each byte comes by
// 08h, where DOS looks for Ctrl-C; from a file by 3Fh, and a read of nothing is its end.
// The echo goes through the video BIOS, page 0.
#include "dosrt/dosrt.h"
#include "pc/crt/words.h"

namespace pc::crt::console {
namespace {

int console = -1;  // whether standard input is the console; -1 until asked

void bios(std::uint8_t fn, std::uint8_t al, std::uint16_t cx, regs& r) {
    r.ax = word(fn, al);
    r.bx = 0;  // page 0; 0Ah keeps the cell's attribute
    r.cx = cx;
    int10(r);
}

}  // namespace

bool keyboard() {
    if (console < 0) {
        const regs r = dosrt::dos(0x44, 0x00, 0, 0, 0);  // device information of handle 0
        console = !dosrt::failed(r) && (r.dx & 0x81) == 0x81;
    }
    return console == 1;
}

bool line_byte(std::uint8_t& b) {
    if (keyboard()) {
        b = lo(dosrt::dos(0x08, 0, 0, 0, 0).ax);
        return true;
    }
    const regs r = dosrt::dos(0x3F, 0, 0, 1, reinterpret_cast<std::uintptr_t>(&b));
    return !dosrt::failed(r) && r.ax == 1;
}

int row() {
    regs r;
    bios(0x03, 0, 0, r);
    return dh(r);
}

int col() {
    regs r;
    bios(0x03, 0, 0, r);
    return dl(r);
}

void teletype(std::uint8_t b) {
    regs r;
    bios(0x0E, b, 0, r);
}

void put_here(std::uint8_t b) {
    regs r;
    bios(0x0A, b, 1, r);
}

}  // namespace pc::crt::console
