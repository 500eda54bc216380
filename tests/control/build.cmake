# Installation into the demo firmware on the real CPU, in a process of its own (it boots the
# device, which the other control tests replace with simulated run loops).
file(GLOB firmware_install_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/control/firmware_install/*.cpp)
add_executable(test_firmware_install ${firmware_install_sources})
target_include_directories(test_firmware_install PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/control)
target_link_libraries(test_firmware_install PRIVATE tandemo_core tandemo_test_support GTest::gtest_main)
add_test(NAME firmware_install COMMAND test_firmware_install)
set_tests_properties(firmware_install PROPERTIES TIMEOUT 900)

# A tiny system of our own for the trap-call tests on the real CPU: a loop that makes a
# system call per pass and a dispatcher answering the database routines.
find_program(M68K_AS m68k-linux-gnu-as)
find_program(M68K_LD m68k-linux-gnu-ld)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)
if(M68K_AS AND M68K_LD AND M68K_OBJCOPY)
  set(call_system_dir ${CMAKE_CURRENT_BINARY_DIR}/call_system)
  add_custom_command(
    OUTPUT ${call_system_dir}/call_system.rom
    COMMAND ${CMAKE_COMMAND} -E make_directory ${call_system_dir}
    COMMAND ${M68K_AS} -m68000 --register-prefix-optional
            -o ${call_system_dir}/call_system.o ${CMAKE_CURRENT_SOURCE_DIR}/control/firmware_install/call_system.S
    COMMAND ${M68K_LD} -Ttext=0x10C00000 -e _start -o ${call_system_dir}/call_system.elf
            ${call_system_dir}/call_system.o
    COMMAND ${M68K_OBJCOPY} -O binary --pad-to=0x10C80000 ${call_system_dir}/call_system.elf
            ${call_system_dir}/call_system.rom
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/control/firmware_install/call_system.S
    COMMENT "Assembling the trap-call test system")
  add_custom_target(call_system_rom DEPENDS ${call_system_dir}/call_system.rom)
  add_dependencies(test_firmware_install call_system_rom)
  target_compile_definitions(test_firmware_install PRIVATE
    CALL_SYSTEM_ROM="${call_system_dir}/call_system.rom")
endif()

# The monkey tester's test application with a planted fault, built like the demo
# application: position-independent code, wrapped into a .prc by the demo's own layout.
find_program(M68K_GCC m68k-linux-gnu-gcc)
if(M68K_GCC AND M68K_LD AND M68K_OBJCOPY)
  set(faulty_src ${CMAKE_CURRENT_SOURCE_DIR}/control/faulty_app)
  set(faulty_out ${CMAKE_CURRENT_BINARY_DIR}/faulty_app)
  add_custom_command(
    OUTPUT ${faulty_out}/faulty.prc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${faulty_out}
    COMMAND ${M68K_GCC} -m68000 -Os -std=gnu11 -ffreestanding -nostdlib -fno-builtin -mpcrel
            -ffunction-sections -fno-asynchronous-unwind-tables -Wall -Wextra -Werror
            -I${CMAKE_SOURCE_DIR}/firmware -c ${faulty_src}/faulty.c -o ${faulty_out}/faulty.o
    COMMAND ${M68K_LD} --no-warn-execstack -T ${faulty_src}/faulty.ld ${faulty_out}/faulty.o
            -o ${faulty_out}/faulty.elf
    COMMAND ${M68K_OBJCOPY} -O binary -j .text ${faulty_out}/faulty.elf ${faulty_out}/faulty_code.bin
    COMMAND ${M68K_GCC} -m68000 -c -I${faulty_out} "-DDATABASE_NAME=\"Faulty\""
            "-DCREATOR=\"TDFa\"" "-DCODE_FILE=\"faulty_code.bin\""
            ${CMAKE_SOURCE_DIR}/firmware/hello/hello_prc.S -o ${faulty_out}/faulty_prc.o
    COMMAND ${M68K_OBJCOPY} -O binary -j .data ${faulty_out}/faulty_prc.o ${faulty_out}/faulty.prc
    DEPENDS ${faulty_src}/faulty.c ${faulty_src}/faulty.ld ${CMAKE_SOURCE_DIR}/firmware/hello/hello_prc.S
    COMMENT "m68k: the monkey tester's faulty.prc"
    VERBATIM)
  # "Hangs": the same application with a planted hang instead of the fault.
  add_custom_command(
    OUTPUT ${faulty_out}/hangs.prc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${faulty_out}
    COMMAND ${M68K_GCC} -m68000 -Os -std=gnu11 -ffreestanding -nostdlib -fno-builtin -mpcrel
            -ffunction-sections -fno-asynchronous-unwind-tables -Wall -Wextra -Werror -DPLANTED_HANG
            -I${CMAKE_SOURCE_DIR}/firmware -c ${faulty_src}/faulty.c -o ${faulty_out}/hangs.o
    COMMAND ${M68K_LD} --no-warn-execstack -T ${faulty_src}/faulty.ld ${faulty_out}/hangs.o
            -o ${faulty_out}/hangs.elf
    COMMAND ${M68K_OBJCOPY} -O binary -j .text ${faulty_out}/hangs.elf ${faulty_out}/hangs_code.bin
    COMMAND ${M68K_GCC} -m68000 -c -I${faulty_out} "-DDATABASE_NAME=\"Hangs\""
            "-DCREATOR=\"TDHa\"" "-DCODE_FILE=\"hangs_code.bin\""
            ${CMAKE_SOURCE_DIR}/firmware/hello/hello_prc.S -o ${faulty_out}/hangs_prc.o
    COMMAND ${M68K_OBJCOPY} -O binary -j .data ${faulty_out}/hangs_prc.o ${faulty_out}/hangs.prc
    DEPENDS ${faulty_src}/faulty.c ${faulty_src}/faulty.ld ${CMAKE_SOURCE_DIR}/firmware/hello/hello_prc.S
    COMMENT "m68k: the monkey batch's hangs.prc"
    VERBATIM)
  # "Alerts": the same application with a planted fatal alert instead of the fault.
  add_custom_command(
    OUTPUT ${faulty_out}/alerts.prc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${faulty_out}
    COMMAND ${M68K_GCC} -m68000 -Os -std=gnu11 -ffreestanding -nostdlib -fno-builtin -mpcrel
            -ffunction-sections -fno-asynchronous-unwind-tables -Wall -Wextra -Werror -DPLANTED_FATAL_ALERT
            -I${CMAKE_SOURCE_DIR}/firmware -c ${faulty_src}/faulty.c -o ${faulty_out}/alerts.o
    COMMAND ${M68K_LD} --no-warn-execstack -T ${faulty_src}/faulty.ld ${faulty_out}/alerts.o
            -o ${faulty_out}/alerts.elf
    COMMAND ${M68K_OBJCOPY} -O binary -j .text ${faulty_out}/alerts.elf ${faulty_out}/alerts_code.bin
    COMMAND ${M68K_GCC} -m68000 -c -I${faulty_out} "-DDATABASE_NAME=\"Alerts\""
            "-DCREATOR=\"TDAl\"" "-DCODE_FILE=\"alerts_code.bin\""
            ${CMAKE_SOURCE_DIR}/firmware/hello/hello_prc.S -o ${faulty_out}/alerts_prc.o
    COMMAND ${M68K_OBJCOPY} -O binary -j .data ${faulty_out}/alerts_prc.o ${faulty_out}/alerts.prc
    DEPENDS ${faulty_src}/faulty.c ${faulty_src}/faulty.ld ${CMAKE_SOURCE_DIR}/firmware/hello/hello_prc.S
    COMMENT "m68k: the monkey batch's alerts.prc"
    VERBATIM)
  add_custom_target(faulty_prc DEPENDS ${faulty_out}/faulty.prc ${faulty_out}/hangs.prc ${faulty_out}/alerts.prc)
  add_dependencies(test_control faulty_prc)
  target_compile_definitions(test_control PRIVATE FAULTY_PRC="${faulty_out}/faulty.prc"
                             HANGS_PRC="${faulty_out}/hangs.prc" ALERTS_PRC="${faulty_out}/alerts.prc")
endif()
if(TARGET firmware)
  add_dependencies(test_control firmware)
endif()

# The monkey batch through the tandemo program, in a process of its own: its batches take a
# while and run beside the other tests.
file(GLOB monkey_batch_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/control/monkey_batch/*.cpp)
add_executable(test_monkey_batch ${monkey_batch_sources})
target_link_libraries(test_monkey_batch PRIVATE tandemo_core tandemo_test_support GTest::gtest_main)
# Under ThreadSanitizer only the refusals run: each seed of a batch is a whole emulator in a
# process of its own, which the sanitizer slows past any useful time, and the batch itself
# starts no threads (its children's are the headless run's, which the other tests cover).
if(TANDEMO_SANITIZE_THREAD)
  add_test(NAME monkey_batch COMMAND test_monkey_batch
           --gtest_filter=MonkeyBatch.WhatCannotRunIsRefusedBeforeAnySeedRuns)
else()
  add_test(NAME monkey_batch COMMAND test_monkey_batch)
endif()
set_tests_properties(monkey_batch PROPERTIES TIMEOUT 1800)
add_dependencies(test_monkey_batch tandemo)
if(TARGET faulty_prc)
  add_dependencies(test_monkey_batch faulty_prc)
  target_compile_definitions(test_monkey_batch PRIVATE FAULTY_PRC="${CMAKE_CURRENT_BINARY_DIR}/faulty_app/faulty.prc"
                             HANGS_PRC="${CMAKE_CURRENT_BINARY_DIR}/faulty_app/hangs.prc"
                             ALERTS_PRC="${CMAKE_CURRENT_BINARY_DIR}/faulty_app/alerts.prc")
endif()
if(TARGET firmware)
  add_dependencies(test_monkey_batch firmware)
endif()
