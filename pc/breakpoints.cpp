// Breakpoints: the calls of each interrupt and function counted, and the stop at the
// one asked for.
//
// Invariant: stopped_at is empty until a break throws, and names that break after.
#include "pc/breakpoints.h"

#include <array>
#include <vector>

#include "pc/front.h"

namespace pc {
namespace {

struct brk {
    std::uint8_t intno, ah;
    unsigned n;
};
std::vector<brk> breaks;
// Calls so far per AH, for INT 10h and INT 21h: every service call passes here, so a
// plain table keeps the count off the cost of small reads.
std::array<std::array<unsigned, 256>, 2> calls{};

std::array<unsigned, 256>& calls_of(std::uint8_t intno) { return calls[intno == 0x21 ? 1 : 0]; }
std::string stopped_at;

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

std::string hex2(std::uint8_t v) { return {hex_digit(v >> 4), hex_digit(v)}; }

}  // namespace

void set_break(std::uint8_t intno, std::uint8_t ah, unsigned n) {
    if (n == 0) return;  // there is no 0th call
    breaks.push_back({intno, ah, n});
}

void clear_break() {
    breaks.clear();
    for (auto& per_ah : calls) per_ah.fill(0);
    stopped_at.clear();
}

std::string break_text() { return stopped_at; }

void before_interrupt(std::uint8_t intno, std::uint8_t ah) {
    front().tick();
    unsigned n = ++calls_of(intno)[ah];
    for (const brk& b : breaks) {
        if (b.intno == intno && b.ah == ah && b.n == n) {
            stopped_at = hex2(intno) + ":" + hex2(ah) + ":" + std::to_string(n);
            throw stop_break{};
        }
    }
}

}  // namespace pc
