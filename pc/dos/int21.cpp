// INT 21h: the dispatcher of the DOS services.
//
// Every call first meets the breakpoint check, then its service. A service answers 0 or
// a DOS error code: success clears carry, failure sets carry with the code in AX, and
// only the registers a function answers through change. An unknown function leaves
// every register as it was but sets carry and AX 01h.
#include "pc/breakpoints.h"
#include "pc/dos/console.h"
#include "pc/dos/internal.h"

namespace pc {

namespace {

int console_input(regs& r) {
    set_al(r, dos::stdin_raw());
    return 0;
}

int set_dta(regs& r) {
    dos::state().dta = reinterpret_cast<std::uint8_t*>(r.dx);
    return 0;
}

using service = int (*)(regs&);

service find_service(std::uint8_t function) {
    switch (function) {
    case 0x07: return console_input;
    case 0x1A: return set_dta;
    case 0x3B: return dos::svc_chdir;
    case 0x3D: return dos::svc_open;
    case 0x3E: return dos::svc_close;
    case 0x3F: return dos::svc_read;
    case 0x40: return dos::svc_write;
    case 0x41: return dos::svc_delete;
    case 0x43: return dos::svc_attributes;
    case 0x47: return dos::svc_getcwd;
    case 0x4E: return dos::svc_find_first;
    case 0x4F: return dos::svc_find_next;
    case 0x56: return dos::svc_rename;
    default: return nullptr;
    }
}

}  // namespace

void int21(regs& r) {
    before_interrupt(0x21, ah(r));
    int code;
    if (ah(r) == 0x3F) {
        code = dos::svc_read(r);  // by the million: a direct call
    } else if (ah(r) == 0x4F) {
        code = dos::svc_find_next(r);  // once for every entry a walk finds
    } else {
        const service s = find_service(ah(r));
        code = s ? s(r) : drive::err::bad_function;
    }
    if (code) {
        r.ax = static_cast<std::uint16_t>(code);
        r.flags |= carry_flag;
    } else {
        r.flags &= static_cast<std::uint16_t>(~carry_flag);
    }
}

}  // namespace pc
