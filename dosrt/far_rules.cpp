// The rules of dosrt/far.h: where a buffer lies for DOS, and what each function does
// with one.
#include "dosrt/far.h"

namespace pc::dosrt {

reach place(std::uint32_t at, std::uint32_t base, far_ptr& p) {
    if (at < 0x10000) {
        p = {static_cast<std::uint16_t>(base >> 4), static_cast<std::uint16_t>(at)};
        return reach::data;
    }
    const std::uint32_t linear = base + at;
    if (linear < base || linear >= 0x100000) return reach::high;
    p = {static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 15)};
    return reach::low;
}

use buffer_use(std::uint8_t fn, reg r) {
    switch (fn) {
    case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x41: case 0x43: case 0x4E:
    case 0x5B:
        return r == reg::dx ? use::path_in : use::none;
    case 0x56: return r == reg::si ? use::none : use::path_in;  // DS:DX old, ES:DI new
    case 0x3F: return r == reg::dx ? use::bytes_out : use::none;
    case 0x40: return r == reg::dx ? use::bytes_in : use::none;
    case 0x47: return r == reg::si ? use::cwd_out : use::none;
    case 0x1A: return r == reg::dx ? use::dta : use::none;
    default: return use::none;
    }
}

}  // namespace pc::dosrt
