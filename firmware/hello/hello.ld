/* The code resource of the demo application: position-independent code followed by its
   constants, in one block that the launcher runs from its first byte. */
OUTPUT_FORMAT("elf32-m68k")
ENTRY(HelloMain)
/* The build links it a second time at another address (--section-start) and compares
   the two: the code must not depend on where it is loaded. */
SECTIONS {
  .text : {
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(2);
  }
  .data : { *(.data .data.*) *(.bss .bss.* COMMON) }
  ASSERT(SIZEOF(.data) == 0, "the application must not have global variables")
  ASSERT(HelloMain == ADDR(.text), "HelloMain must start the code resource")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
