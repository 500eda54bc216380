# The scripted-session test runs the program itself.
if(TARGET test_debugger AND TARGET tandemo)
  add_dependencies(test_debugger tandemo)
endif()
if(TARGET test_debugger AND TARGET tandemo_help_page)
  add_dependencies(test_debugger tandemo_help_page)
endif()
# The launch-tracing tests run the demo firmware and application.
if(TARGET test_debugger AND TARGET firmware)
  add_dependencies(test_debugger firmware)
endif()

# Device programs in C for the debugger's tests, built with the m68k cross tools (with -g,
# for gdb) into a ROM image and the ELF file gdb reads.
find_program(M68K_GCC m68k-linux-gnu-gcc)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)
if(M68K_GCC AND M68K_OBJCOPY AND TARGET test_debugger)
  set(debugger_programs_dir ${CMAKE_CURRENT_SOURCE_DIR}/debugger/programs)
  set(debugger_programs_out ${CMAKE_BINARY_DIR}/tests/debugger_programs)
  set(debugger_program_roms)
  # NAME.rom and NAME.elf from programs/SOURCE.c, laid out by programs/stray_pointer.ld and
  # compiled with the further options given after COMMENT.
  function(debugger_program name source comment)
    set(out ${debugger_programs_out}/${name})
    add_custom_command(
      OUTPUT ${out}.rom ${out}.elf
      COMMAND ${CMAKE_COMMAND} -E make_directory ${debugger_programs_out}
      COMMAND ${M68K_GCC} -m68000 -g -O1 -ffreestanding -nostdlib -fno-builtin
              -fno-asynchronous-unwind-tables -Wall -Wextra -Werror
              -Wl,--no-warn-rwx-segments -Wl,--no-warn-execstack -Wl,--build-id=none
              ${ARGN} -T ${debugger_programs_dir}/stray_pointer.ld
              ${debugger_programs_dir}/${source}.c -o ${out}.elf
      COMMAND ${M68K_OBJCOPY} -O binary -j .reset -j .text --gap-fill 0xFF --pad-to 0x10C80000
              ${out}.elf ${out}.rom
      DEPENDS ${debugger_programs_dir}/${source}.c ${debugger_programs_dir}/start.h
              ${debugger_programs_dir}/stray_pointer.ld
      COMMENT "m68k: ${comment}"
      VERBATIM)
    set(debugger_program_roms ${debugger_program_roms} ${out}.rom PARENT_SCOPE)
  endfunction()
  debugger_program(stray_pointer stray_pointer "the stray-pointer test program")
  # The damage found only a million passes on: a search back over many stretches.
  debugger_program(stray_pointer_late stray_pointer "the stray-pointer program, found late"
                   -DSTRAY_PASS=200000ul -DCHECK_EVERY=1048576ul)
  debugger_program(serial_reader serial_reader "the serial-reader test program")
  # In assembly: the ways to the instruction after a system call, for steps back.
  set(paths ${debugger_programs_out}/system_call_paths)
  add_custom_command(
    OUTPUT ${paths}.rom ${paths}.elf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debugger_programs_out}
    COMMAND ${M68K_GCC} -m68000 -g -nostdlib -x assembler
            ${debugger_programs_dir}/system_call_paths.S
            -Wl,-Ttext=0x10C00100 -Wl,--section-start=.reset=0x10C00000 -Wl,-e,boot
            -Wl,--no-warn-rwx-segments -Wl,--build-id=none -o ${paths}.elf
    COMMAND ${M68K_OBJCOPY} -O binary -j .reset -j .text --gap-fill 0xFF --pad-to 0x10C80000
            ${paths}.elf ${paths}.rom
    DEPENDS ${debugger_programs_dir}/system_call_paths.S
    COMMENT "m68k: the system-call paths test program"
    VERBATIM)
  add_custom_target(debugger_programs DEPENDS ${debugger_program_roms} ${paths}.rom)
  add_dependencies(test_debugger debugger_programs)
endif()
