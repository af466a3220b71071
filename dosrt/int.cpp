// pc::int21 and pc::int10 on a real PC: the interrupt itself, with the registers of
// pc/regs.h. DS and ES hold the data segment for the whole run, so the addresses in DX,
// SI and DI are its offsets as they stand; their high halves go unused and come back
// zero. FLAGS comes back as the interrupt left it.
#include "pc/regs.h"

namespace pc {
namespace {

template <int N>
void call(regs& r) {
    std::uint16_t ax = r.ax, bx = r.bx, cx = r.cx;
    std::uint16_t dx = static_cast<std::uint16_t>(r.dx), si = static_cast<std::uint16_t>(r.si),
                  di = static_cast<std::uint16_t>(r.di);
    std::uint16_t flags;
    // Some video BIOSes lose BP in a scroll; it is kept around the call for every one.
    asm volatile("pushl %%ebp\n\t"
                 "int %[n]\n\t"
                 "popl %%ebp\n\t"
                 "pushfw\n\t"
                 "popw %[flags]"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di), [flags] "=m"(flags)
                 : [n] "i"(N)
                 : "memory", "cc");
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.si = si;
    r.di = di;
    r.flags = flags;
}

}  // namespace

void int21(regs& r) { call<0x21>(r); }
void int10(regs& r) { call<0x10>(r); }

}  // namespace pc
