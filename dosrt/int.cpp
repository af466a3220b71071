// The interrupts themselves on a real PC, with the registers of pc/regs.h: pc::int10,
// and raw_int21, under pc::int21 (dosrt/far.cpp), with DS and ES as given. The
// addresses in DX, SI and DI go as their low 16 bits, offsets in those segments; the
// high halves come back zero. FLAGS comes back as the interrupt left it.
#include "dosrt/int.h"

extern "C" {
// The segments of the call, read before DS changes: no register is left to hold them.
std::uint16_t dosrt_call_ds, dosrt_call_es;
}

namespace pc {
namespace {

template <int N>
void call(regs& r) {
    std::uint16_t ax = r.ax, bx = r.bx, cx = r.cx;
    std::uint16_t dx = static_cast<std::uint16_t>(r.dx), si = static_cast<std::uint16_t>(r.si),
                  di = static_cast<std::uint16_t>(r.di);
    std::uint16_t flags;
    // Some video BIOSes lose BP in a scroll; it is kept around the call for every one.
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "pushw dosrt_call_es\n\t"
                 "pushw dosrt_call_ds\n\t"
                 "popw %%ds\n\t"
                 "popw %%es\n\t"
                 "int %[n]\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds\n\t"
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

namespace dosrt {

std::uint16_t data_segment() {
    std::uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

void raw_int21(regs& r, std::uint16_t ds, std::uint16_t es) {
    dosrt_call_ds = ds;
    dosrt_call_es = es;
    call<0x21>(r);
}

}  // namespace dosrt

void int10(regs& r) {
    dosrt_call_ds = dosrt_call_es = dosrt::data_segment();
    call<0x10>(r);
}

}  // namespace pc
