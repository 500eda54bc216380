/* The debugger tests' device programs: reset vectors and code in ROM, variables in RAM. */
OUTPUT_FORMAT("elf32-m68k")
ENTRY(_start)
SECTIONS {
  .reset 0x10C00000 : { LONG(0x10008000) LONG(_start) }
  .text 0x10C00100 : { KEEP(*(.text.start)) *(.text .text.*) *(.rodata .rodata.*) }
  .bss 0x10001000 (NOLOAD) : { *(.bss .bss.* COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) }
}
