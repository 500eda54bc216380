# Device test programs: 68000 assembly under hardware/programs, assembled with the m68k cross
# tools into ROM images that the hardware tests load and run.
find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
find_program(M68K_OBJDUMP m68k-linux-gnu-objdump REQUIRED)

set(hardware_programs_dir ${CMAKE_CURRENT_SOURCE_DIR}/hardware/programs)
set(hardware_programs_out ${CMAKE_BINARY_DIR}/tests/hardware_programs)
file(GLOB hardware_program_sources CONFIGURE_DEPENDS ${hardware_programs_dir}/*.s)
set(hardware_program_images)
foreach(source ${hardware_program_sources})
  get_filename_component(name ${source} NAME_WE)
  set(base ${hardware_programs_out}/${name})
  add_custom_command(
    OUTPUT ${base}.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${hardware_programs_out}
    COMMAND ${M68K_AS} -m68000 -I ${hardware_programs_dir} -o ${base}.o ${source}
    COMMAND ${M68K_LD} -T ${hardware_programs_dir}/program.ld -o ${base}.elf ${base}.o
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${M68K_OBJDUMP} -DPROGRAM=${base}.elf
            -P ${CMAKE_CURRENT_SOURCE_DIR}/hardware/check_68000.cmake
    COMMAND ${M68K_OBJCOPY} -O binary ${base}.elf ${base}.bin
    DEPENDS ${source} ${hardware_programs_dir}/device.inc ${hardware_programs_dir}/program.ld
            ${CMAKE_CURRENT_SOURCE_DIR}/hardware/check_68000.cmake
    COMMENT "Assembling device test program ${name}"
    VERBATIM)
  list(APPEND hardware_program_images ${base}.bin)
endforeach()
add_custom_target(hardware_programs DEPENDS ${hardware_program_images})
add_dependencies(test_hardware hardware_programs)
