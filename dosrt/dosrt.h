// What the parts of the DOS runtime tell each other: the heap's tiers, set once by the
// start-up, what the start-up takes and gives back, and the DOS calls they share.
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

// Further heap, [first, end) as data-segment offsets, after the tiers before it. False
// when it is empty or the tiers are full.
constexpr std::size_t max_tiers = 3;
bool heap_add(std::uintptr_t first, std::uintptr_t end);
std::size_t heap_tiers();
std::uintptr_t heap_tier_bytes(std::size_t k);  // bytes still free in tier k

// The heap beyond the data segment (dosrt/tiers.cpp): unreal mode, the largest
// conventional block, XMS, and the terminate address through which every end DOS
// makes (Ctrl-C, a critical-error abort) gives them back too. give_back undoes what
// take_memory did, each step once; with dos false it makes no DOS call (DOS has ended
// the program), and the conventional block is left to DOS, which freed it.
void take_memory();
void give_back(bool dos);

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
