# The debugger's help page is read at run time: keep a copy beside the executable.
set(TANDEMO_HELP_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/src/debugger/debugger.hlp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debugger.hlp
  COMMAND ${CMAKE_COMMAND} -E copy ${TANDEMO_HELP_PAGE} ${CMAKE_BINARY_DIR}/debugger.hlp
  DEPENDS ${TANDEMO_HELP_PAGE}
  COMMENT "Copying the debugger help page")
add_custom_target(tandemo_help_page ALL DEPENDS ${CMAKE_BINARY_DIR}/debugger.hlp)

# The system trap names are generated into src/debugger/trap_name_table.cpp, which is kept
# in the tree; rebuild it with:  cmake --build build --target trap_name_table
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  add_custom_target(trap_name_table
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/generate_trap_names.py
            ${CMAKE_CURRENT_SOURCE_DIR}/../shared/data/trap-names.txt
            ${CMAKE_CURRENT_SOURCE_DIR}/src/debugger/trap_name_table.cpp
    COMMENT "Generating the system trap name table")
endif()

# The libFuzzer programs for the debugger command line and the GDB packets (need clang):
# -DTANDEMO_FUZZ=ON, built by tests/fuzz/build_fuzzer.sh.
option(TANDEMO_FUZZ "Build the libFuzzer programs for the debugger command line and GDB packets (clang)" OFF)
if(TANDEMO_FUZZ)
  target_compile_options(tandemo_core PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(command_line_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/command_line_fuzzer.cpp)
  target_compile_options(command_line_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(command_line_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(command_line_fuzzer PRIVATE tandemo_core)
  add_executable(gdb_packet_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/gdb_packet_fuzzer.cpp)
  target_compile_options(gdb_packet_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(gdb_packet_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(gdb_packet_fuzzer PRIVATE tandemo_core)
endif()
