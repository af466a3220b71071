// Breakpoints: the calls of each interrupt and function counted, and the stop at the
// one asked for.
//
// Invariant: stopped_at is empty until a break throws, and names that break after. The
// front end's tick comes on the first interrupt after a clear and then on every
// tick_stride-th: its clock is read that much less often on the millions of small
// calls, and long work still sees a tick within tick_stride calls.
#include "pc/breakpoints.h"

#include <vector>

#include "pc/front.h"

namespace pc {

namespace calls {
unsigned until_tick = 1;
bool any_break = false;
unsigned counts[2][256] = {};
}  // namespace calls

namespace {

struct brk {
    std::uint8_t intno, ah;
    unsigned n;
};
std::vector<brk> breaks;
std::string stopped_at;

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

std::string hex2(std::uint8_t v) { return {hex_digit(v >> 4), hex_digit(v)}; }

}  // namespace

void set_break(std::uint8_t intno, std::uint8_t ah, unsigned n) {
    if (n == 0) return;  // there is no 0th call
    breaks.push_back({intno, ah, n});
    calls::any_break = true;
}

void clear_break() {
    breaks.clear();
    calls::any_break = false;
    for (auto& per_ah : calls::counts)
        for (unsigned& c : per_ah) c = 0;
    stopped_at.clear();
    calls::until_tick = 1;
}

std::string break_text() { return stopped_at; }

namespace calls {

void tick_front() {
    until_tick = tick_stride;
    front().tick();
}

void check_breaks(std::uint8_t intno, std::uint8_t ah, unsigned n) {
    for (const brk& b : breaks) {
        if (b.intno == intno && b.ah == ah && b.n == n) {
            stopped_at = hex2(intno) + ":" + hex2(ah) + ":" + std::to_string(n);
            throw stop_break{};
        }
    }
}

}  // namespace calls

}  // namespace pc
