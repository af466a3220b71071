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

// Called by int21/int10 on entry, before anything else: gives the front end its tick,
// counts the call and throws stop_break at a break.
void before_interrupt(std::uint8_t intno, std::uint8_t ah);

}  // namespace pc
