// The register set of one interrupt call, and the two ways down to DOS and the BIOS, the
// same on both machines: on the stand-in they are its services (pc/dos, pc/video); in
// the DOS build, the interrupts themselves (dosrt/int.cpp).
//
// AX, BX, CX and FLAGS are 16-bit. DX, SI and DI carry either a 16-bit number or the
// address of the caller's data, so here they are pointer-wide. DH and DL are the bytes
// of DX's low 16 bits. Carry is bit 0 of FLAGS.
#pragma once
#include <cstdint>

namespace pc {

struct regs {
    std::uint16_t ax = 0, bx = 0, cx = 0;
    std::uintptr_t dx = 0, si = 0, di = 0;
    std::uint16_t flags = 0;
};

constexpr std::uint16_t carry_flag = 0x0001;

inline std::uint8_t hi(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
inline std::uint8_t lo(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
inline std::uint8_t hi(std::uintptr_t w) { return static_cast<std::uint8_t>((w >> 8) & 0xFF); }
inline std::uint8_t lo(std::uintptr_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
inline std::uint16_t word(std::uint8_t h, std::uint8_t l) {
    return static_cast<std::uint16_t>(h << 8 | l);
}

inline std::uint8_t ah(const regs& r) { return hi(r.ax); }
inline std::uint8_t al(const regs& r) { return lo(r.ax); }
inline std::uint8_t bh(const regs& r) { return hi(r.bx); }
inline std::uint8_t bl(const regs& r) { return lo(r.bx); }
inline std::uint8_t ch(const regs& r) { return hi(r.cx); }
inline std::uint8_t cl(const regs& r) { return lo(r.cx); }
inline std::uint8_t dh(const regs& r) { return hi(r.dx); }
inline std::uint8_t dl(const regs& r) { return lo(r.dx); }

inline void set_al(regs& r, std::uint8_t v) { r.ax = word(ah(r), v); }
inline void set_dx(regs& r, std::uint8_t h, std::uint8_t l) { r.dx = word(h, l); }

// DOS and BIOS services. DOS answers bad input with carry and an error code; the BIOS
// clamps. On the stand-in a Ctrl-C end or a headless stop unwinds through them; on DOS,
// DOS ends the program itself.
void int21(regs& r);
void int10(regs& r);

}  // namespace pc
