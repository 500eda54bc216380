/* The code resource of the faulty application: position-independent code followed by its
   constants, run by the launcher from its first byte. */
OUTPUT_FORMAT("elf32-m68k")
ENTRY(FaultyMain)
SECTIONS {
  .text : {
    *(.text.FaultyMain)
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(2);
  }
  .data : { *(.data .data.*) *(.bss .bss.* COMMON) }
  ASSERT(SIZEOF(.data) == 0, "the application must not have global variables")
  ASSERT(FaultyMain == ADDR(.text), "FaultyMain must start the code resource")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
