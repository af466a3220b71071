// SCAFFOLD: placeholder bodies so the tree links; the owner of this file replaces them.
#include "pc/regs.h"
#include "pc/dos/console.h"
namespace pc {
void int21(regs& r) {
    if (ah(r) == 0x07) { set_al(r, dos::stdin_raw()); r.flags &= ~carry_flag; return; }
    r.ax = 1; r.flags |= carry_flag;
}
}  // namespace pc
