// Real mode with 4 GB segment limits ("unreal mode"), and the fault handlers that bring
// them back when something else resets them. No DOS here: the boot image of the tests
// runs this same code on a bare PC.
//
// The limits are loaded in protected mode, interrupts off, from a GDT of our own: DS,
// ES and SS get base 0 and a 4 GB limit, then, back in real mode, their own values
// again, which sets the bases and keeps the limits. SS is needed too: the compiler uses
// EBP as a general register, and an address through EBP goes through SS. SS's
// descriptor stays 16-bit, so the stack is still addressed by SP. NMI is left enabled:
// masking it means writing the CMOS index port, whose value cannot be read back, and
// the window is a dozen instructions.
//
// A limit reset makes the next access past 64 KB fault: #GP (INT 0Dh) through DS or ES,
// #SS (INT 0Ch) through SS. In real mode those vectors are also IRQ 5 and IRQ 4; the
// master PIC's in-service bit tells which. A fault gets the limits again and returns to
// the faulting instruction, which runs again. An interrupt, or an instruction that
// faults on 64 times in a row (not a limit then), goes to the vector found before.
// Every variable the handlers read lies in the code segment, reached through CS, since
// DS may be anything when an interrupt comes.
#include "dosrt/unreal.h"

asm(R"(
    .text
    .p2align 3
dosrt_gdt:
    .quad 0
    .quad 0x008F92000000FFFF
    .quad 0x000092000000FFFF
dosrt_gdtr:
    .word 23
    .long 0
dosrt_gdtr_found:
    .word 0
    .long 0
    .p2align 2
    .globl dosrt_faults
dosrt_faults:
    .long 0
dosrt_fault_at:
    .long 0
dosrt_fault_again:
    .word 0
    .globl dosrt_old_0d
dosrt_old_0d:
    .long 0
    .globl dosrt_old_0c
dosrt_old_0c:
    .long 0

    .globl dosrt_unreal_enter
dosrt_unreal_enter:
    pushl %esi
    movw $8, %si
    jmp dosrt_limits
    .globl dosrt_unreal_leave
dosrt_unreal_leave:
    pushl %esi
    movw $16, %si
dosrt_limits:
    pushfw
    pushl %eax
    pushl %ebx
    pushl %ecx
    pushl %edx
    cli
    movw %cs, %ax
    movzwl %ax, %eax
    shll $4, %eax
    addl $dosrt_gdt, %eax
    movl %eax, %cs:dosrt_gdtr+2
    sgdtl %cs:dosrt_gdtr_found
    lgdtl %cs:dosrt_gdtr
    movw %ds, %bx
    movw %es, %cx
    movw %ss, %dx
    movl %cr0, %eax
    orb $1, %al
    movl %eax, %cr0
    jmp 1f
1:
    movw %si, %ds
    movw %si, %es
    movw %si, %ss
    andb $0xFE, %al
    movl %eax, %cr0
    jmp 2f
2:
    movw %dx, %ss
    movw %bx, %ds
    movw %cx, %es
    lgdtl %cs:dosrt_gdtr_found
    popl %edx
    popl %ecx
    popl %ebx
    popl %eax
    popfw
    popl %esi
    retl

    .globl dosrt_fault_0d
dosrt_fault_0d:
    pushw %ax
    movb $0x20, %ah
    jmp dosrt_fault
    .globl dosrt_fault_0c
dosrt_fault_0c:
    pushw %ax
    movb $0x10, %ah
dosrt_fault:
    movb $0x0B, %al
    outb %al, $0x20
    inb $0x20, %al
    testb %ah, %al
    jnz 5f
    pushw %bp
    movw %sp, %bp
    pushl %eax
    movl 4(%bp), %eax
    cmpl %cs:dosrt_fault_at, %eax
    jne 3f
    incw %cs:dosrt_fault_again
    cmpw $64, %cs:dosrt_fault_again
    jb 4f
    movw $0, %cs:dosrt_fault_again
    popl %eax
    popw %bp
    jmp 5f
3:
    movl %eax, %cs:dosrt_fault_at
    movw $0, %cs:dosrt_fault_again
4:
    incl %cs:dosrt_faults
    popl %eax
    popw %bp
    popw %ax
    calll dosrt_unreal_enter
    iretw
5:
    cmpb $0x20, %ah
    popw %ax
    je 6f
    ljmpw *%cs:dosrt_old_0c
6:
    ljmpw *%cs:dosrt_old_0d
)");

namespace pc::dosrt {

std::uint32_t faults() {
    std::uint32_t n;
    asm volatile("movl %%cs:dosrt_faults, %0" : "=r"(n));
    return n;
}

bool v86() {
    std::uint16_t msw;
    asm volatile("smsw %0" : "=r"(msw));
    return (msw & 1) != 0;
}

std::uint32_t swap_far(std::uint16_t segment, std::uint16_t offset, std::uint32_t v) {
    std::uint32_t old;
    asm volatile("pushfw\n\t"
                 "cli\n\t"
                 "pushw %%es\n\t"
                 "movw %%dx, %%es\n\t"
                 "movl %%es:(%%bx), %0\n\t"
                 "movl %3, %%es:(%%bx)\n\t"
                 "popw %%es\n\t"
                 "popfw"
                 : "=&r"(old)
                 : "d"(segment), "b"(offset), "r"(v)
                 : "memory");
    return old;
}

std::uint32_t swap_vector(std::uint8_t n, std::uint32_t handler) {
    return swap_far(0, static_cast<std::uint16_t>(n * 4), handler);
}

std::uint32_t code_address(void (*handler)()) {
    std::uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return static_cast<std::uint32_t>(cs) << 16 | (reinterpret_cast<std::uintptr_t>(handler) & 0xFFFF);
}

void set_old_vectors(std::uint32_t old_0d, std::uint32_t old_0c) {
    asm volatile("movl %0, %%cs:dosrt_old_0d\n\t"
                 "movl %1, %%cs:dosrt_old_0c"
                 :
                 : "r"(old_0d), "r"(old_0c)
                 : "memory");
}

std::uint32_t read_vector(std::uint8_t n) {
    std::uint32_t v;
    const std::uint16_t at = static_cast<std::uint16_t>(n * 4);
    asm volatile("pushw %%es\n\t"
                 "pushw $0\n\t"
                 "popw %%es\n\t"
                 "movl %%es:(%%bx), %0\n\t"
                 "popw %%es"
                 : "=r"(v)
                 : "b"(at)
                 : "memory");
    return v;
}

void catch_faults(fault_vectors& found) {
    // The old vectors are known before a fault can come to be chained to them.
    found.old_0d = read_vector(0x0D);
    found.old_0c = read_vector(0x0C);
    set_old_vectors(found.old_0d, found.old_0c);
    swap_vector(0x0D, code_address(dosrt_fault_0d));
    swap_vector(0x0C, code_address(dosrt_fault_0c));
}

void release_faults(const fault_vectors& found) {
    swap_vector(0x0D, found.old_0d);
    swap_vector(0x0C, found.old_0c);
}

bool limits_were_small() {
    const std::uint32_t before = faults();
    asm volatile("movl $0x10000, %%eax\n\t"
                 "movb (%%eax), %%al"
                 :
                 :
                 : "eax", "memory");
    return faults() != before;
}

}  // namespace pc::dosrt
