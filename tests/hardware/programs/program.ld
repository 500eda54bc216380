/* A device test program as a ROM image at 0x10C00000: the reset header, then the code. */
SECTIONS {
  . = 0x10C00000;
  .header : { *(.header) }
  .text : { *(.text) }
  /DISCARD/ : { *(.data) *(.bss) *(.note*) }
}
