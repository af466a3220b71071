// The executable's entry: a processor check in 8086 code, before anything else runs.
//
// Everything after it is 32-bit code with size prefixes, which an 8086, 8088, 186 or
// 286 cannot run. FLAGS tells them apart: on the 8086 family bits 12-15 cannot be
// cleared; on a 286 in real mode they cannot be set; a 386 (also in V86 mode) keeps at
// least one of NT and IOPL as written. An older processor gets one line on standard
// error and errorlevel 1; nothing of the program has run, so nothing is to be undone.
//
// Only 8086 instructions until the jump to _start: no size prefixes, no immediate
// pushes, no 186 forms (tests/dos/cpu_check.sh disassembles this stretch).

asm(R"(
    .text
    .globl dos_entry
dos_entry:
    pushfw
    popw %ax
    movw %ax, %cx
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je dos_cpu_too_old
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0x7000, %ax
    jz dos_cpu_too_old
    jmp _start
dos_cpu_too_old:
    pushw %cs
    popw %ds
    movw $dos_cpu_line, %dx
    movw $dos_cpu_line_end - dos_cpu_line, %cx
    movw $2, %bx
    movb $0x40, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
dos_cpu_line:
    .ascii "Vardolin needs a 386 or later\r\n"
dos_cpu_line_end:
    .globl dos_entry_end
dos_entry_end:
)");
