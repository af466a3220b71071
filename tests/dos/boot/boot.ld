/* The test image's program after the boot sector: one segment for code and data from
   offset 0 (the boot sector starts it at 1000h:0000h with DS = ES = SS = CS), the
   zeroed data after the image, cleared by the start. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
SECTIONS
{
    .text 0 : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __bss_start = .;
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
    __bss_end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.llvm_addrsig) }
}
ASSERT(__bss_start <= 40 * 512, "the harness outgrows the sectors the boot sector reads")
ASSERT(__bss_end < 0x8000, "the harness's data runs into its stack")
