// The unreal-mode test image: the DOS runtime's unreal-mode entry and fault handlers
// (dosrt/unreal.cpp, the same source) on a bare PC, no DOS. Runs after the boot sector,
// in one segment at 1000h:0000h, and reports one line per check through COM1: "ok ..."
// or "bad ...", "skip ..." where this machine cannot show it, and last "=passed" or
// "=failed". Ends through the debug-exit port (qemu) and halts (bochs).
#include <cstdint>

#include "dosrt/unreal.h"
#include "tests/dos/boot/report.h"

extern "C" char __bss_start[], __bss_end[];
extern "C" void harness_main();
extern "C" void harness_irq5();
extern "C" std::uint16_t harness_irq5s;

asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll harness_main
1:
    cli
    hlt
    jmp 1b

    .text
    .globl harness_irq5s
harness_irq5s:
    .word 0
    .globl harness_irq5
harness_irq5:
    pushw %ax
    pushw %dx
    movw $0x22E, %dx
    inb %dx, %al
    movb $0x20, %al
    outb %al, $0x20
    incw %cs:harness_irq5s
    popw %dx
    popw %ax
    iretw
)");

namespace harness {

void put(const char* s) {
    for (; *s; ++s) {
        while (!(inb(0x3FD) & 0x20)) {
        }
        outb(0x3F8, static_cast<std::uint8_t>(*s));
    }
}

bool all_good = true;

void check(bool good, const char* what) {
    put(good ? "ok " : "bad ");
    put(what);
    put("\r\n");
    all_good = all_good && good;
}

}  // namespace harness

namespace {

using namespace harness;
namespace rt = pc::dosrt;

void put_hex(std::uint32_t v) {
    char text[11] = "0x";
    for (int k = 0; k < 8; ++k) text[2 + k] = "0123456789ABCDEF"[v >> (28 - 4 * k) & 15];
    text[10] = '\0';
    put(text);
}

// A pattern written through DS past 64 KB and read back, at data-segment offset at.
bool pattern_holds(std::uint32_t at, std::uint32_t words) {
    auto* p = far_at<volatile std::uint32_t>(at);
    for (std::uint32_t k = 0; k < words; ++k) p[k] = (k + at) * 2654435761u;
    for (std::uint32_t k = 0; k < words; ++k)
        if (p[k] != (k + at) * 2654435761u) return false;
    return true;
}

// Through ES, as string instructions store.
void store_es(std::uint32_t at, std::uint32_t v) {
    asm volatile("movl %1, %%es:(%0)" : : "D"(at), "a"(v) : "memory");
}
std::uint32_t load_ds(std::uint32_t at) { return *far_at<volatile std::uint32_t>(at); }
// Through SS: EBP as the base, as the compiler addresses with it.
std::uint32_t load_ss(std::uint32_t at) {
    std::uint32_t v;
    asm volatile("pushl %%ebp\n\t"
                 "movl %1, %%ebp\n\t"
                 "movl (%%ebp), %0\n\t"
                 "popl %%ebp"
                 : "=&r"(v)
                 : "r"(at)
                 : "memory");
    return v;
}

bool a20_on() {
    // Two addresses 1 MB apart are one byte of memory when A20 is off.
    auto* low = far_at<volatile std::uint8_t>(0x500 - base);
    auto* high = far_at<volatile std::uint8_t>(0x100500 - base);
    const std::uint8_t was = *low;
    *low = 0x5A;
    *high = 0xA5;
    const bool on = *low == 0x5A;
    *low = was;
    return on;
}

void enable_a20() {
    std::uint16_t ax = 0x2401;
    asm volatile("int $0x15" : "+a"(ax) : : "cc", "memory");
    if (!a20_on()) outb(0x92, static_cast<std::uint8_t>((inb(0x92) | 2) & ~1));
}

// A Sound Blaster at 220h, whose DSP raises IRQ 5 on command F2h.
bool sound_card() {
    outb(0x226, 1);
    for (int k = 0; k < 100; ++k) inb(0x80);
    outb(0x226, 0);
    for (int k = 0; k < 10000; ++k)
        if (inb(0x22E) & 0x80) return inb(0x22A) == 0xAA;
    return false;
}

void irq5_goes_to_the_old_vector() {
    if (!sound_card()) {
        put("skip IRQ 5: no sound card at 220h to raise it\r\n");
        return;
    }
    const std::uint32_t faults = rt::faults();
    outb(0x21, inb(0x21) & ~0x20);
    while (inb(0x22C) & 0x80) {
    }
    outb(0x22C, 0xF2);
    asm volatile("sti");
    for (int k = 0; k < 1000000 && harness_irq5s == 0; ++k) inb(0x80);
    outb(0x21, inb(0x21) | 0x20);
    check(harness_irq5s == 1 && rt::faults() == faults,
          "IRQ 5 on vector 0Dh reaches the handler found there, not counted as a fault");
}

}  // namespace

extern "C" void harness_main() {
    outb(0x3F9, 0);
    outb(0x3FB, 0x80);
    outb(0x3F8, 1);
    outb(0x3F9, 0);
    outb(0x3FB, 3);
    outb(0x3FA, 0xC7);
    put("unreal-mode harness\r\n");
    check(!rt::v86(), "real mode, not V86");

    // The IRQ 5 handler goes in first, as a BIOS's would be, so the runtime finds it.
    const std::uint32_t irq5 = rt::code_address(harness_irq5);
    rt::swap_vector(0x0D, irq5);
    rt::fault_vectors found;
    rt::catch_faults(found);
    check(found.old_0d == irq5, "the vector found on 0Dh is kept to chain to");

    if (!rt::limits_were_small()) {
        put("skip this processor does not enforce segment limits: nothing here can be shown\r\n");
        put("=skipped\r\n");
        outb(0xF4, 2);
        return;
    }
    check(rt::faults() == 1, "a read past 64 KB in real mode faulted, the handler raised the limits");

    dosrt_unreal_enter();
    check(pattern_holds(0x20000, 4096), "16 KB written and read at offset 128 KB, past the 64 KB limit");
    enable_a20();
    check(a20_on(), "A20 on");
    check(pattern_holds(0x200000 - base, 4096), "16 KB written and read at linear 2 MB");
    check(rt::faults() == 1, "no fault in unreal mode");

    // Limits reset as a protected-mode block move leaves them: the access after it
    // faults, through each segment register, and is retried after the handler.
    struct reset_case {
        const char* what;
        int through;  // 0 DS, 1 ES, 2 SS
    };
    const reset_case cases[] = {{"a load through DS after a reset of the limits", 0},
                                {"a store through ES after a reset of the limits", 1},
                                {"a load through SS (EBP) after a reset of the limits", 2}};
    const std::uint32_t at = 0x180000 - base;
    for (const reset_case& c : cases) {
        const std::uint32_t v = 0x1234567 + static_cast<std::uint32_t>(c.through);
        *far_at<volatile std::uint32_t>(at) = v + 1;
        const std::uint32_t before = rt::faults();
        dosrt_unreal_leave();
        std::uint32_t got = 0;
        if (c.through == 0) got = load_ds(at) - 1;
        if (c.through == 1) {
            store_es(at, v);
            got = load_ds(at);
        }
        if (c.through == 2) got = load_ss(at) - 1;
        check(got == v && rt::faults() == before + 1, c.what);
        if (got != v) {
            put("    read ");
            put_hex(got);
            put("\r\n");
        }
    }

    irq5_goes_to_the_old_vector();
    check_far_calls();

    // Given back: real mode's limits again, the vectors as found.
    dosrt_unreal_leave();
    check(rt::limits_were_small(), "after the way back, a read past 64 KB faults again");
    dosrt_unreal_leave();
    rt::release_faults(found);
    check(rt::read_vector(0x0D) == irq5 && rt::read_vector(0x0C) == found.old_0c,
          "vectors 0Dh and 0Ch as found");
    put(all_good ? "=passed\r\n" : "=failed\r\n");
    outb(0xF4, all_good ? 0 : 1);
}
