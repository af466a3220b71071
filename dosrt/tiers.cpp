// The heap beyond the data segment: unreal mode, then the largest block of conventional
// memory DOS gives and a locked XMS block, added to the heap as offsets from the data
// segment; and everything given back on every way out.
//
// In V86 mode (an expanded-memory manager, a Windows DOS box, a DPMI host) the limits
// cannot be raised, so nothing is taken and the heap is the data segment alone.
//
// The ways out: the end of the run and a start-up refusal (dosrt/start.cpp calls
// give_back before INT 21h 4Ch); and every end DOS makes itself, Ctrl-C (INT 23h), a
// critical error answered Abort (INT 24h), a program above that ends us: the
// program's terminate address in its PSP is ours, so DOS, once it has ended the
// program and freed its memory, comes here before it goes back to the parent. That
// code runs on a stack of its own in the data segment, freed but untouched by then,
// makes no DOS call, and jumps on to the parent's address. The limits are put back to
// 64 KB only when that is how they were found; a processor that never enforced them
// (DOSBox) or a BIOS that left them raised keeps them.
#include "dosrt/dosrt.h"
#include "dosrt/unreal.h"

extern "C" {
std::uint32_t dosrt_xms_entry;  // the XMS driver, segment << 16 | offset
alignas(4) char dosrt_end_stack[512];
void dosrt_ended();
void dosrt_end_by_dos();
}

asm(R"(
    .text
    .p2align 2
    .globl dosrt_old_22
dosrt_old_22:
    .long 0
dosrt_parent_esp:
    .long 0
dosrt_parent_ss:
    .word 0
    .globl dosrt_dgroup
dosrt_dgroup:
    .word 0

    .globl dosrt_ended
dosrt_ended:
    pushfw
    pushal
    pushw %ds
    pushw %es
    movw %ss, %cs:dosrt_parent_ss
    movl %esp, %cs:dosrt_parent_esp
    movw %cs:dosrt_dgroup, %ax
    movw %ax, %ss
    movl $dosrt_end_stack+512, %esp
    movw %ax, %ds
    movw %ax, %es
    cld
    calll dosrt_end_by_dos
    movw %cs:dosrt_parent_ss, %ss
    movl %cs:dosrt_parent_esp, %esp
    popw %es
    popw %ds
    popal
    popfw
    ljmpw *%cs:dosrt_old_22
)");

namespace pc::dosrt {
namespace {

// Below 4 KB (some 150 files) a conventional block is not worth a tier; it stays DOS's.
constexpr std::uint16_t least_paragraphs = 256;

struct taken_state {
    bool vectors = false, small_limits = false, xms = false, locked = false, a20 = false;
    std::uint16_t low_segment = 0, handle = 0;
    fault_vectors faults;
    std::uint16_t psp = 0;  // set while the PSP's terminate address is ours
};
taken_state taken;

std::uint16_t data_segment() {
    std::uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

// One XMS function: AH fn, DX and BX in and out; AX is the answer (1 done, 0 failed).
std::uint16_t xms(std::uint8_t fn, std::uint16_t& dx, std::uint16_t& bx) {
    std::uint16_t ax = word(fn, 0);
    asm volatile("pushl %%ebp\n\t"
                 "lcallw *dosrt_xms_entry\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+d"(dx), "+b"(bx)
                 :
                 : "ecx", "esi", "edi", "memory", "cc");
    return ax;
}

std::uint16_t xms(std::uint8_t fn, std::uint16_t dx) {
    std::uint16_t bx = 0;
    return xms(fn, dx, bx);
}

bool find_xms() {
    std::uint16_t ax = 0x4300, bx = 0, es = 0;
    asm volatile("int $0x2F" : "+a"(ax) : : "memory", "cc");
    if (lo(ax) != 0x80) return false;
    ax = 0x4310;
    asm volatile("pushw %%es\n\t"
                 "int $0x2F\n\t"
                 "movw %%es, %%dx\n\t"
                 "popw %%es"
                 : "+a"(ax), "=b"(bx), "=d"(es)
                 :
                 : "memory", "cc");
    dosrt_xms_entry = static_cast<std::uint32_t>(es) << 16 | bx;
    return dosrt_xms_entry != 0;
}

void free_low(std::uint16_t segment) {
    std::uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\t"
                 "movw %%bx, %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax)
                 : "b"(segment)
                 : "memory", "cc");
}

void take_low(std::uint32_t base) {
    const regs ask = dos(0x48, 0, 0xFFFF, 0, 0);
    if (!failed(ask) || ask.bx < least_paragraphs) return;
    const regs got = dos(0x48, 0, ask.bx, 0, 0);
    if (failed(got)) return;
    const std::uint32_t at = static_cast<std::uint32_t>(got.ax) << 4;
    // Only a block above the data segment: the program's offsets are never taken below it.
    if (at < base + 0x10000) {
        free_low(got.ax);
        return;
    }
    taken.low_segment = got.ax;
    heap_add(at - base, at - base + (static_cast<std::uint32_t>(ask.bx) << 4));
}

void take_xms(std::uint32_t base) {
    if (!find_xms()) return;
    std::uint16_t dx = 0, bx = 0;
    const std::uint16_t kb = xms(0x08, dx, bx);  // the largest free block
    if (kb == 0) return;
    dx = kb;
    if (xms(0x09, dx, bx) != 1) return;
    taken.xms = true;
    taken.handle = dx;
    if (xms(0x0C, dx, bx) != 1) return;
    taken.locked = true;
    const std::uint32_t linear = static_cast<std::uint32_t>(dx) << 16 | bx;
    if (xms(0x05, 0) != 1) return;  // A20 on, counted by the driver
    taken.a20 = true;
    heap_add(linear - base, linear - base + static_cast<std::uint32_t>(kb) * 1024);
}

std::uint32_t old_22() {
    std::uint32_t v;
    asm volatile("movl %%cs:dosrt_old_22, %0" : "=r"(v));
    return v;
}

// The PSP's terminate address (offset 0Ah) set to v; the one it held.
std::uint32_t terminate_address(std::uint16_t psp, std::uint32_t v) { return swap_far(psp, 0x0A, v); }

void take_ends() {
    const std::uint16_t psp = dos(0x62, 0, 0, 0, 0).bx;
    const std::uint32_t old = terminate_address(psp, code_address(dosrt_ended));
    asm volatile("movl %0, %%cs:dosrt_old_22" : : "r"(old) : "memory");
    taken.psp = psp;
}

}  // namespace

extern "C" void dosrt_end_by_dos() { give_back(false); }

void take_memory() {
    if (v86()) return;
    const std::uint16_t ds = data_segment();
    asm volatile("movw %0, %%cs:dosrt_dgroup" : : "r"(ds) : "memory");
    catch_faults(taken.faults);
    taken.vectors = true;
    taken.small_limits = limits_were_small();
    dosrt_unreal_enter();
    take_ends();
    const std::uint32_t base = static_cast<std::uint32_t>(ds) << 4;
    take_low(base);
    take_xms(base);
}

void give_back(bool dos) {
    if (taken.locked) xms(0x0D, taken.handle);
    if (taken.xms) xms(0x0A, taken.handle);
    if (taken.a20) xms(0x06, 0);
    if (dos && taken.low_segment) free_low(taken.low_segment);
    if (taken.small_limits) dosrt_unreal_leave();
    if (taken.vectors) release_faults(taken.faults);
    if (taken.psp) {
        // On DOS's way out the address was used already; DOS set INT 22h from it.
        if (dos)
            terminate_address(taken.psp, old_22());
        else
            swap_vector(0x22, old_22());
    }
    taken = taken_state{};
}

}  // namespace pc::dosrt
