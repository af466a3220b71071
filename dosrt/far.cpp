// pc::int21 over raw_int21: the program's buffers reach DOS wherever in the heap they
// lie. In the data segment they go as they are; in the conventional tier as the
// segment and offset of their linear address; in XMS through a buffer in the data
// segment, copied in before the call and out after it, as the function's use of the
// buffer says (dosrt/far.h). A disk transfer address in XMS stays the program's: DOS
// is given a low one, and each find copies the block in before and out after.
//
// A call with a buffer DOS cannot be given (a function outside the table with one in
// XMS, a path there without its NUL in 128 bytes, DX and SI both past the data segment,
// which no function takes) fails with carry and AX 1, invalid function, or 3, path
// not found, unmade.
#include <cstring>

#include "dosrt/far.h"
#include "dosrt/int.h"

namespace pc {
namespace {

using dosrt::reach;
using dosrt::use;

constexpr std::uint16_t invalid_function = 0x01, path_not_found = 0x03;

char low_a[dosrt::path_bytes], low_b[dosrt::path_bytes];
char low_io[512];
char low_dta[43];  // a find's block: what 4Eh and 4Fh read and fill
std::uintptr_t program_dta = 0;  // the program's DTA when it lies in XMS, else 0

char* at(std::uintptr_t offset) { return reinterpret_cast<char*>(offset); }

void refuse(regs& r, std::uint16_t code) {
    r.ax = code;
    r.flags |= carry_flag;
}

// 3Fh and 40h with a buffer in XMS: in pieces through low_io, until all CX bytes went or
// a piece came short; the count moved, or the first piece's error.
void move_through_low(regs& r, std::uint16_t ds) {
    const bool reading = ah(r) == 0x3F;
    char* buffer = at(r.dx);
    std::uint16_t done = 0;
    regs piece;
    do {
        const std::uint16_t n = static_cast<std::uint16_t>(
            r.cx - done < sizeof low_io ? r.cx - done : sizeof low_io);
        piece = r;
        piece.cx = n;
        piece.dx = reinterpret_cast<std::uintptr_t>(low_io);
        if (!reading) std::memcpy(low_io, buffer + done, n);
        dosrt::raw_int21(piece, ds, ds);
        if (piece.flags & carry_flag) {
            if (done == 0) {
                r = piece;
                return;
            }
            break;
        }
        if (reading) std::memcpy(buffer + done, low_io, piece.ax);
        done = static_cast<std::uint16_t>(done + piece.ax);
        if (piece.ax < n) break;
    } while (done < r.cx);
    const std::uint16_t cx = r.cx;
    r = piece;
    r.cx = cx;
    r.dx = reinterpret_cast<std::uintptr_t>(buffer);
    r.ax = done;
    r.flags &= static_cast<std::uint16_t>(~carry_flag);
}

}  // namespace

void int21(regs& r) {
    const std::uint16_t ds = dosrt::data_segment();
    const std::uint8_t fn = ah(r);
    const bool finding = program_dta && (fn == 0x4E || fn == 0x4F);
    if (fn == 0x1A) program_dta = 0;
    if (r.dx < 0x10000 && r.si < 0x10000 && r.di < 0x10000 && !finding) {
        dosrt::raw_int21(r, ds, ds);
        return;
    }
    const std::uint32_t base = static_cast<std::uint32_t>(ds) << 4;
    regs c = r;
    std::uint16_t call_ds = ds, call_es = ds;
    if (r.dx >= 0x10000 && r.si >= 0x10000) return refuse(r, invalid_function);
    // Each register past the data segment: its segment and offset, or a low copy.
    struct slot {
        std::uintptr_t regs::*field;
        dosrt::reg name;
        std::uint16_t* segment;
        char* low;
    };
    const slot slots[] = {{&regs::dx, dosrt::reg::dx, &call_ds, low_a},
                          {&regs::si, dosrt::reg::si, &call_ds, low_a},
                          {&regs::di, dosrt::reg::di, &call_es, low_b}};
    use cwd = use::none;
    for (const slot& s : slots) {
        const std::uintptr_t offset = r.*s.field;
        dosrt::far_ptr p;
        const reach where = dosrt::place(static_cast<std::uint32_t>(offset), base, p);
        if (where == reach::data) continue;
        if (where == reach::low) {
            *s.segment = p.segment;
            c.*s.field = p.offset;
            continue;
        }
        switch (dosrt::buffer_use(fn, s.name)) {
        case use::none: return refuse(r, invalid_function);
        case use::path_in: {
            const std::size_t n = strnlen(at(offset), dosrt::path_bytes);
            if (n == dosrt::path_bytes) return refuse(r, path_not_found);
            std::memcpy(s.low, at(offset), n + 1);
            c.*s.field = reinterpret_cast<std::uintptr_t>(s.low);
            break;
        }
        case use::bytes_in:
        case use::bytes_out: return move_through_low(r, ds);
        case use::cwd_out:
            cwd = use::cwd_out;
            c.*s.field = reinterpret_cast<std::uintptr_t>(s.low);
            break;
        case use::dta:
            program_dta = offset;
            c.dx = reinterpret_cast<std::uintptr_t>(low_dta);
            break;
        }
    }
    if (finding) std::memcpy(low_dta, at(program_dta), sizeof low_dta);
    dosrt::raw_int21(c, call_ds, call_es);
    if (finding) std::memcpy(at(program_dta), low_dta, sizeof low_dta);
    if (cwd == use::cwd_out) std::memcpy(at(r.si), low_a, 64);
    // The program's own addresses come back as it gave them.
    c.dx = fn == 0x1A || r.dx >= 0x10000 ? r.dx : c.dx;
    c.si = r.si >= 0x10000 ? r.si : c.si;
    c.di = r.di >= 0x10000 ? r.di : c.di;
    r = c;
}

}  // namespace pc
