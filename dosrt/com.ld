/* The layout of VARDOLIN.COM: one segment, loaded at 100h after the PSP; code, then
   constant data, then data; the zeroed data after the image, which the start-up clears
   and after which the heap begins. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { KEEP(*(.init_array .init_array.*)) }
    __bss_start = .;
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
    __bss_end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.llvm_addrsig) }
}
ASSERT(SIZEOF(.init_array) == 0, "no static constructors: the start-up runs none")
ASSERT(__bss_end < 0xC000, "the image and its data leave too little of the segment")
