/* The benchmark ROM: code and constants in ROM, data and bss in RAM above the mailbox. */
MEMORY {
  rom (rx) : ORIGIN = 0x10C00000, LENGTH = 512K
  ram (rw) : ORIGIN = 0x10001000, LENGTH = 256K
}
SECTIONS {
  .text : { *(.vectors) *(.text*) } > rom
  .rodata : { *(.rodata*) } > rom
  __data_load = .;
  .data : AT(__data_load) { __data_start = .; *(.data*) __data_end = .; } > ram
  .bss (NOLOAD) : { *(.bss*) *(COMMON) __bss_end = .; } > ram
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
