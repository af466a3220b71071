// What the parts of the DOS runtime tell each other: the heap's bounds, set once by the
// start-up, and the DOS calls they share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/regs.h"

namespace pc::dosrt {

// Bytes kept for the stack below where DOS put it.
constexpr std::uintptr_t stack_reserve = 8192;

// The heap runs from first (the end of the program's data) to stack_reserve below
// stack_top. False when there is no room for the stack at all.
bool heap_start(std::uintptr_t first, std::uintptr_t stack_top);

// INT 21h with AH fn, AL al, BX, CX and DX; the registers afterwards.
inline regs dos(std::uint8_t fn, std::uint8_t al, std::uint16_t bx, std::uint16_t cx,
                std::uintptr_t dx) {
    regs r;
    r.ax = word(fn, al);
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int21(r);
    return r;
}
inline bool failed(const regs& r) { return (r.flags & carry_flag) != 0; }

// Text to a handle, whole.
void write_text(int handle, const char* text);

}  // namespace pc::dosrt
