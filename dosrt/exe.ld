/* The layout of VARDOLIN.EXE, small model: the code in a segment of its own from
   offset 0, then, from the next paragraph of the image, the data segment, also from
   offset 0: constant data, data, and the zeroed data after the image, which the
   start-up clears and after which the heap runs up to the stack at the top of the data
   segment. Both segments start at 0, so their ranges overlap as addresses; each is
   reached through its own segment register. Code offset 0 is the start-up, never
   taken as a pointer. mkexe.sh puts the MZ header before it. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(dos_entry)
SECTIONS
{
    .text 0 : AT(0) { *(.text.start) *(.text .text.*) }
    __data_image = ALIGN(SIZEOF(.text), 16);
    /* Offset 0 of the data segment is the null pointer: nothing may stand there. */
    .rodata 0 : AT(__data_image) { LONG(0) LONG(0) LONG(0) LONG(0) *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { KEEP(*(.init_array .init_array.*)) }
    __bss_start = .;
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
    __bss_end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.llvm_addrsig) }
}
ASSERT(SIZEOF(.init_array) == 0, "no static constructors: the start-up runs none")
ASSERT(SIZEOF(.text) < 0x10000, "the code outgrows its segment")
ASSERT(__bss_end < 0xC000, "the data leaves too little of its segment for the heap")
