// Breakpoints of headless runs, and the hook every interrupt passes on entry.
//
// Invariant: calls are counted per interrupt (10h, 21h) and per AH from the last
// clear_break() (machine_reset() clears too), so "the n-th call" always means since then.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// Stop just before the n-th call (from 1) of interrupt intno with AH ah.
void set_break(std::uint8_t intno, std::uint8_t ah, unsigned n);
void clear_break();        // no breaks, counts from zero
std::string break_text();  // "21:3B:2" for the break that stopped the run

// The front end hears a tick on one interrupt in this many: on the first after
// clear_break() and on every tick_stride-th after it.
constexpr unsigned tick_stride = 16;

// What before_interrupt keeps (breakpoints.cpp); its common case is inline, since every
// service call passes it.
namespace calls {
extern unsigned until_tick;                 // interrupts left before the next tick
extern bool any_break;                      // a break is set
extern unsigned counts[2][256];             // per INT 10h, 21h and AH, since the clear
void tick_front();                          // the tick, and the count begun again
void check_breaks(std::uint8_t intno, std::uint8_t ah, unsigned n);  // throws at a break
}  // namespace calls

// Called by int21/int10 on entry, before anything else: gives the front end its tick
// when one is due, counts the call and throws stop_break at a break.
inline void before_interrupt(std::uint8_t intno, std::uint8_t ah) {
    if (--calls::until_tick == 0) calls::tick_front();
    const unsigned n = ++calls::counts[intno == 0x21 ? 1 : 0][ah];
    if (calls::any_break) calls::check_breaks(intno, ah, n);
}

}  // namespace pc
