// The two primitive MS-DOS calls and the register block of dos_call.
//
// dos_regs is all zero at start and keeps what the last dos_call left in it, so a field
// a caller does not set goes into the next call as it was.
#include "sys/sys.h"
#include "pc/regs.h"

namespace vardolin {

static_assert(carry == pc::carry_flag);

dos_register_block dos_regs;

std::uint16_t dos_call(int fn, std::uintptr_t dx) {
    pc::regs r;
    r.ax = pc::word(static_cast<std::uint8_t>(fn), pc::lo(dos_regs.ax));
    r.bx = dos_regs.bx;
    r.cx = dos_regs.cx;
    r.dx = dx;
    r.di = dos_regs.di;
    r.si = dos_regs.si;
    pc::int21(r);
    dos_regs.ax = r.ax;
    dos_regs.bx = r.bx;
    dos_regs.cx = r.cx;
    dos_regs.dx = r.dx;
    dos_regs.si = r.si;
    dos_regs.di = r.di;
    return r.flags;
}

std::uint8_t dos_fn(int fn, std::uintptr_t dx) {
    pc::regs r;
    r.ax = pc::word(static_cast<std::uint8_t>(fn), 0);
    r.dx = dx;
    pc::int21(r);
    return pc::al(r);
}

}  // namespace vardolin
