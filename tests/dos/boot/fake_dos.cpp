// The runtime's pc::int21 (dosrt/far.cpp) in the unreal-mode test image, against a
// stand-in for DOS on INT 21h that sees what DOS would: real-mode segments and 16-bit
// offsets. A buffer of the data segment must come as it is, one in conventional memory
// as the segment and offset of its own linear address, one in XMS as a copy below
// 1 MB, its answer copied back; a buffer DOS cannot be given must fail the call
// without reaching DOS.
#include <cstring>

#include "dosrt/far.h"
#include "dosrt/unreal.h"
#include "pc/regs.h"
#include "tests/dos/boot/report.h"

extern "C" {
void fake_dos();
struct fake_frame {  // as the handler leaves it on the stack: PUSHAD, ES, DS, the IRET frame
    std::uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
    std::uint16_t es, ds, ip, cs, flags;
};
void fake_dos_call(fake_frame* f);
}

asm(R"(
    .text
    .globl fake_dos
fake_dos:
    pushw %ds
    pushw %es
    pushal
    pushw %cs
    popw %ds
    pushw %cs
    popw %es
    cld
    movzwl %sp, %eax
    pushl %eax
    calll fake_dos_call
    popl %eax
    popal
    popw %es
    popw %ds
    iretw
)");

namespace {

using namespace harness;

// What the stand-in saw of the last call, and how many calls it had.
struct seen_call {
    std::uint8_t fn;
    std::uint32_t dx, si, di;  // linear addresses
    char text[130], text2[130];
};
seen_call seen;
int calls = 0;
std::uint32_t dta = 0;         // linear
std::uint32_t file_left = 0;   // bytes 3Fh still delivers
std::uint32_t file_at = 0;

char* linear(std::uint32_t l) { return far_at<char>(l - base); }
std::uint32_t linear_of(std::uint16_t segment, std::uint32_t offset) {
    return (static_cast<std::uint32_t>(segment) << 4) + (offset & 0xFFFF);
}
std::uint8_t file_byte(std::uint32_t k) { return static_cast<std::uint8_t>(k * 13 % 251); }

void copy_text(char* to, const char* from) {
    std::size_t n = strnlen(from, 129);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

extern "C" void fake_dos_call(fake_frame* f) {
    ++calls;
    seen.fn = static_cast<std::uint8_t>(f->eax >> 8);
    seen.dx = linear_of(f->ds, f->edx);
    seen.si = linear_of(f->ds, f->esi);
    seen.di = linear_of(f->es, f->edi);
    f->flags &= static_cast<std::uint16_t>(~pc::carry_flag);
    switch (seen.fn) {
    case 0x3B: copy_text(seen.text, linear(seen.dx)); break;
    case 0x56:
        copy_text(seen.text, linear(seen.dx));
        copy_text(seen.text2, linear(seen.di));
        break;
    case 0x3F: {
        const std::uint32_t n = (f->ecx & 0xFFFF) < file_left ? (f->ecx & 0xFFFF) : file_left;
        for (std::uint32_t k = 0; k < n; ++k) linear(seen.dx)[k] = static_cast<char>(file_byte(file_at + k));
        file_at += n;
        file_left -= n;
        f->eax = n;
        break;
    }
    case 0x47: std::memcpy(linear(seen.si), "A\\B", 4); break;
    case 0x1A: dta = seen.dx; break;
    case 0x4F:
        seen.text[0] = linear(dta)[0];  // the search state the program's block carried
        std::memcpy(linear(dta) + 30, "FOUND.TXT", 10);
        break;
    default:
        f->eax = 1;
        f->flags |= pc::carry_flag;
    }
}

namespace harness {

void check_far_calls() {
    const std::uint32_t old = pc::dosrt::swap_vector(0x21, pc::dosrt::code_address(fake_dos));
    struct where {
        const char* what;
        std::uint32_t at;  // data-segment offset
        bool copied;       // through a low copy, not in place
    };
    static char in_data[140];
    const where places[] = {
        {"chdir, the path in the data segment: DOS reads it in place",
         reinterpret_cast<std::uintptr_t>(in_data), false},
        {"chdir, the path in conventional memory: DOS reads it in place", 0x40000 - base, false},
        {"chdir, the path in XMS: DOS reads a copy below 1 MB", 0x300000 - base, true}};
    for (const where& w : places) {
        char* path = far_at<char>(w.at);
        std::memcpy(path, "\\GAMES\\OLD", 11);
        pc::regs r;
        r.ax = 0x3B00;
        r.dx = w.at;
        calls = 0;
        pc::int21(r);
        const bool in_place = seen.dx == base + w.at;
        check(calls == 1 && std::strcmp(seen.text, "\\GAMES\\OLD") == 0 && seen.dx < 0x100000 &&
                  in_place != w.copied && !(r.flags & pc::carry_flag) && r.dx == w.at,
              w.what);
    }

    char* xms = far_at<char>(0x300000 - base);
    char* low = far_at<char>(0x40000 - base);
    pc::regs r;
    std::memcpy(xms, "\\A\\OLD.TXT", 11);
    std::memcpy(low, "\\B\\NEW.TXT", 11);
    r.ax = 0x5600;
    r.dx = 0x300000 - base;
    r.di = 0x40000 - base;
    pc::int21(r);
    check(std::strcmp(seen.text, "\\A\\OLD.TXT") == 0 && std::strcmp(seen.text2, "\\B\\NEW.TXT") == 0 &&
              seen.di == 0x40000 && seen.dx < 0x100000,
          "rename: the old name from XMS through a copy, the new one in conventional memory in place");

    // A read into XMS of more than the low buffer holds, from a file shorter than asked.
    std::memset(xms, 0x77, 1100);
    file_left = 700;
    file_at = 0;
    calls = 0;
    r = pc::regs{};
    r.ax = 0x3F00;
    r.bx = 5;
    r.cx = 1000;
    r.dx = 0x300000 - base;
    pc::int21(r);
    bool bytes = true;
    for (std::uint32_t k = 0; k < 700; ++k) bytes = bytes && static_cast<std::uint8_t>(xms[k]) == file_byte(k);
    for (std::uint32_t k = 700; k < 1100; ++k) bytes = bytes && static_cast<std::uint8_t>(xms[k]) == 0x77;
    check(r.ax == 700 && calls == 2 && bytes && !(r.flags & pc::carry_flag) && r.cx == 1000,
          "read into XMS: in two pieces through the low buffer, the short count, nothing past it");

    r = pc::regs{};
    r.ax = 0x4700;
    r.si = 0x300000 - base;
    std::memset(xms, 0, 64);
    pc::int21(r);
    check(std::strcmp(xms, "A\\B") == 0 && seen.si < 0x100000, "the current directory answered into XMS");

    // A find block in XMS: DOS is given a low one; each find copies it in and out.
    char* block = far_at<char>(0x310000 - base);
    std::memset(block, 0, 44);
    block[0] = 0x42;
    block[43] = 0x55;
    r = pc::regs{};
    r.ax = 0x1A00;
    r.dx = 0x310000 - base;
    pc::int21(r);
    const bool low_dta = dta < 0x100000;
    r = pc::regs{};
    r.ax = 0x4F00;
    pc::int21(r);
    check(low_dta && seen.text[0] == 0x42 && std::strcmp(block + 30, "FOUND.TXT") == 0 && block[43] == 0x55,
          "a find block in XMS: DOS fills a low one, the search state goes in, the entry comes out");
    r = pc::regs{};
    r.ax = 0x1A00;
    r.dx = reinterpret_cast<std::uintptr_t>(in_data);
    pc::int21(r);
    check(dta == base + reinterpret_cast<std::uintptr_t>(in_data), "a find block in the data segment goes as it is");

    struct refused {
        const char* what;
        std::uint16_t ax;
        std::uint16_t code;
    } refusals[] = {{"a function outside the table with a buffer in XMS fails unmade", 0x0900, 1},
                    {"a path in XMS without its NUL in 128 bytes fails unmade", 0x3B00, 3}};
    std::memset(xms, 'x', 200);
    for (const refused& c : refusals) {
        r = pc::regs{};
        r.ax = c.ax;
        r.dx = 0x300000 - base;
        calls = 0;
        pc::int21(r);
        check(calls == 0 && (r.flags & pc::carry_flag) && r.ax == c.code, c.what);
    }
    pc::dosrt::swap_vector(0x21, old);
}

}  // namespace harness
