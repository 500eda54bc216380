/* The demo firmware image: 512 KB of ROM at 0x10C00000 with the reset vectors first and
   SysAppLaunch at 0x10C0C2BE; initialised and zeroed data in RAM at 0x10003000. */
OUTPUT_FORMAT("elf32-m68k")
ENTRY(_start)

MEMORY {
  rom (rx) : ORIGIN = 0x10C00000, LENGTH = 0x80000
  ram (rw) : ORIGIN = 0x10003000, LENGTH = 0x3000
}

SECTIONS {
  .reset 0x10C00000 : { KEEP(*(.reset)) } > rom
  .ident : { KEEP(*(.ident.firmware)) } > rom

  .text 0x10C0C2BE : {
    KEEP(*(.text.SysAppLaunch))
    *(.text .text.*)
  } > rom = 0x4E71

  .rodata : { *(.rodata .rodata.*) . = ALIGN(2); } > rom

  .data : {
    _data_start = .;
    *(.data .data.*)
    . = ALIGN(2);
    _data_end = .;
  } > ram AT > rom
  _data_load = LOADADDR(.data);

  .bss (NOLOAD) : {
    _bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
    _bss_end = .;
  } > ram

  ASSERT(SysAppLaunch == 0x10C0C2BE, "SysAppLaunch must be at 0x10C0C2BE")
  ASSERT(LaunchEntry == SysAppLaunch + 0x8, "SysAppLaunch: frame complete at +0x8")
  ASSERT(LaunchCode == SysAppLaunch + 0x2FA, "SysAppLaunch: code in hand at +0x2FA")
  ASSERT(LaunchReturn == SysAppLaunch + 0x3A0, "SysAppLaunch: returning at +0x3A0")
  ASSERT(ADDR(.reset) + SIZEOF(.reset) + SIZEOF(.ident) <= 0x10C0C2BE, "ROM header too large")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
