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
